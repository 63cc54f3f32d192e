#pragma once

// tessal-cli (or any program) as a child process the test can watch and signal while it runs:
// stdin from /dev/null, stdout and stderr captured through pipes.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifndef TESSAL_CLI
#error "TESSAL_CLI must name the tessal-cli binary"
#endif

namespace tessal::testing {

class Child {
public:
    using Clock = std::chrono::steady_clock;

    // A whole command line, program first, with variables set in the child's environment only.
    struct Command {
        std::vector<std::string> argv;
        std::vector<std::pair<std::string, std::string>> environment;
        // Caps the size of any file the child writes; the captured pipes are not files.
        rlim_t fileSizeLimit = RLIM_INFINITY;
        std::string stdoutFile; // stdout goes there instead of being captured
        // The child leads a process group of its own, which signalGroup() reaches, as a shell
        // job or a launcher such as `timeout` has it.
        bool ownGroup = false;
    };

    // tessal-cli with these arguments.
    explicit Child(const std::vector<std::string>& args) : Child(CliCommand(args)) {}

    explicit Child(Command command) {
        int outPipe[2], errPipe[2];
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        std::vector<std::string>& store = command.argv;
        std::vector<char*> argv;
        for (std::string& a : store)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (command.ownGroup) setpgid(0, 0);
            dup2(outPipe[1], STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
                close(fd);
            const int devNull = open("/dev/null", O_RDONLY);
            if (devNull >= 0) dup2(devNull, STDIN_FILENO);
            for (const auto& [name, value] : command.environment)
                setenv(name.c_str(), value.c_str(), 1);
            if (!command.stdoutFile.empty()) {
                const int out =
                    open(command.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
            }
            if (command.fileSizeLimit != RLIM_INFINITY) {
                // A write past the limit then fails with EFBIG instead of killing the child.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{command.fileSizeLimit, command.fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Also here, so that the group exists before the caller signals it.
        if (pid_ > 0 && command.ownGroup) setpgid(pid_, pid_);
        ownGroup_ = command.ownGroup;
        program_ = store.front();
        close(outPipe[1]);
        close(errPipe[1]);
        fds_[0] = outPipe[0];
        fds_[1] = errPipe[0];
        if (pid_ < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }

    pid_t pid() const { return pid_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

    // Reads output until `done` holds for what stdout has shown so far, both pipes close or
    // the time is up. Returns whether `done` held.
    bool readUntil(const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (done && done(out_)) return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || (fds_[0] < 0 && fds_[1] < 0)) return false;
            pump(static_cast<int>(left.count()));
        }
    }

    void signal(int sig) {
        if (pid_ > 0 && !reaped_) kill(pid_, sig);
    }

    // To the child's whole process group (only with Command::ownGroup).
    void signalGroup(int sig) {
        if (pid_ > 0 && !reaped_ && ownGroup_) kill(-pid_, sig);
    }

    // Waits until no thread of the child has `sig` pending any more: the child has taken it
    // (its handler ran, or is running), or it has ended. Whether that happened in time.
    bool waitUntilTaken(int sig, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (!pending(sig)) return true;
            pump(1);
        }
        return false;
    }

    // Reads everything, waits for the end and returns the exit status, 128 + the signal when
    // a signal ended it. A run that hangs is killed and fails the test.
    int finish(std::chrono::seconds timeout = std::chrono::seconds(150)) {
        const bool ended = readUntil(nullptr, timeout) || (fds_[0] < 0 && fds_[1] < 0);
        if (!ended) {
            ADD_FAILURE() << program_ << " did not finish in time";
            kill(pid_, SIGKILL);
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // tessal-cli with these arguments.
    static Command CliCommand(const std::vector<std::string>& args) {
        Command command;
        command.argv.push_back(TESSAL_CLI);
        command.argv.insert(command.argv.end(), args.begin(), args.end());
        return command;
    }

    // Waits until the child has a handler for `sig`. Whether it came in time.
    bool waitUntilCaught(int sig, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if ((statusMask("SigCgt") & (1ULL << (sig - 1))) != 0) return true;
            pump(1);
        }
        return false;
    }

private:
    // A signal mask from the child's /proc status ("SigCgt", "ShdPnd", ...); 0 once it ended.
    unsigned long long statusMask(const char* name) const {
        std::FILE* status = std::fopen(("/proc/" + std::to_string(pid_) + "/status").c_str(), "r");
        if (!status) return 0;
        const std::string format = std::string(name) + ": %llx";
        char line[256];
        unsigned long long mask = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, format.c_str(), &mask) == 1) break;
        std::fclose(status);
        return mask;
    }

    // Whether `sig` waits for the process, or for one of its threads, to take it; false once
    // it has ended.
    bool pending(int sig) const {
        // A child that has ended takes nothing more, whatever its last status shows.
        const std::string stat = "/proc/" + std::to_string(pid_) + "/stat";
        if (std::FILE* file = std::fopen(stat.c_str(), "r")) {
            char text[512] = {};
            const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
            std::fclose(file);
            const char* close = std::strrchr(text, ')');
            if (n > 0 && close && (close[2] == 'Z' || close[2] == 'X')) return false;
        }
        const std::string task = "/proc/" + std::to_string(pid_) + "/task";
        DIR* threads = opendir(task.c_str());
        if (!threads) return false;
        const unsigned long long bit = 1ULL << (sig - 1);
        bool waiting = false;
        while (dirent* entry = readdir(threads)) {
            if (entry->d_name[0] == '.') continue;
            std::FILE* status = std::fopen((task + "/" + entry->d_name + "/status").c_str(), "r");
            if (!status) continue;
            char line[256];
            unsigned long long mask = 0;
            while (std::fgets(line, sizeof line, status))
                if ((std::sscanf(line, "SigPnd: %llx", &mask) == 1 ||
                     std::sscanf(line, "ShdPnd: %llx", &mask) == 1) &&
                    (mask & bit) != 0)
                    waiting = true;
            std::fclose(status);
        }
        closedir(threads);
        return waiting;
    }

    void pump(int timeoutMs) {
        pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
        if (poll(p, 2, std::min(timeoutMs, 50)) < 0) return;
        std::string* sinks[2] = {&out_, &err_};
        for (int i = 0; i < 2; ++i) {
            if (fds_[i] < 0 || p[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = read(fds_[i], buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds_[i]);
                fds_[i] = -1;
            }
        }
    }

    std::string program_; // the program, for messages
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool ownGroup_ = false;
    int fds_[2] = {-1, -1};
    std::string out_, err_;
};

// Runs tessal-cli to the end.
struct Finished {
    int exitCode = -1;
    std::string out, err;
};

inline Finished RunToEnd(Child::Command command) {
    Child child(std::move(command));
    Finished f;
    f.exitCode = child.finish();
    f.out = child.out();
    f.err = child.err();
    return f;
}

inline Finished RunToEnd(const std::vector<std::string>& args) {
    return RunToEnd(Child::CliCommand(args));
}

} // namespace tessal::testing
