// tessal-cli: the headless front end. The same engine, analysis and log writer as the
// desktop program, for batch runs, long searches on a server and scripting.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <signal.h>
#include <unistd.h>
#include <vector>

#include "cli/clilistener.h"
#include "cli/options.h"
#include "model/analysis.h"
#include "model/boardtext.h"
#include "model/puzzels.h"
#include "solver/checkpoint.h"
#include "solver/longrun.h"
#include "solver/solutionlog.h"
#include "solver/transcript.h"

using namespace tessal;

namespace {

constexpr int ExitBadInput = 2;
constexpr int ExitLogFailure = 1;

int BadInput(const std::string& message) {
    std::fprintf(stderr, "tessal-cli: %s\n", message.c_str());
    std::fprintf(stderr, "Try 'tessal-cli --help' for more information.\n");
    return ExitBadInput;
}

// The largest board is 32 lines of 29 characters; anything far beyond that is not a board,
// and a device such as /dev/zero must not be read for ever.
constexpr std::size_t MaxBoardFileSize = 1 << 20;

// Reads the whole file into `text`; the reason when that fails. Opening succeeds on a
// directory, so the reads are checked too.
std::optional<std::string> ReadBoardFile(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::string(std::strerror(errno));
    char buffer[4096];
    std::size_t n;
    errno = 0;
    while (text.size() <= MaxBoardFileSize && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    const int error = std::ferror(file) ? (errno ? errno : EIO) : 0;
    std::fclose(file);
    if (error) return std::string(std::strerror(error));
    if (text.size() > MaxBoardFileSize)
        return "larger than " + std::to_string(MaxBoardFileSize) + " bytes, too large for a board";
    return std::nullopt;
}

// Loads the board named on the command line; an error message when that fails.
std::optional<std::string> LoadBoard(const cli::Options& options, const Catalogue& catalogue, Veld& veld) {
    if (options.boardFile.empty()) {
        LoadPuzzel(veld, catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(options.puzzle)]);
        return std::nullopt;
    }
    std::string text;
    if (auto reason = ReadBoardFile(options.boardFile, text))
        return options.boardFile + ": cannot read the board file: " + *reason;
    if (auto error = ParseBoardText(text, veld)) {
        std::string where = options.boardFile;
        if (error->line > 0) where += ":" + std::to_string(error->line);
        if (error->column > 0) where += ":" + std::to_string(error->column);
        return where + ": " + error->message;
    }
    return std::nullopt;
}

volatile std::sig_atomic_t SignalSeen = 0;

extern "C" void OnStopSignal(int signal) {
    SignalSeen = signal;
    cli::Interrupted.store(true, std::memory_order_relaxed);
}

// The first SIGINT or SIGTERM asks the run to stop cleanly; the handler then resets itself,
// so a second one ends the program at once.
void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, a write blocked on a slow pipe carries on instead of failing with EINTR
    // and losing output.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void ReportLogError(const LogError& error) {
    std::fprintf(stderr, "tessal-cli: cannot write log file %s: %s\n", error.path().c_str(), error.reason().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const cli::ParseResult parsed = cli::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) return BadInput(parsed.error);
    const cli::Options& options = *parsed.options;
    if (options.help) {
        std::fputs(cli::UsageText, stdout);
        return 0;
    }

    Catalogue catalogue = MakeCatalogue();
    Veld veld;
    Checkpoint run;  // board, log and limits of this run, and where it resumes
    const bool resuming = !options.resumeFile.empty();
    if (resuming) {
        if (auto error = ReadCheckpointFile(options.resumeFile, run)) return BadInput(*error);
        veld = run.board;
    } else {
        if (auto error = LoadBoard(options, catalogue, veld)) return BadInput(*error);
        run.logPath = options.logFile;
        run.maxSolutions = options.maxSolutions;
        run.maxMoves = options.maxMoves;
    }

    const BoardAnalysis analysis = AnalyseBoard(veld, catalogue.pieces);
    run.board = veld;
    if (resuming)
        if (auto error = CheckCheckpointPositions(run, catalogue.pieces))
            return BadInput(options.resumeFile + ": " + *error);

    SolutionLog log;
    if (resuming && !run.logPath.empty()) {
        if (auto error = log.resume(run.logPath, run.logLength, run.logHash))
            return BadInput(run.logPath + ": the log does not match checkpoint " + options.resumeFile + ": " + *error);
    } else if (!run.logPath.empty() && !log.open(run.logPath)) {
        std::fprintf(stderr, "tessal-cli: cannot create log file %s: %s\n", run.logPath.c_str(), log.errorText().c_str());
        return ExitLogFailure;
    }

    // From the first line out, a signal asks for a clean stop: a script that waits for
    // output before it interrupts must not kill the run outright.
    InstallStopSignals();
    for (const std::string& line : analysis.diagnosticLines) std::printf("%s\n", line.c_str());
    std::printf("%s\n", analysis.label.c_str());
    std::fflush(stdout);

    cli::CliListener::Setup setup;
    setup.out = stdout;
    setup.status = isatty(STDERR_FILENO) ? stderr : nullptr;
    setup.log = log.isOpen() ? &log : nullptr;
    setup.quiet = options.quiet;
    setup.elapsedBefore = resuming ? run.elapsedSeconds : 0.0;
    setup.checkpointFile = !options.checkpointFile.empty() ? options.checkpointFile : options.resumeFile;
    setup.checkpointSeconds = options.checkpointSeconds;
    setup.checkpointTemplate = run;
    setup.checkpointTemplate.position = RunPosition{};
    cli::CliListener listener(setup);

    LongRunOptions runOptions;
    runOptions.jobs = options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    runOptions.splitDepth = options.splitDepth;
    runOptions.maxSolutions = run.maxSolutions;
    runOptions.maxMoves = run.maxMoves;
    runOptions.refreshInterval = options.refreshInterval;

    LongRun longRun(veld, catalogue.pieces, runOptions);
    const LongRunResult result = longRun.run(listener, resuming ? &run.position : nullptr);
    listener.finishStatus(result.moveCount, result.solutionCount);

    int status = 0;
    if (listener.logError()) {
        ReportLogError(*listener.logError());
        status = ExitLogFailure;
    }
    if (!result.failure.empty()) {
        std::fprintf(stderr, "tessal-cli: the search failed: %s\n", result.failure.c_str());
        status = ExitLogFailure;
    }
    // A run stopped by a signal or a failed log write can go on later from where it stood.
    if (result.interrupted) listener.checkpoint(result.position);
    if (listener.checkpointError() && status == 0) status = ExitLogFailure;
    try {
        log.close();
    } catch (const LogError& error) {
        if (status == 0) ReportLogError(error);
        status = ExitLogFailure;
    }

    std::printf("%s\n", result.stopped ? "Stopped" : "Ready");
    std::printf("moves: %" PRId64 "\n", result.moveCount);
    std::printf("solutions: %" PRId64 "\n", result.solutionCount);
    std::fputs(BoardRows(result.grid, "\n").c_str(), stdout);
    // Output that never arrived (a full disk, a closed pipe) must not pass for success.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tessal-cli: cannot write standard output: %s\n", std::strerror(errno ? errno : EIO));
        if (status == 0) status = ExitLogFailure;
    }
    // A signal that came as the run ended anyway changed nothing: the run's own status stands.
    if (status == 0 && result.interrupted && SignalSeen != 0) status = 128 + SignalSeen;
    return status;
}
