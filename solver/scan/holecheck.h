#pragma once

#include <array>
#include <cstdint>

namespace tessal {

// The fifteen cells around the anchor of the piece just placed that the hole check reads,
// as offsets from the anchor. Bit i of a pattern is set when cell HoleCheckOffsets[i] is
// empty.
constexpr std::array<int, 15> HoleCheckOffsets = {1,  2,  3,  27, 28, 29, 30, 31,
                                                  32, 58, 59, 60, 61, 89, 90};
constexpr int HolePatternCount = 1 << 15;

// The seven rules applied to one pattern: true when the position may stand.
bool HoleCheckAccepts(std::uint32_t pattern);

// The empty-cell pattern around an anchor. `anchor` points into storage that can be read
// up to 90 cells past it.
inline std::uint32_t HolePattern(const std::int32_t* anchor) {
    std::uint32_t pattern = 0;
    for (std::size_t i = 0; i < HoleCheckOffsets.size(); ++i)
        pattern |= static_cast<std::uint32_t>(anchor[HoleCheckOffsets[i]] == 0) << i;
    return pattern;
}

// All 32,768 answers, one bit each, so the search needs one lookup per placement.
class HoleTable {
public:
    HoleTable();
    bool accepts(std::uint32_t pattern) const {
        return (bits_[pattern >> 6] >> (pattern & 63)) & 1;
    }

private:
    std::array<std::uint64_t, HolePatternCount / 64> bits_{};
};

const HoleTable& TheHoleTable();

} // namespace tessal
