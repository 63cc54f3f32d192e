#include "solver/run/picturerun.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "solver/formats/logreader.h"
#include "solver/formats/safefile.h"
#include "solver/formats/transcript.h"

namespace tessal {

namespace fs = std::filesystem;

std::string PictureName(const std::string& dir, std::int64_t number, const char* extension) {
    return (fs::path(dir) / PictureFileName(number, extension)).string();
}

namespace {

struct Kind {
    const std::string* dir;
    const char* extension;
    PictureKind picture;
};

// Whether a file can be made in `dir`: one is made and removed again.
std::optional<std::string> CheckWritable(const std::string& dir) {
    std::string probe = (fs::path(dir) / ".tessal-probe-XXXXXX").string();
    const int fd = mkstemp(probe.data());
    if (fd < 0) return std::string(std::strerror(errno));
    close(fd);
    unlink(probe.c_str());
    return std::nullopt;
}

} // namespace

PictureFiles::PictureFiles(PictureOptions options, const Veld& board, PictureDrawer draw)
    : options_(std::move(options)), board_(board), draw_(std::move(draw)) {}

std::optional<PictureFiles::Problem> PictureFiles::prepare(std::int64_t reportedBefore) {
    const Kind kinds[] = {{&options_.pngDir, "png", PictureKind::Png},
                          {&options_.svgDir, "svg", PictureKind::Svg}};
    // Names that exist are looked for first, so that a refusal leaves everything as it was.
    for (const Kind& kind : kinds) {
        const std::string& dir = *kind.dir;
        std::error_code error;
        if (dir.empty() || !fs::is_directory(dir, error)) continue;
        // The first picture of the run that is already there; the run would replace it.
        std::int64_t first = 0;
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            const std::int64_t number =
                PictureNumber(it->path().filename().string(), kind.extension);
            if (number <= reportedBefore) continue;
            // Even --force replaces pictures only, never a file a link at their name leads to.
            if (auto link = CheckNotLinkToFile(it->path().string()))
                return Problem{*link, true, {}};
            if (!options_.force && (first == 0 || number < first)) first = number;
        }
        if (error)
            return Problem{
                dir + ": cannot read the picture directory: " + error.message(), false, {}};
        if (first > 0) {
            const std::string existing = PictureName(dir, first, kind.extension);
            return Problem{
                existing + " exists already; use --force to replace the pictures of an earlier run",
                true, existing};
        }
    }
    for (const Kind& kind : kinds) {
        const std::string& dir = *kind.dir;
        if (dir.empty()) continue;
        std::error_code error;
        fs::create_directories(dir, error);
        if (!fs::is_directory(dir))
            return Problem{
                dir + ": cannot make the picture directory: " +
                    (error ? error.message() : std::string("a file of that name is in the way")),
                false,
                {}};
        if (auto reason = CheckWritable(dir))
            return Problem{dir + ": cannot write pictures there: " + *reason, false, {}};
    }
    return std::nullopt;
}

bool PictureFiles::write(std::int64_t number, std::string_view rows) {
    if (error_) return false;
    // Without pictures there is nothing to draw: a board rich in coverings finds millions.
    if (!options_.any()) return true;
    // The engine's rows always fit the board.
    const Veld covering = tessal::CoveringFromRows(board_, rows).value_or(board_);
    const Kind kinds[] = {{&options_.pngDir, "png", PictureKind::Png},
                          {&options_.svgDir, "svg", PictureKind::Svg}};
    for (const Kind& kind : kinds) {
        if (kind.dir->empty()) continue;
        const std::string path = PictureName(*kind.dir, number, kind.extension);
        // A link made at the name during the run is refused as one found before it.
        if (auto link = CheckNotLinkToFile(path)) {
            error_ = *link;
            return false;
        }
        if (auto reason = draw_(path, covering, kind.picture)) {
            error_ = path + ": " + *reason;
            return false;
        }
    }
    return true;
}

bool PictureListener::solution(std::int64_t number, std::int64_t moveCount, std::string_view rows) {
    // The pictures first: a covering whose picture cannot be written is not reported at
    // all, so the run stops before it and a resume reports it again, picture and log.
    if (!pictures_.write(number, rows)) {
        // Offered again by a run that searches on from where the coverings were merged; the
        // first offer is the one that failed.
        if (!failed_) failed_ = Failed{moveCount, std::string(rows)};
        return false;
    }
    return inner_.solution(number, moveCount, rows);
}

} // namespace tessal
