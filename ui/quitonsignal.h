#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;
class QWidget;

namespace tessal::ui {

// The desktop program ended from outside: a logout or a shutdown sends SIGTERM or SIGHUP,
// `kill` SIGTERM, Ctrl-C in its terminal SIGINT. Ended by the signal's default action, a run
// would lose the end of its log. A signal handler may do next to nothing, so it only writes the
// signal to a pipe; the event loop reads it there and calls `quit`, which ends the program the
// way closing its window does (a run stopped as Stop stops it, its log closed).
class QuitOnSignal : public QObject {
public:
    explicit QuitOnSignal(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitOnSignal() override;
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

private:
    void readSignals();

    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

// Ends the program as closing `mainWindow` does, whatever is open: dialogs waiting for an
// answer are closed (and any that a run still about to stop opens), the main window is
// closed, which stops a run and closes its log first, and `quit` is called once it is gone.
void CloseAndQuit(QWidget& mainWindow, std::function<void()> quit);

} // namespace tessal::ui
