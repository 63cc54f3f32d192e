#pragma once

// tessal-mpi and tessal-cli as child processes of the MPI tests, and what the tests read of
// their output and files.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/longrun/child_process.h"

#ifndef TESSAL_MPI
#error "TESSAL_MPI must name the tessal-mpi binary"
#endif

namespace tessal::testing::mpi {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A program run as a child process with stdin from /dev/null and both outputs captured.
class Process : public Child {
public:
    // Open MPI refuses to start as root unless told twice; only these runs are told.
    explicit Process(Args argv, bool ownGroup = false)
        : Child(MpiCommand(std::move(argv), ownGroup)) {}

    // Reads output until `done` holds or the time is up; whether it held.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return readUntil([&](const std::string&) { return done(); }, timeout);
    }

private:
    static Command MpiCommand(Args argv, bool ownGroup) {
        Command command;
        command.argv = std::move(argv);
        command.ownGroup = ownGroup;
        command.environment = {{"OMPI_ALLOW_RUN_AS_ROOT", "1"},
                               {"OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1"}};
        return command;
    }
};

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

inline Outcome Finish(Process& process) {
    Outcome outcome;
    outcome.exitCode = process.finish();
    outcome.out = process.out();
    outcome.err = process.err();
    return outcome;
}

inline Args CliArgs(const Args& args) {
    Args argv{TESSAL_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

inline Args MpiArgs(int ranks, const Args& args) {
    Args argv{TESSAL_MPIEXEC, "--oversubscribe", "-np", std::to_string(ranks), TESSAL_MPI};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

inline Outcome RunCli(const Args& args) {
    Process process(CliArgs(args));
    return Finish(process);
}

inline Outcome RunMpi(int ranks, const Args& args) {
    Process process(MpiArgs(ranks, args));
    return Finish(process);
}

inline Outcome RunMpiOrCli(const Args& argv) {
    Process process(argv);
    return Finish(process);
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uintmax_t SizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// The seconds in the timing lines are the only thing that may differ between two runs. They
// are right-aligned in their field, so the spaces before them go too: a run past ten seconds
// (on a loaded machine) has one fewer.
inline std::string WithoutSeconds(const std::string& text) {
    static const std::regex seconds(" *[0-9]+\\.[0-9]+ sec,");
    return std::regex_replace(text, seconds, "sec,");
}

inline std::string Repeat(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line + "\n";
    return text;
}

// The number after `key` in a summary ("moves: 12").
inline std::int64_t SummaryCount(const std::string& out, const std::string& key) {
    const std::size_t at = out.rfind("\n" + key + ": ");
    if (at == std::string::npos) return -1;
    return std::stoll(out.substr(at + key.size() + 3));
}

// The ranks mpirun started, by rank (0: not found): the children of `mpirun` with their rank in
// their environment.
inline std::vector<pid_t> Ranks(pid_t mpirun, int ranks) {
    std::vector<pid_t> found(static_cast<std::size_t>(ranks), 0);
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &parent) != 1 || parent != mpirun)
            continue;
        const std::string environment = ReadFile(entry.path() / "environ");
        for (int rank = 0; rank < ranks; ++rank)
            if (environment.find("OMPI_COMM_WORLD_RANK=" + std::to_string(rank) + '\0') !=
                std::string::npos)
                found[static_cast<std::size_t>(rank)] = std::stoi(name);
    }
    return found;
}

// One rank's process, if it is found.
inline std::optional<pid_t> RankPid(const Child& mpirun, int rank) {
    const pid_t pid = Ranks(mpirun.pid(), rank + 1)[static_cast<std::size_t>(rank)];
    return pid != 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

} // namespace tessal::testing::mpi
