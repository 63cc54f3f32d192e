#include "ui/quitonsignal.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tessal::ui {

namespace {

// The pipe from the handler to the event loop: [0] read by the loop, [1] written by the handler.
int SignalPipe[2] = {-1, -1};

constexpr int QuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnQuitSignal(int signal) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    // Non-blocking: a burst of signals that fills the pipe asks for nothing more anyway.
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitOnSignal::QuitOnSignal(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    if (::pipe(SignalPipe) != 0) return; // the signals keep their default action
    for (int fd : SignalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    notifier_ = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignal::readSignals);
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : QuitSignals)
        sigaction(signal, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : QuitSignals)
        sigaction(signal, &action, nullptr);
    delete notifier_;
    for (int& fd : SignalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void QuitOnSignal::readSignals() {
    char bytes[64];
    bool any = false;
    while (::read(SignalPipe[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any && quit_) quit_();
}

void CloseAndQuit(QWidget& mainWindow, std::function<void()> quit) {
    QPointer<QWidget> window(&mainWindow);
    auto* timer = new QTimer(qApp);
    const auto step = [window, timer, quit = std::move(quit)] {
        // A dialog's own event loop would hold the run, and the closing, until answered.
        for (int i = 0; i < 8; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == window) break;
            modal->close();
        }
        if (window && window->isVisible()) {
            // A window with a run under way stops it and closes once the run has ended.
            window->close();
            return;
        }
        if (!timer->isActive()) return; // quit already
        timer->stop();
        timer->deleteLater();
        quit();
    };
    QObject::connect(timer, &QTimer::timeout, timer, step);
    timer->start(50);
    step();
}

} // namespace tessal::ui
