// tessal-cli: the headless front end. The same engine, analysis and log writer as the
// desktop program, for batch runs, long searches on a server and scripting.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/clihost.h"
#include "cli/options.h"
#include "model/analysis.h"
#include "model/boardtext.h"
#include "model/puzzels.h"
#include "solver/engine.h"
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
    if (auto error = LoadBoard(options, catalogue, veld)) return BadInput(*error);

    SolutionLog log;
    if (!options.logFile.empty() && !log.open(options.logFile)) {
        std::fprintf(stderr, "tessal-cli: cannot create log file %s: %s\n", options.logFile.c_str(),
                     log.errorText().c_str());
        return ExitLogFailure;
    }

    const BoardAnalysis analysis = AnalyseBoard(veld, catalogue.pieces);
    for (const std::string& line : analysis.diagnosticLines) std::printf("%s\n", line.c_str());
    std::printf("%s\n", analysis.label.c_str());
    std::fflush(stdout);

    cli::CliHost host(stdout, isatty(STDERR_FILENO) ? stderr : nullptr, log.isOpen() ? &log : nullptr,
                      options.quiet, options.maxSolutions);
    Solver solver(veld, catalogue.pieces);
    if (options.maxMoves > 0) solver.setMoveLimit(options.maxMoves);

    int status = 0;
    try {
        solver.Solve(host);
    } catch (const LogError& error) {
        std::fprintf(stderr, "tessal-cli: cannot write log file %s: %s\n", error.path().c_str(),
                     error.reason().c_str());
        status = ExitLogFailure;
    }
    try {
        log.close();
    } catch (const LogError& error) {
        if (status == 0)
            std::fprintf(stderr, "tessal-cli: cannot write log file %s: %s\n", error.path().c_str(),
                         error.reason().c_str());
        status = ExitLogFailure;
    }

    std::printf("%s\n", host.stopped() ? "Stopped" : "Ready");
    std::printf("moves: %" PRId64 "\n", solver.moveCount());
    std::printf("solutions: %d\n", solver.solutionCount());
    std::fputs(BoardRows(veld, "\n").c_str(), stdout);
    // Output that never arrived (a full disk, a closed pipe) must not pass for success.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tessal-cli: cannot write standard output: %s\n", std::strerror(errno ? errno : EIO));
        if (status == 0) status = ExitLogFailure;
    }
    return status;
}
