/*
 * Events delivered by Qt pass through notify, which turns an exception from a handler into a
 * ShowFailure message and reports the event as unhandled.
 */
#include "ui/application.h"

#include <QMessageBox>

#include <exception>

namespace tessal::ui {

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowFailure(error.what());
    } catch (...) {
        ShowFailure("an unknown error");
    }
    return false;
}

// Override cursors form a stack, so a single restore could leave an outer one showing.
void ShowFailure(const char* what) {
    // A run that failed may have left its wait cursor behind.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QMessageBox::critical(
        QApplication::activeWindow(), QStringLiteral("Error"),
        QStringLiteral("Something went wrong: %1").arg(QString::fromLocal8Bit(what)));
}

} // namespace tessal::ui
