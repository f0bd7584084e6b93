// The information box of the three controls ("Info") and the controls'
// images.
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <cstring>

#include "components/ocx_controls.h"

namespace kxocx::ocx {

namespace {

InfoBoxHook& infoBoxHook() {
    static InfoBoxHook hook;
    return hook;
}

// The one line under the description, per class.
const char* descriptionOf(const char* className) {
    if (std::strcmp(className, "ZVK_LED") == 0) return "Statuslampe des LED-Tests";
    if (std::strcmp(className, "ZVK_OverView") == 0) return "Übersicht zum Verschieben des Zoomzentrums";
    return "Kamerabild mit Messobjekten";
}

}  // namespace

void setInfoBoxHook(InfoBoxHook hook) { infoBoxHook() = std::move(hook); }

// 16 x 15: the lamp a green disc, the navigator a small picture with its
// zoom rectangle, the picture control a grey picture with a cross-hair.
QPixmap controlImage(const char* className) {
    QPixmap image(16, 15);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (std::strcmp(className, "ZVK_LED") == 0) {
        painter.setPen(Qt::black);
        painter.setBrush(QColor(0, 255, 0));
        painter.drawEllipse(1, 1, 13, 12);
    } else if (std::strcmp(className, "ZVK_OverView") == 0) {
        painter.fillRect(1, 1, 14, 13, QColor(128, 128, 128));
        painter.setPen(QColor(255, 0, 0));
        painter.drawRect(5, 4, 5, 5);
    } else {
        painter.fillRect(1, 1, 14, 13, QColor(160, 160, 160));
        painter.setPen(QColor(255, 0, 0));
        painter.drawLine(8, 2, 8, 12);
        painter.drawLine(2, 7, 14, 7);
    }
    return image;
}

void showInfoBox(const char* className, const QPixmap& image) {
    QDialog box(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                             Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowTitle(QStringLiteral("Info"));
    box.setModal(true);
    box.setFixedSize(267, 127);

    auto* picture = new QToolButton(&box);
    picture->setAutoRaise(true);  // flat
    picture->setIcon(QIcon(image));
    picture->setIconSize(image.size());
    picture->setGeometry(48, 16, 25, 25);

    auto* name = new QLabel(QString::fromLatin1(className), &box);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->move(80, 16);
    name->adjustSize();

    auto* description = new QLabel(QStringLiteral("Beschreibung"), &box);
    description->move(80, 34);
    description->adjustSize();

    auto* line = new QLabel(QString::fromUtf8(descriptionOf(className)), &box);
    line->move(56, 72);
    line->adjustSize();

    // Default and cancel button: Return and Escape close the box as well.
    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setGeometry(96, 96, 75, 25);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());

    const InfoBoxHook hook = infoBoxHook();
    if (hook)
        hook(box);
    else
        box.exec();
}

}  // namespace kxocx::ocx
