#include "solver/fewest/fewestboard.h"

#include <utility>

namespace tessal {

FewestBoard::FewestBoard(std::shared_ptr<const FewestTables> tables, Veld& veld, bool wideLoops)
    : tables_(std::move(tables)), t_(*tables_), veld_(veld), kernels_(wideLoops),
      oneWord_(t_.oneWord), stride_(t_.stride), boardBits_(t_.boardBits) {
    // The grid is left as it is until the first reset: a front end may still show on it
    // what was there before.
    clear();
}

void FewestBoard::reset() {
    for (std::int32_t s : t_.squares)
        veld_.cells[static_cast<std::size_t>(s)] = Empty;
    clear();
}

void FewestBoard::clear() {
    taken_.fill(1);
    emptyRows_.fill(0);
    for (std::int32_t s : t_.squares) {
        taken_[static_cast<std::size_t>(s)] = 0;
        block(s, false);
    }
    occupied_ = oneWord_ ? ~boardBits_ : 0;
    freePieces_ = 0;
    for (int p = 1; p <= PieceCount; ++p)
        freePieces_ |= std::uint64_t{1} << p;
    emptyCount_ = static_cast<int>(t_.squares.size());
    freeCount_ = PieceCount;
    emptySquares_.assign(fewest::WordsFor(t_.squares.size()), 0);
    for (std::size_t s = 0; s < t_.squares.size(); ++s)
        emptySquares_[s / fewest::WordBits] |= std::uint64_t{1} << (s % fewest::WordBits);
    covered_.assign(fewest::GridSpan + 2 * fewest::WindowMargin, 0);
}

} // namespace tessal
