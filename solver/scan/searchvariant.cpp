#include "solver/scan/searchvariant.h"

namespace tessal {

namespace {

bool ProcessorHasWideVariant() {
#if TESSAL_WIDE_SEARCH_VARIANT
#if defined(__clang__)
    // Clang before 16 knows neither the level's name nor all of its features; every
    // processor with these also has the rest of the level (LZCNT, MOVBE, F16C).
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") &&
           __builtin_cpu_supports("popcnt");
#else
    return __builtin_cpu_supports("x86-64-v3") != 0;
#endif
#else
    return false;
#endif
}

} // namespace

bool TakesWideSearchVariant(SearchVariant variant) {
    static const bool processorHasIt = ProcessorHasWideVariant();
    return processorHasIt && variant == SearchVariant::Widest;
}

} // namespace tessal
