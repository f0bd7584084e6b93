// The picture control's dialogs: display parameters and the CON record.
// Both run a modal loop; the control may be gone when it ends, so nothing
// of the control is touched afterwards.
#include <QCoreApplication>

#include <memory>

#include "components/campic.h"
#include "components/pardlg.h"
#include "platform/exceptioninfo.h"

namespace kxocx {

int32_t TKamPic::ScreenParamDlg() {
    try {
        const std::unique_ptr<TParDlg> launcher(new TParDlg(QCoreApplication::instance()));
        // The dialog works on a copy, which is dropped afterwards.
        ScreenPar_t copy = Screenpar_;
        return ShowScreenParDlg(launcher.get(), copy);
    } catch (...) {
        exinfo::LogException("ScreenParamDlg");
        return -2;
    }
}

int32_t TKamPic::KXParamDlg() {
    try {
        const std::unique_ptr<TKXParDlg> launcher(new TKXParDlg(QCoreApplication::instance()));
        KXParRecord scratch{};
        ShowKXParDlg(launcher.get(), scratch);
        return 0;
    } catch (...) {
        exinfo::LogException("KXParamDlg");
        return -2;
    }
}

}  // namespace kxocx
