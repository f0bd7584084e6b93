// shutter: the camera settings tool. Shows the live picture, sets the
// shutter and the corner mask, switches the lighting adjustment and
// calibrates the pixel size over two lines.
#include <QApplication>

#include "components/desktop_services.h"
#include "tools/shutter/shutter_form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kxocx::InstallDesktopServices();
    int code = 0;
    {
        shutter::TShutterForm form;
        form.show();
        code = app.exec();
    }
    kxocx::RemoveDesktopServices();
    return code;
}
