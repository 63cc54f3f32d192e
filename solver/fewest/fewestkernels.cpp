/*
 * Finds which placements of the free pieces fit, meaning their mask shares no bit with `taken`.
 * Each loop takes the set bits of `freePieces` from the lowest up and scans that piece's range of
 * `masks`, so `starts` needs one entry beyond the highest piece. FitKernels sends a call to the
 * AVX-512 pair or the plain pair; both must give equal counts and the same index order, so change
 * them together.
 */
#include "solver/fewest/fewestkernels.h"

#include <bit>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tessal {

// Where the processor has AVX2 the plain loops do four placements at a time. The program
// picks the version when it starts, so it runs on any x86-64 processor. Under
// ThreadSanitizer the picking would run before the sanitizer is ready, and crash.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TESSAL_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define TESSAL_WIDE_LOOPS
#endif

TESSAL_WIDE_LOOPS int CountFits(const std::uint64_t* masks, const std::uint32_t* starts,
                                std::uint64_t freePieces, std::uint64_t taken, int cap) {
    int n = 0;
    for (std::uint64_t free = freePieces; free != 0; free &= free - 1) {
        const int p = std::countr_zero(free);
        const std::uint32_t stop = starts[p + 1];
        for (std::uint32_t i = starts[p]; i < stop; ++i)
            n += (taken & masks[i]) == 0;
        // Tested only between pieces: with cap 2 and pieces that have 1, 3 and 5 fits, the result
        // is 4 and the third is not scanned.
        if (n >= cap) return n;
    }
    return n;
}

TESSAL_WIDE_LOOPS int CollectFits(const std::uint64_t* masks, const std::uint32_t* starts,
                                  std::uint64_t freePieces, std::uint64_t taken,
                                  std::uint32_t* out) {
    int n = 0;
    for (std::uint64_t free = freePieces; free != 0; free &= free - 1) {
        const int p = std::countr_zero(free);
        const std::uint32_t stop = starts[p + 1];
        for (std::uint32_t i = starts[p]; i < stop; ++i) {
            // Stored before the test, and `n` moves on only for a fit, so the next index
            // overwrites a miss. With 5, 6, 7 and 6 blocked, 7 replaces 6 and `n` ends at 2. A
            // final miss stays at out[n], hence the spare slot.
            out[n] = i;
            n += (taken & masks[i]) == 0;
        }
    }
    return n;
}

#ifdef TESSAL_AVX512
#define TESSAL_AVX512_LOOP __attribute__((target("avx512f,avx512vl,popcnt")))

namespace {
// Lanes of 64 bits in one AVX-512 register.
constexpr std::uint32_t Lanes = 8;
} // namespace

// Must cover every feature named in TESSAL_AVX512_LOOP, or the loops could hit an illegal
// instruction.
bool HaveAvx512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("popcnt");
}

TESSAL_AVX512_LOOP int CountFits512(const std::uint64_t* masks, const std::uint32_t* starts,
                                    std::uint64_t freePieces, std::uint64_t taken, int cap) {
    const __m512i window = _mm512_set1_epi64(static_cast<long long>(taken));
    int n = 0;
    for (std::uint64_t free = freePieces; free != 0; free &= free - 1) {
        const int p = std::countr_zero(free);
        const std::uint32_t stop = starts[p + 1];
        std::uint32_t i = starts[p];
        for (; i + Lanes <= stop; i += Lanes)
            n += __builtin_popcount(_mm512_testn_epi64_mask(_mm512_loadu_si512(masks + i), window));
        if (i < stop) {
            // One to seven masks remain: three give 0b111. The masked load reads nothing past
            // `stop`, and the masked test drops the zeroed lanes, which would otherwise count as
            // fits.
            const auto rest = static_cast<__mmask8>((1u << (stop - i)) - 1);
            n += __builtin_popcount(_mm512_mask_testn_epi64_mask(
                rest, _mm512_maskz_loadu_epi64(rest, masks + i), window));
        }
        if (n >= cap) return n;
    }
    return n;
}

TESSAL_AVX512_LOOP int CollectFits512(const std::uint64_t* masks, const std::uint32_t* starts,
                                      std::uint64_t freePieces, std::uint64_t taken,
                                      std::uint32_t* out) {
    const __m512i window = _mm512_set1_epi64(static_cast<long long>(taken));
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int n = 0;
    for (std::uint64_t free = freePieces; free != 0; free &= free - 1) {
        const int p = std::countr_zero(free);
        const std::uint32_t stop = starts[p + 1];
        for (std::uint32_t i = starts[p]; i < stop; i += Lanes) {
            // `i < stop` keeps this unsigned difference from wrapping.
            const auto rest =
                static_cast<__mmask8>(stop - i >= Lanes ? 0xffu : (1u << (stop - i)) - 1);
            const __mmask8 fit = _mm512_mask_testn_epi64_mask(
                rest, _mm512_maskz_loadu_epi64(rest, masks + i), window);
            const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(i)), steps);
            // Packs the fitting lanes' indexes together in order: from i = 16, fit 0b00100101
            // writes 16, 18, 21 and nothing more.
            _mm256_mask_compressstoreu_epi32(out + n, fit, index);
            n += __builtin_popcount(fit);
        }
    }
    return n;
}
#else
bool HaveAvx512() {
    return false;
}
#endif

} // namespace tessal
