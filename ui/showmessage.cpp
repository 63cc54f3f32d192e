/*
 * Builds the box on the stack, titled with the application's display name, and runs it modally.
 */
#include "ui/showmessage.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace tessal::ui {

void ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

} // namespace tessal::ui
