#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "solver/engine.h"
#include "solver/solutionlog.h"

namespace tessal::cli {

// Drives a run for the command-line tool: prints and logs each covering, honours
// --max-solutions and keeps a live status line on a terminal.
class CliHost : public SearchHost {
public:
    CliHost(std::FILE* out, std::FILE* status, SolutionLog* log, bool quiet,
            std::int64_t maxSolutions);

    void runBegins(Solver& solver) override;
    void reportSolution(Solver& solver) override;
    void refresh(Solver& solver) override;
    void runEnds(Solver& solver, bool stopped) override;

    bool stopped() const { return stopped_; }

private:
    void showStatus(const Solver& solver, bool final);

    std::FILE* out_;
    std::FILE* status_;  // null: no live status
    SolutionLog* log_;   // null: no log
    bool quiet_;
    std::int64_t maxSolutions_;
    bool stopped_ = false;
    std::chrono::steady_clock::time_point lastStatus_{};
};

}  // namespace tessal::cli
