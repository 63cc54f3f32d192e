#pragma once

#include <QApplication>

namespace tessal::ui {

// The program's application object. An exception that leaves an event handler would
// otherwise end the program inside Qt's event loop, where nothing can be saved or shown:
// here it is shown in a message box, and the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows what went wrong over the active window, with the window left usable.
void ShowFailure(const char* what);

} // namespace tessal::ui
