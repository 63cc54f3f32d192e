#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/veld.h"
#include "solver/run/longrun.h"

namespace tessal {

// Where the coverings of a run go as pictures: DIR/solution-000001.png and .svg, numbered
// as the solutions are.
struct PictureOptions {
    std::string pngDir; // empty: no PNG pictures
    std::string svgDir; // empty: no SVG pictures
    bool force = false; // pictures of an earlier run may be replaced
    bool any() const { return !pngDir.empty() || !svgDir.empty(); }
};

// "DIR/solution-000042.png".
std::string PictureName(const std::string& dir, std::int64_t number, const char* extension);

enum class PictureKind { Png, Svg };

// Draws a covering as a picture of its kind and writes it to the path safely (beside it,
// then renamed over it); returns the reason on failure. The drawing lives with the front
// ends (render/ where Qt is), so that the run's bookkeeping needs no graphics library.
using PictureDrawer = std::function<std::optional<std::string>(
    const std::string& path, const Veld& covering, PictureKind kind)>;

// Writes each covering of a run as picture files.
class PictureFiles {
public:
    struct Problem {
        std::string message;
        bool badInput = false; // a name that exists, not a failing directory
        std::string existing;  // the first picture of an earlier run in the way, if that is it
    };

    PictureFiles(PictureOptions options, const Veld& board, PictureDrawer draw);

    // Before the run: makes the directories, checks that pictures can be written there and
    // that no picture the run will write exists already (unless forced). A resumed run
    // writes the numbers after `reportedBefore` only.
    std::optional<Problem> prepare(std::int64_t reportedBefore);

    // Writes covering `number`. On failure returns false and keeps the reason; nothing more
    // is written after that.
    bool write(std::int64_t number, std::string_view rows);
    const std::optional<std::string>& error() const { return error_; }

private:
    PictureOptions options_;
    Veld board_;
    PictureDrawer draw_;
    std::optional<std::string> error_;
};

// Passes every event of a run on to `inner` and writes each covering's pictures before the
// covering is reported; a picture that cannot be written stops the run at that covering.
class PictureListener : public LongRunListener {
public:
    PictureListener(LongRunListener& inner, PictureFiles& pictures)
        : inner_(inner), pictures_(pictures) {}

    bool solution(std::int64_t number, std::int64_t moveCount, std::string_view rows) override;
    void progress(std::int64_t moves, std::int64_t solutions, double share) override {
        inner_.progress(moves, solutions, share);
    }
    bool wantsCheckpoint() override { return inner_.wantsCheckpoint(); }
    void checkpoint(const RunPosition& position) override { inner_.checkpoint(position); }
    bool interrupted() override { return inner_.interrupted() || pictures_.error().has_value(); }

    // The covering whose picture could not be written, if one could not: where the run
    // ended, as a covering that cannot be logged ends it.
    struct Failed {
        std::int64_t moveCount = 0;
        std::string rows;
    };
    const std::optional<Failed>& failed() const { return failed_; }

private:
    LongRunListener& inner_;
    PictureFiles& pictures_;
    std::optional<Failed> failed_;
};

} // namespace tessal
