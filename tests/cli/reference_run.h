#pragma once

// A plain recursive restatement of the search, for checking what tessal-cli prints: first
// empty cell in reading order, free pieces in ascending number, their orientations in
// ascending number, the seven hole rules after every placement, every placement counted.
// It shares nothing with the engine but the orientation table, which the catalogue tests
// check on their own. Small boards only: it is written to be obviously right, not fast.

#include <cstdint>
#include <string>
#include <vector>

#include "model/pieces.h"

namespace tessal::testing {

struct ReferenceSolution {
    std::int64_t moves = 0;        // placements made when it was found
    std::vector<std::string> rows; // the covering as transcript rows
};

struct ReferenceResult {
    std::vector<ReferenceSolution> solutions;
    bool stopped = false;
    std::int64_t moves = 0;
    std::vector<std::string> finalRows; // the grid as the run leaves it
    std::int64_t firstRejectedMove = 0; // number of the first placement the hole rules undid
};

class ReferenceRun {
public:
    // `rows`: '.' a square, anything else a wall, all of one width. A limit of 0 means none.
    ReferenceRun(const std::vector<std::string>& rows, const PieceCatalogue& pieces,
                 std::int64_t maxSolutions = 0, std::int64_t maxMoves = 0)
        : pieces_(pieces), maxSolutions_(maxSolutions), maxMoves_(maxMoves) {
        height_ = static_cast<int>(rows.size());
        width_ = rows.empty() ? 0 : static_cast<int>(rows.front().size());
        grid_.assign(1000, -1);
        for (int r = 0; r < height_; ++r)
            for (int c = 0; c < width_; ++c)
                if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '.')
                    grid_[static_cast<std::size_t>(index(r, c))] = 0;
    }

    ReferenceResult run() {
        result_ = {};
        used_.assign(36, false);
        placed_.clear();
        if (search(1)) result_.finalRows = snapshot();
        return result_;
    }

private:
    struct Placement {
        int anchor, piece, orient;
    };

    static int index(int r, int c) { return r * 30 + c + 1; }
    int at(int i) const { return i >= 0 && i < 1000 ? grid_[static_cast<std::size_t>(i)] : -1; }
    bool empty(int i) const { return at(i) == 0; }
    const Orientation& offsets(int piece, int orient) const {
        return pieces_
            .PieceOffsets[static_cast<std::size_t>(piece)][static_cast<std::size_t>(orient)];
    }

    void lay(const Placement& p, int code) {
        for (int d : offsets(p.piece, p.orient))
            grid_[static_cast<std::size_t>(p.anchor + d)] = code;
    }

    // The seven rules, each an empty cell whose other neighbours are all covered.
    bool holeRulesAccept(int a) const {
        auto e = [&](int d) { return empty(a + d); };
        auto c = [&](int d) { return !empty(a + d); };
        if (e(1) && c(2) && c(31)) return false;
        if (e(31) && c(30) && c(32) && c(61) && !(e(1) && e(2) && e(3))) return false;
        if (e(29) && c(28) && c(30) && c(59)) return false;
        if (e(60) && c(30) && c(59) && c(61) && c(90)) return false;
        if (e(2) && c(1) && c(3) && c(32)) return false;
        if (e(30) && c(29) && c(31) && c(60)) return false;
        if (e(59) && c(58) && c(60) && c(89) && !(e(27) && e(28) && e(29))) return false;
        return true;
    }

    std::vector<std::string> snapshot() const {
        static const std::string chars = "0123456789abcdefghijklmnopqrstuvwxy";
        std::vector<std::string> rows;
        for (int r = 0; r < height_; ++r) {
            std::string row;
            for (int c = 0; c < width_; ++c) {
                const int code = at(index(r, c));
                row += code == -1  ? ' '
                       : code == 0 ? '*'
                                   : chars[static_cast<std::size_t>(code - 1)];
            }
            rows.push_back(row);
        }
        return rows;
    }

    // False once the run has stopped; the grid then stays as the stop left it.
    bool search(int from) {
        int a = from;
        while (a < height_ * 30 && !empty(a))
            ++a;
        if (a >= height_ * 30) {
            result_.solutions.push_back({result_.moves, snapshot()});
            if (maxSolutions_ > 0 &&
                static_cast<std::int64_t>(result_.solutions.size()) >= maxSolutions_) {
                // The stop is noticed after the step that lifts the last piece again.
                if (!placed_.empty()) lay(placed_.back(), 0);
                result_.stopped = true;
                result_.finalRows = snapshot();
                return false;
            }
            return true;
        }
        for (int piece = 1; piece <= 35; ++piece) {
            if (used_[static_cast<std::size_t>(piece)]) continue;
            for (int orient = 1;
                 orient <= pieces_.OrientationCount[static_cast<std::size_t>(piece)]; ++orient) {
                bool fits = true;
                for (int d : offsets(piece, orient))
                    fits = fits && empty(a + d);
                if (!fits) continue;
                const Placement p{a, piece, orient};
                lay(p, piece);
                used_[static_cast<std::size_t>(piece)] = true;
                placed_.push_back(p);
                ++result_.moves;
                const bool stands = holeRulesAccept(a);
                if (!stands && result_.firstRejectedMove == 0)
                    result_.firstRejectedMove = result_.moves;
                if (maxMoves_ > 0 && result_.moves == maxMoves_) {
                    if (!stands) lay(p, 0);
                    result_.stopped = true;
                    result_.finalRows = snapshot();
                    return false;
                }
                if (stands && !search(a)) return false;
                placed_.pop_back();
                used_[static_cast<std::size_t>(piece)] = false;
                lay(p, 0);
            }
        }
        return true;
    }

    const PieceCatalogue& pieces_;
    std::int64_t maxSolutions_, maxMoves_;
    int width_ = 0, height_ = 0;
    std::vector<int> grid_;
    std::vector<bool> used_;
    std::vector<Placement> placed_;
    ReferenceResult result_;
};

} // namespace tessal::testing
