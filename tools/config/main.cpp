// config: sets up an installation for its lens and camera. "-e" as the first
// argument lets the operator change lens, object colour and label font.
#include <QApplication>
#include <QMessageBox>

#include "platform/hooks.h"
#include "tools/config/config_form.h"

namespace {

// Message boxes of the tool and the libraries it loads, as Qt message boxes.
int showMessageBox(const std::string& text, const std::string& caption, int flags) {
    using Button = QMessageBox::StandardButton;
    struct Answer {
        Button button;
        int answer;
    };
    static const Answer kAnswers[] = {
        {QMessageBox::Ok, plat::kIdOk},       {QMessageBox::Cancel, plat::kIdCancel},
        {QMessageBox::Abort, plat::kIdAbort}, {QMessageBox::Retry, plat::kIdRetry},
        {QMessageBox::Ignore, plat::kIdIgnore}, {QMessageBox::Yes, plat::kIdYes},
        {QMessageBox::No, plat::kIdNo},
    };
    QMessageBox::StandardButtons buttons;
    switch (flags & plat::kMbButtonMask) {
        case plat::kMbOkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
        case plat::kMbAbortRetryIgnore: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
        case plat::kMbYesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case plat::kMbYesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
        case plat::kMbRetryCancel: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
        default: buttons = QMessageBox::Ok; break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & 0xF0) {
        case plat::kMbIconError: icon = QMessageBox::Critical; break;
        case plat::kMbIconQuestion: icon = QMessageBox::Question; break;
        case plat::kMbIconWarning: icon = QMessageBox::Warning; break;
        case plat::kMbIconInformation: icon = QMessageBox::Information; break;
        default: break;
    }
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons);
    const int pressed = box.exec();
    for (const Answer& a : kAnswers)
        if (pressed == a.button) return a.answer;
    return plat::defaultAnswer(flags);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    plat::setMessageBoxHook(&showMessageBox);
    {
        config::TWollabSetup form(QApplication::arguments());
        form.exec();
    }
    plat::setMessageBoxHook({});
    return 0;
}
