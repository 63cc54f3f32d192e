// What tessal-cli does with its command line, shared with tessal-mpi: the same options,
// checks, output, log, checkpoints and pictures; only who searches the scan order differs.
#include "cli/runcommand.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cli/clilistener.h"
#include "cli/picturedrawing.h"
#include "cli/stopsignals.h"
#include "model/analysis.h"
#include "model/boardtext.h"
#include "model/puzzels.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/checkpoint/checkpointreader.h"
#include "solver/checkpoint/checkpointwriter.h"
#include "solver/formats/safefile.h"
#include "solver/formats/solutionlog.h"
#include "solver/formats/transcript.h"
#include "solver/run/estimate.h"
#include "solver/run/longrun.h"
#include "solver/run/picturerun.h"
#include "solver/run/runlock.h"
#include "version/version.h"

using namespace tessal;

namespace {

constexpr int ExitBadInput = 2;
constexpr int ExitLogFailure = 1;

// What one command's steps share, handed to each of them: the name its messages begin with
// and the user's request to stop its run.
struct CommandContext {
    const char* program = "tessal-cli";
    cli::StopToken stop;
};

int BadInput(const CommandContext& context, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", context.program, message.c_str());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", context.program);
    return ExitBadInput;
}

// The largest board is 32 lines of 29 characters; anything far beyond that is not a board,
// and a device such as /dev/zero must not be read for ever.
constexpr std::size_t MaxBoardFileSize = 1 << 20;

// Reads the whole file into `text`; the reason when that fails. Opening succeeds on a
// directory, so the reads are checked too.
std::optional<std::string> ReadBoardFile(const std::string& path, std::string& text) {
    // Opened without waiting: a named pipe that no one writes to would otherwise hold the
    // tool up for ever. Reading then waits for a writer that is there (a shell's <(...)),
    // and ends at once when there is none.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::string(std::strerror(errno));
    struct stat info {};
    const bool pipe = ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
    std::FILE* file = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0
                          ? ::fdopen(fd, "rb")
                          : nullptr;
    if (!file) {
        const int error = errno;
        ::close(fd);
        return std::string(std::strerror(error));
    }
    char buffer[4096];
    std::size_t n;
    errno = 0;
    while (text.size() <= MaxBoardFileSize && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    const int error = std::ferror(file) ? (errno ? errno : EIO) : 0;
    std::fclose(file);
    if (error) return std::string(std::strerror(error));
    if (pipe && text.empty()) return std::string("a named pipe that nothing was written to");
    if (text.size() > MaxBoardFileSize)
        return "larger than " + std::to_string(MaxBoardFileSize) + " bytes, too large for a board";
    return std::nullopt;
}

// Loads the board named on the command line; an error message when that fails.
std::optional<std::string> LoadBoard(const cli::Options& options, const Catalogue& catalogue,
                                     Veld& veld) {
    if (options.boardFile.empty()) {
        LoadPuzzel(veld, catalogue.puzzels.PuzzelDefs[static_cast<std::size_t>(options.puzzle)]);
        return std::nullopt;
    }
    std::string text;
    if (auto reason = ReadBoardFile(options.boardFile, text))
        return options.boardFile + ": cannot read the board file: " + *reason;
    if (auto error = ParseBoardText(text, veld)) {
        std::string where = options.boardFile;
        // Appended piece by piece: GCC 12 warns falsely of an overlap in ":" + number.
        if (error->line > 0) where.append(":").append(std::to_string(error->line));
        if (error->column > 0) where.append(":").append(std::to_string(error->column));
        return where + ": " + error->message;
    }
    return std::nullopt;
}

// The 35 pieces cover 210 squares in all, six at a time.
constexpr int PieceSquares = 6;
constexpr int AllPiecesSquares = 35 * PieceSquares;

// What the tool says before a run or an estimate: the board analysis, and whether the
// board cannot be covered at all. The scan order searches such a board to its end like any
// other (the fewest order stops at once); the line says not to wait for a covering.
void PrintBoardHead(const BoardAnalysis& analysis, const Veld& veld) {
    for (const std::string& line : analysis.diagnosticLines)
        std::printf("%s\n", line.c_str());
    std::printf("%s\n", analysis.label.c_str());
    const int squares = veld.emptyCount();
    if (squares % PieceSquares != 0)
        std::printf("The board has %d squares, not a multiple of %d: it cannot be covered.\n",
                    squares, PieceSquares);
    else if (squares > AllPiecesSquares)
        std::printf("The board has %d squares, more than the %d of all 35 pieces: it cannot be "
                    "covered.\n",
                    squares, AllPiecesSquares);
}

std::string Rough(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}

std::string EstimateLine(const char* what, const Estimate& estimate) {
    return std::string("estimated ") + what + ": " + Rough(estimate.mean) + " (" +
           Rough(estimate.low()) + " to " + Rough(estimate.high()) + ")\n";
}

// The size of the whole search and the time it would take, without running it.
int PrintEstimate(const cli::Options& options, const Veld& veld, const PieceCatalogue& pieces) {
    EstimateOptions estimateOptions;
    estimateOptions.probes = options.probes;
    estimateOptions.seed = options.seed;
    estimateOptions.jobs = cli::SearchThreads(options.jobs);
    const bool fewest = options.order == cli::Options::Order::Fewest;
    const SearchEstimate estimate =
        fewest ? EstimateFewestSearch(veld, pieces, estimateOptions, options.distinct)
               : EstimateSearch(veld, pieces, estimateOptions);
    if (estimate.nothingToSearch) {
        std::printf("nothing to search: the board has no empty square\n");
        return 0;
    }
    std::fputs(EstimateLine("moves", estimate.moves).c_str(), stdout);
    std::fputs(EstimateLine("solutions", estimate.solutions).c_str(), stdout);
    const double rate = fewest ? MeasureFewestRate(veld, pieces, 0.3, options.distinct)
                               : MeasureSearchRate(veld, pieces, 0.3);
    if (rate > 0)
        std::printf("estimated time: %s at %s M moves/s on this machine\n",
                    RoughDuration(estimate.moves.mean / rate).c_str(), Rough(rate / 1e6).c_str());
    else
        std::printf("estimated time: none, the search makes no move\n");
    return 0;
}

void ReportLogError(const CommandContext& context, const LogError& error) {
    std::fprintf(stderr, "%s: cannot write log file %s: %s\n", context.program,
                 error.path().c_str(), error.reason().c_str());
}

// Output that never arrived (a full disk, a reader that went away) must not pass for
// success: `status`, or 1 when standard output failed.
int CheckOutput(const CommandContext& context, int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", context.program,
                     std::strerror(errno ? errno : EIO));
        if (status == 0) status = ExitLogFailure;
    }
    return status;
}

// A log that a checkpoint can rely on must be a regular file: a pipe or a device cannot be
// synced, so no checkpoint could ever be written.
std::optional<std::string> CheckLogCanBeSynced(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
    return path +
           ": the log is not a regular file (a pipe or a device) and cannot be synced to the "
           "disk, so no checkpoint could record it; log to a regular file, or leave out "
           "--checkpoint";
}

// Whether two names lead to one file: the same file when both exist (links included),
// else the same path once made absolute and tidied.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::error_code ignored;
    const auto tidy = [&](const std::string& path) {
        return std::filesystem::weakly_canonical(path, ignored);
    };
    return tidy(a) == tidy(b);
}

// The files a run reads and writes must be distinct: a checkpoint written over its log, or
// either over the board, destroys what the run depends on. The checkpoint is written
// through a temporary file beside it, which must not be the log either.
std::optional<std::string> CheckDistinctFiles(const std::string& boardFile,
                                              const std::string& logFile,
                                              const std::string& checkpointFile) {
    struct Named {
        const char* role;
        std::string path;
    };
    const Named files[] = {
        {"board file", boardFile},
        {"log", logFile},
        {"checkpoint", checkpointFile},
        {"checkpoint's temporary file", checkpointFile.empty() ? "" : checkpointFile + ".tmp"},
        {"checkpoint's lock file", checkpointFile.empty() ? "" : checkpointFile + ".lock"}};
    for (std::size_t i = 0; i < std::size(files); ++i)
        for (std::size_t j = i + 1; j < std::size(files); ++j)
            if (!files[i].path.empty() && !files[j].path.empty() &&
                SameFile(files[i].path, files[j].path))
                return "the " + std::string(files[i].role) + " and the " + files[j].role +
                       " are the same file (" + files[j].path + "); give each its own name";
    return std::nullopt;
}

// A regular file with something in it, by its own name.
bool HoldsData(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// The file at `path` now, if any.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

} // namespace

namespace tessal::cli {

LongRunResult RunOnThreads(const RunRequest& request, LongRunListener& listener,
                           const RunPosition* from) {
    LongRun longRun(request);
    return longRun.run(listener, from);
}

int RunCommand(const std::vector<std::string>& args, const CommandSetup& command) {
    // Before anything slow (reading a checkpoint, hashing its log): a stop asked for during
    // start-up is held, and the run stops cleanly as soon as it begins.
    InstallStopSignals({command.extraStopSignal, command.termBreaksWrites});
    const CommandContext context{command.program, StopSignalToken()};
    Catalogue catalogue = MakeCatalogue();
    const cli::ParseResult parsed = cli::ParseOptions(args, catalogue.puzzels);
    if (!parsed.options) return BadInput(context, parsed.error);
    const cli::Options& options = *parsed.options;
    if (options.help) {
        std::fputs(command.usagePreface.c_str(), stdout);
        std::fputs(cli::UsageText(catalogue.puzzels).c_str(), stdout);
        return CheckOutput(context, 0);
    }
    if (options.version) {
        std::printf("%s %s\n", context.program, VersionText());
        return 0;
    }

    Veld veld;
    Checkpoint run; // board, log and limits of this run, and where it resumes
    const bool resuming = !options.resumeFile.empty();
    if (resuming) {
        if (auto error = ReadCheckpointFile(options.resumeFile, run))
            return BadInput(context, *error);
        veld = run.board;
    } else {
        if (auto error = LoadBoard(options, catalogue, veld)) return BadInput(context, *error);
        run.logPath = options.logFile;
        run.setLimits(options.limits());
        run.order = options.order;
        run.distinct = options.distinct;
    }

    const BoardAnalysis analysis = AnalyseBoard(veld, catalogue.pieces);
    run.board = veld;
    if (resuming)
        if (auto error = CheckCheckpointPositions(run, catalogue.pieces))
            return BadInput(context, options.resumeFile + ": " + *error);

    if (options.estimate) {
        // Nothing to save: a stop ends it at once.
        EndAtOnceOnStopSignals();
        PrintBoardHead(analysis, veld);
        return CheckOutput(context, PrintEstimate(options, veld, catalogue.pieces));
    }
    // The search would report the empty board as its one covering, a "Solution 1" that
    // covers nothing; there is nothing to search.
    if (veld.emptyCount() == 0)
        return BadInput(context,
                        (resuming                    ? options.resumeFile
                         : options.boardFile.empty() ? std::string("the puzzle")
                                                     : options.boardFile) +
                            ": the board has no squares, only walls: there is nothing to cover");

    // Checkpoints go where --checkpoint says, or back into the file resumed.
    const std::string checkpointFile =
        !options.checkpointFile.empty() ? options.checkpointFile : options.resumeFile;
    if (!checkpointFile.empty())
        if (auto error = CheckCheckpointTarget(checkpointFile)) return BadInput(context, *error);
    if (auto error = CheckDistinctFiles(options.boardFile, run.logPath, checkpointFile))
        return BadInput(context, *error);

    // An earlier run's log, or files another run is writing, are refused before anything
    // is touched. The locks are held until the run has ended and saved.
    RunLock locks;
    if (!run.logPath.empty()) {
        if (auto link = CheckNotLinkToFile(run.logPath)) return BadInput(context, *link);
        if (!resuming && !options.forcePictures && HoldsData(run.logPath))
            return BadInput(context,
                            run.logPath +
                                ": the log exists already; --force replaces it (or --resume the "
                                "checkpoint it belongs to)");
    }
    if (!checkpointFile.empty())
        if (auto error = locks.lockCheckpoint(checkpointFile)) return BadInput(context, *error);
    const bool logExisted = !run.logPath.empty() && FileIdentity(run.logPath).has_value();
    if (logExisted)
        if (auto error = locks.lockLog(run.logPath)) return BadInput(context, *error);

    // The solutions the run reported before it was stopped and saved.
    const std::int64_t reportedBefore = resuming ? run.position.solutionCount : 0;

    // Before the log is created: a refusal must leave an old log as it was.
    PictureFiles pictures({options.pngDir, options.svgDir, options.forcePictures}, veld,
                          cli::WritePictureFile);
    if (auto problem = pictures.prepare(static_cast<std::int32_t>(reportedBefore))) {
        if (problem->badInput) return BadInput(context, problem->message);
        std::fprintf(stderr, "%s: %s\n", context.program, problem->message.c_str());
        return ExitLogFailure;
    }

    // A checkpoint records how much of the log is on the disk; a log that cannot be synced
    // (a pipe, a device) would leave every checkpoint unwritten, found out only at the stop.
    if (!checkpointFile.empty() && !run.logPath.empty())
        if (auto error = CheckLogCanBeSynced(run.logPath)) return BadInput(context, *error);

    SolutionLog log;
    if (resuming && !run.logPath.empty()) {
        if (auto error =
                log.resume(run.logPath, run.logLength, run.logHash, run.board, reportedBefore + 1))
            return BadInput(context, run.logPath + ": the log does not match checkpoint " +
                                         options.resumeFile + ": " + *error);
    } else if (!run.logPath.empty()) {
        if (!log.openWithoutLinks(run.logPath)) {
            std::fprintf(stderr, "%s: cannot create log file %s: %s\n", context.program,
                         run.logPath.c_str(), log.errorText().c_str());
            return ExitLogFailure;
        }
        if (!logExisted) (void)locks.lockLog(run.logPath); // a new name, no run's until now
    }
    if (!checkpointFile.empty() && log.isOpen()) {
        // Tried once before the run, so that a file system that cannot sync says so now.
        try {
            log.sync();
        } catch (const LogError& error) {
            ReportLogError(context, error);
            std::fprintf(stderr,
                         "%s: a log that cannot be synced to the disk cannot be checkpointed; "
                         "the run did not start\n",
                         context.program);
            return ExitLogFailure;
        }
    }

    PrintBoardHead(analysis, veld);
    std::fflush(stdout);

    cli::CliListener::Setup setup;
    setup.out = stdout;
    setup.status = isatty(STDERR_FILENO) ? stderr : nullptr;
    setup.log = log.isOpen() ? &log : nullptr;
    setup.quiet = options.quiet;
    setup.elapsedBefore = resuming ? run.elapsedSeconds : 0.0;
    setup.checkpointFile = checkpointFile;
    setup.checkpointSeconds = options.checkpointSeconds;
    setup.checkpointTemplate = run;
    setup.checkpointTemplate.position = RunPosition{};
    setup.program = context.program;
    setup.stop = context.stop;
    cli::CliListener listener(setup);

    // The log's solutions as this run goes on from where the checkpoint left it.
    auto logged = [&] { return std::max(listener.loggedSolutions(), reportedBefore); };
    PictureListener withPictures(listener, pictures);
    // The run the command line asks for; a resumed one searches the board, order and limits
    // of its checkpoint.
    RunRequest request = options;
    request.board = veld;
    request.pieces = catalogue.pieces;
    request.setLimits(run.limits());
    request.order = run.order;
    request.distinct = run.distinct;
    request.jobs = cli::SearchThreads(options.jobs);
    request.countedOnly =
        options.quiet && run.logPath.empty() && options.pngDir.empty() && options.svgDir.empty();
    // The front end's own runner, or this process's threads.
    const SearchRunner& runner = command.runSearch ? command.runSearch : RunOnThreads;
    const LongRunResult result = runner(request, withPictures, resuming ? &run.position : nullptr);
    bool stopped = result.stopped;
    bool interrupted = result.interrupted;
    std::int64_t moveCount = result.moveCount;
    std::int64_t solutionCount = result.solutionCount;
    const std::string& failure = result.failure; // what ended a search that failed, if one did
    const Veld& finalGrid = result.grid;
    // A run stopped by a signal, or at a covering it could not keep, can go on later from where
    // it stood. Saved before anything is reported: a log that fails to sync here is reported
    // with the other log failures.
    if (interrupted) listener.checkpoint(result.position);
    if (listener.logError()) {
        // Whatever stopped it, the run ends where the log does: at the covering it could not
        // log, when there was one, where that covering was found.
        stopped = true;
        interrupted = false;
        solutionCount = logged();
        if (!listener.failedRows().empty()) moveCount = listener.failedMoveCount();
    }
    // A covering whose picture could not be written ends the run there, on any number of
    // threads and in either order: the summary shows it, with its own move count.
    const bool pictureFailed = !listener.logError() && withPictures.failed().has_value();
    if (pictureFailed) moveCount = withPictures.failed()->moveCount;
    listener.finishStatus(moveCount, solutionCount);

    int status = 0;
    if (listener.logError()) {
        ReportLogError(context, *listener.logError());
        std::fprintf(stderr,
                     "%s: the log holds the first %" PRId64 " solutions; the run stopped there\n",
                     context.program, logged());
        // Only a checkpoint that exists is named: this run's last one, or the one it resumed.
        const std::string lastCheckpoint = listener.checkpointsWritten() > 0 ? checkpointFile
                                           : resuming                        ? options.resumeFile
                                                                             : std::string();
        if (!checkpointFile.empty() && !lastCheckpoint.empty())
            std::fprintf(stderr,
                         "%s: no checkpoint was written after the failure; once there is "
                         "room, --resume %s goes on from the last one\n",
                         context.program, lastCheckpoint.c_str());
        else if (!checkpointFile.empty())
            std::fprintf(stderr,
                         "%s: no checkpoint was written before the failure, so there is none to "
                         "resume; once there is room, start the run again (--force replaces "
                         "its log)\n",
                         context.program);
        status = ExitLogFailure;
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "%s: the search failed: %s\n", context.program, failure.c_str());
        status = ExitLogFailure;
    }
    if (pictures.error()) {
        std::fprintf(stderr, "%s: cannot write picture %s\n", context.program,
                     pictures.error()->c_str());
        if (status == 0) status = ExitLogFailure;
    }
    if (listener.checkpointError() && status == 0) status = ExitLogFailure;
    try {
        log.close();
    } catch (const LogError& error) {
        if (status == 0) ReportLogError(context, error);
        status = ExitLogFailure;
    }

    std::printf("%s\n", stopped ? "Stopped" : "Ready");
    std::printf("moves: %" PRId64 "\n", moveCount);
    std::printf("solutions: %" PRId64 "\n", solutionCount);
    const std::string& failedRows =
        pictureFailed ? withPictures.failed()->rows : listener.failedRows();
    if ((listener.logError() || pictureFailed) && !failedRows.empty()) {
        for (char ch : failedRows)
            if (ch != '\r') std::fputc(ch, stdout);
    } else {
        std::fputs(BoardRows(finalGrid, "\n").c_str(), stdout);
    }
    status = CheckOutput(context, status);
    // A signal that came as the run ended anyway changed nothing: the run's own status stands.
    if (status == 0 && interrupted && FirstStopSignal() != 0) status = 128 + FirstStopSignal();
    return status;
}

} // namespace tessal::cli
