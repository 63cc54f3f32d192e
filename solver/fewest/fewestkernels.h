#pragma once

// The fast order's inner loops: counting and listing the placements that fit at a square.
// They are most of the search's work, a plain loop of AND and compare over 64-bit masks, and
// come in the versions the processor may run; the search picks one when it is made.

#include <cstdint>

namespace tessal {

// Bits set, in plain operations: the program is built for every x86-64 processor, where
// std::popcount becomes a library call.
inline int Ones(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// The fitting placements of the free pieces among a list of masks (piece p's from starts[p]
// to starts[p + 1]) when the window holds `taken`; counted piece by piece until they reach
// `cap` (the result may then exceed it).
int CountFits(const std::uint64_t* masks, const std::uint32_t* starts, std::uint64_t freePieces,
              std::uint64_t taken, int cap);
// The same masks' indexes of the placements that fit, in order; returns how many there are.
// Writes one slot past the last.
int CollectFits(const std::uint64_t* masks, const std::uint32_t* starts, std::uint64_t freePieces,
                std::uint64_t taken, std::uint32_t* out);

#if defined(__x86_64__) && defined(__GNUC__)
#define TESSAL_AVX512 1
// Eight placements at a time, the fits of eight a bit mask counted at once: the same results
// as the loops above. Only where HaveAvx512().
int CountFits512(const std::uint64_t* masks, const std::uint32_t* starts, std::uint64_t freePieces,
                 std::uint64_t taken, int cap);
int CollectFits512(const std::uint64_t* masks, const std::uint32_t* starts,
                   std::uint64_t freePieces, std::uint64_t taken, std::uint32_t* out);
#endif

// Whether the processor runs the AVX-512 loops.
bool HaveAvx512();

// The loops one search runs: chosen once, when the search is made.
class FitKernels {
public:
    // `wide`: the AVX-512 loops where the processor has them; off, the loops every x86-64
    // processor runs.
    explicit FitKernels(bool wide) {
#ifdef TESSAL_AVX512
        wide_ = wide && HaveAvx512();
#else
        (void)wide;
#endif
    }

    int count(const std::uint64_t* masks, const std::uint32_t* starts, std::uint64_t freePieces,
              std::uint64_t taken, int cap) const {
#ifdef TESSAL_AVX512
        if (wide_) return CountFits512(masks, starts, freePieces, taken, cap);
#endif
        return CountFits(masks, starts, freePieces, taken, cap);
    }
    int collect(const std::uint64_t* masks, const std::uint32_t* starts, std::uint64_t freePieces,
                std::uint64_t taken, std::uint32_t* out) const {
#ifdef TESSAL_AVX512
        if (wide_) return CollectFits512(masks, starts, freePieces, taken, out);
#endif
        return CollectFits(masks, starts, freePieces, taken, out);
    }

private:
#ifdef TESSAL_AVX512
    bool wide_ = false;
#endif
};

} // namespace tessal
