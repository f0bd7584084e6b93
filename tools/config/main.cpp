// config: sets up an installation for its lens and camera. "-e" as the first
// argument lets the operator change lens, object colour and label font.
#include <QApplication>

#include "components/desktop_services.h"
#include "tools/config/config_form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kxocx::InstallDesktopServices();
    {
        config::TWollabSetup form(QApplication::arguments());
        form.exec();
    }
    kxocx::RemoveDesktopServices();
    return 0;
}
