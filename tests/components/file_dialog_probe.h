// Plays the operator at Qt's file dialog: the next file dialog that comes up
// modal is cancelled, and what it showed is kept (the folder it opened in,
// the name it holds, its filters and the texts of Qt's own that it shows).
#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace zvktest {

struct ShownFileDialog {
    QString folder;          // the folder it opened in
    QStringList selected;    // the files it would answer
    QStringList filters;
    QString suffix;
    QString title;           // the window title ("Save As")
    QString lookIn;          // the folder field's label ("Look in:")
    QString cancel;          // the Cancel button ("Cancel")
};

// Created before the call that opens the dialog; cancels the first file
// dialog only.
class FileDialogCanceller {
public:
    FileDialogCanceller() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            timer_.stop();
            ShownFileDialog s;
            s.folder = dialog->directory().absolutePath();
            s.selected = dialog->selectedFiles();
            s.filters = dialog->nameFilters();
            s.suffix = dialog->defaultSuffix();
            s.title = dialog->windowTitle();
            if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))) s.lookIn = label->text();
            if (auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
                if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) s.cancel = cancel->text();
            shown = s;
            dialog->reject();
        });
        timer_.start(10);
    }
    std::optional<ShownFileDialog> shown;  // once a dialog was cancelled

private:
    QTimer timer_;
};

}  // namespace zvktest
