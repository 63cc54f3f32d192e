/*
 * Counts the coverings of a board by exact cover on one array of linked nodes. The constructor
 * builds the columns and appends a row for each placement that fits; run() then resets the
 * counters and limits and calls search(), which recurses one placement at a time. Links are
 * indices into nodes_, so they survive its growth. Each cover() is undone in reverse order, even
 * when a run stops early, so the matrix is whole again and run() can be repeated.
 */
#include "bench/dlx.h"

#include <time.h>

#include <algorithm>
#include <climits>

namespace tessal::bench {

Dlx::Dlx(const Veld& board, const PieceCatalogue& pieces) {
    // Columns: 0 the root, then the squares in reading order, then the 35 pieces.
    std::vector<int> columnOf(VeldCells, 0);
    int squares = 0;
    // Cells that get no column keep 0, the root's number, which the placement loop below reads as
    // "not a square". Real squares therefore count from 1.
    for (int index = 0; index < VeldCells; ++index)
        if (board.cell(index) != Wall && ColumnOf(index) >= 0)
            columnOf[static_cast<std::size_t>(index)] = ++squares;
    primaryEnd_ = squares + 1;
    const int columns = squares + PieceCount + 1;
    nodes_.resize(static_cast<std::size_t>(columns));
    size_.assign(static_cast<std::size_t>(columns), 0);
    for (int c = 0; c < columns; ++c) {
        Node& n = nodes_[static_cast<std::size_t>(c)];
        n.up = n.down = n.column = c;
        n.left = c - 1;
        n.right = c + 1;
    }
    // Only primary columns are in the root's list; secondary ones point at themselves.
    nodes_[0].left = squares;
    // Closes the ring of primary columns. With no squares the root links to itself, and search()
    // counts one empty covering.
    nodes_[static_cast<std::size_t>(squares)].right = 0;
    for (int c = primaryEnd_; c < columns; ++c)
        nodes_[static_cast<std::size_t>(c)].left = nodes_[static_cast<std::size_t>(c)].right = c;

    // Adds a row at the bottom of its columns, so rows are tried in the order they are built. Left
    // and right form a ring: for 7 nodes from id 100, node 100 has 106 on its left and 106 has 100
    // on its right.
    auto append = [&](const std::vector<int>& cols) {
        const int first = static_cast<int>(nodes_.size());
        for (std::size_t k = 0; k < cols.size(); ++k) {
            const int c = cols[k];
            const int id = static_cast<int>(nodes_.size());
            Node n{};
            n.column = c;
            n.left = k == 0 ? first + static_cast<int>(cols.size()) - 1 : id - 1;
            n.right = k + 1 == cols.size() ? first : id + 1;
            n.down = c;
            n.up = nodes_[static_cast<std::size_t>(c)].up;
            nodes_.push_back(n);
            nodes_[static_cast<std::size_t>(n.up)].down = id;
            nodes_[static_cast<std::size_t>(c)].up = id;
            ++size_[static_cast<std::size_t>(c)];
        }
        ++rowCount_;
    };
    for (int p = 1; p <= PieceCount; ++p) {
        for (int k = 1; k <= FullOrientationCount(pieces, p); ++k) {
            const Orientation& o = FullOrientation(pieces, p, k);
            for (int anchor = 0; anchor < VeldCells; ++anchor) {
                std::vector<int> cols;
                for (std::int32_t d : o) {
                    const int at = anchor + d;
                    if (at < 0 || at >= VeldCells || columnOf[static_cast<std::size_t>(at)] == 0)
                        break;
                    cols.push_back(columnOf[static_cast<std::size_t>(at)]);
                }
                // A placement that left the board or met a cell without a column broke off early
                // and is short of cells.
                if (cols.size() != PieceCells) continue;
                // Piece columns follow the squares: with 48 squares, piece 1 has column 49, which
                // is primaryEnd_.
                cols.push_back(squares + p);
                append(cols);
            }
        }
    }
}

// Unlinks the column's header, then takes each of its rows out of the other columns. The removed
// nodes keep their own links, which is what lets uncover() put them back. A secondary header
// points at itself, so unlinking it changes nothing.
void Dlx::cover(int c) {
    Node* n = nodes_.data();
    n[n[c].right].left = n[c].left;
    n[n[c].left].right = n[c].right;
    for (int i = n[c].down; i != c; i = n[i].down)
        for (int j = n[i].right; j != i; j = n[j].right) {
            n[n[j].down].up = n[j].up;
            n[n[j].up].down = n[j].down;
            --size_[static_cast<std::size_t>(n[j].column)];
        }
}

// Walks up and left where cover() went down and right. Calls must undo the covers last first, or
// the links are restored to the wrong neighbours.
void Dlx::uncover(int c) {
    Node* n = nodes_.data();
    for (int i = n[c].up; i != c; i = n[i].up)
        for (int j = n[i].left; j != i; j = n[j].left) {
            ++size_[static_cast<std::size_t>(n[j].column)];
            n[n[j].down].up = j;
            n[n[j].up].down = j;
        }
    n[n[c].right].left = c;
    n[n[c].left].right = c;
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// True when the run is to stop.
bool Dlx::search() {
    Node* n = nodes_.data();
    // No primary column is left, so every square is covered; unused pieces do not matter.
    if (n[0].right == 0) {
        ++result_.solutions;
        if (result_.firstSeconds < 0) {
            result_.firstSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            result_.firstCpuSeconds = ThreadCpuSeconds() - startCpu_;
        }
        return maxSolutions_ > 0 && result_.solutions >= maxSolutions_;
    }
    int best = INT_MAX, c = 0;
    for (int j = n[0].right; j != 0; j = n[j].right)
        if (size_[static_cast<std::size_t>(j)] < best)
            best = size_[static_cast<std::size_t>(j)], c = j;
    // Some square can no longer be filled. Nothing is covered yet at this level, so there is
    // nothing to undo.
    if (best == 0) return false;
    cover(c);
    bool stop = false;
    for (int r = n[c].down; r != c && !stop; r = n[r].down) {
        ++result_.moves;
        // The clocks are read only at moves 4096, 8192 and so on, to keep their cost down, so a
        // shorter run never notices its deadline. The row is counted but not yet placed, and only
        // column c needs uncovering.
        if ((result_.moves & 4095) == 0 &&
            (std::chrono::steady_clock::now() >= deadline_ ||
             (cpuBudget_ > 0 && ThreadCpuSeconds() - startCpu_ >= cpuBudget_))) {
            stop = true;
            break;
        }
        for (int j = n[r].right; j != r; j = n[j].right)
            cover(n[j].column);
        stop = search();
        for (int j = n[r].left; j != r; j = n[j].left)
            uncover(n[j].column);
    }
    uncover(c);
    return stop;
}

Dlx::Result Dlx::run(std::int64_t maxSolutions, std::chrono::steady_clock::time_point deadline,
                     double cpuSeconds) {
    result_ = Result{};
    cpuBudget_ = cpuSeconds;
    maxSolutions_ = maxSolutions;
    start_ = std::chrono::steady_clock::now();
    startCpu_ = ThreadCpuSeconds();
    deadline_ = deadline;
    result_.stopped = search();
    return result_;
}

} // namespace tessal::bench
