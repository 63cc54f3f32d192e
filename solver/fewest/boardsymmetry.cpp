#include "solver/fewest/boardsymmetry.h"

#include <algorithm>

namespace tessal {

namespace {

struct Mapping {
    const char* name;
    bool squareOnly; // needs a square bounding rectangle
    // Where (i, j) of an h by w rectangle goes.
    void (*map)(int h, int w, int i, int j, int& mi, int& mj);
};

const Mapping Mappings[] = {
    {"top-bottom mirror", false,
     [](int h, int, int i, int j, int& mi, int& mj) { mi = h - 1 - i, mj = j; }},
    {"left-right mirror", false,
     [](int, int w, int i, int j, int& mi, int& mj) { mi = i, mj = w - 1 - j; }},
    {"half turn", false,
     [](int h, int w, int i, int j, int& mi, int& mj) { mi = h - 1 - i, mj = w - 1 - j; }},
    {"quarter turn clockwise", true,
     [](int h, int, int i, int j, int& mi, int& mj) { mi = j, mj = h - 1 - i; }},
    {"quarter turn counter-clockwise", true,
     [](int, int w, int i, int j, int& mi, int& mj) { mi = w - 1 - j, mj = i; }},
    {"mirror in the diagonal from top left", true,
     [](int, int, int i, int j, int& mi, int& mj) { mi = j, mj = i; }},
    {"mirror in the diagonal from bottom left", true,
     [](int h, int w, int i, int j, int& mi, int& mj) { mi = w - 1 - j, mj = h - 1 - i; }},
};

} // namespace

BoardSymmetry::BoardSymmetry(const Veld& board) {
    int top = MaxVeldHeight, bottom = -1, left = MaxVeldWidth, right = -1;
    for (int r = 0; r < board.VeldHeight; ++r)
        for (int c = 0; c < board.VeldWidth; ++c)
            if (board.cellAt(r, c) != Wall) {
                squares_.push_back(CellIndex(r, c));
                top = std::min(top, r), bottom = std::max(bottom, r);
                left = std::min(left, c), right = std::max(right, c);
            }
    if (squares_.empty()) return;
    const int h = bottom - top + 1, w = right - left + 1;
    auto isSquare = [&](int i, int j) {
        return i >= 0 && i < h && j >= 0 && j < w && board.cellAt(top + i, left + j) != Wall;
    };
    for (const Mapping& m : Mappings) {
        if (m.squareOnly && h != w) continue;
        bool symmetric = true;
        for (int i = 0; i < h && symmetric; ++i)
            for (int j = 0; j < w && symmetric; ++j)
                if (isSquare(i, j)) {
                    int mi = 0, mj = 0;
                    m.map(h, w, i, j, mi, mj);
                    symmetric = isSquare(mi, mj);
                }
        if (!symmetric) continue;
        // The square that lands on (i, j) is the one the inverse mapping sends it to; finding
        // it by a search over all squares keeps the table of mappings free of inverses.
        std::vector<std::int32_t> source(squares_.size(), 0);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j)
                if (isSquare(i, j)) {
                    int mi = 0, mj = 0;
                    m.map(h, w, i, j, mi, mj);
                    const std::int32_t to = CellIndex(top + mi, left + mj);
                    const auto at = std::lower_bound(squares_.begin(), squares_.end(), to);
                    source[static_cast<std::size_t>(at - squares_.begin())] =
                        CellIndex(top + i, left + j);
                }
        // On a board one square thick a mirror can leave every square where it is, and two
        // mappings can move the squares alike: such a mapping adds no image.
        if (source == squares_ ||
            std::find(sources_.begin(), sources_.end(), source) != sources_.end())
            continue;
        sources_.push_back(std::move(source));
        names_.push_back(m.name);
    }
}

bool BoardSymmetry::isRepresentative(const Veld& veld) const {
    for (const std::vector<std::int32_t>& source : sources_) {
        for (std::size_t n = 0; n < squares_.size(); ++n) {
            const std::int32_t mine = veld.cell(squares_[n]);
            const std::int32_t theirs = veld.cell(source[n]);
            if (theirs < mine) return false;
            if (theirs > mine) break;
        }
    }
    return true;
}

bool BoardSymmetry::mayLead(const Veld& veld, std::uint64_t freePieces,
                            const FitQuery* fits) const {
    // An empty square will hold one of the free pieces, none of which lies on the board yet,
    // so it reads differently from a covered square: the image is certainly smaller when no
    // free piece that can still lie there would make it larger.
    auto below = [](std::int32_t piece) { return (std::uint64_t{1} << piece) - 1; };
    for (const std::vector<std::int32_t>& source : sources_) {
        for (std::size_t n = 0; n < squares_.size(); ++n) {
            const std::int32_t mine = veld.cell(squares_[n]);
            const std::int32_t theirs = veld.cell(source[n]);
            if (mine == Empty && theirs == Empty) break; // possibly the same piece: open
            if (mine == Empty) {
                // Mine must come out smaller than theirs.
                const std::uint64_t smaller = freePieces & below(theirs);
                if (smaller == 0 || (fits && !fits->fits(squares_[n], smaller))) return false;
                break;
            }
            if (theirs == Empty) {
                // Theirs must come out larger than mine.
                const std::uint64_t larger = freePieces & ~below(mine + 1);
                if (larger == 0 || (fits && !fits->fits(source[n], larger))) return false;
                break;
            }
            if (theirs < mine) return false;
            if (theirs > mine) break;
        }
    }
    return true;
}

Veld BoardSymmetry::image(const Veld& veld, int k) const {
    Veld out = veld;
    const auto& source = sources_[static_cast<std::size_t>(k)];
    for (std::size_t n = 0; n < squares_.size(); ++n)
        out.setCell(squares_[n], veld.cell(source[n]));
    return out;
}

} // namespace tessal
