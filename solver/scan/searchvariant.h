#pragma once

// The x86-64-v3 copy of the search loop exists only where GCC or clang compile for x86-64;
// everywhere else the loop is compiled once, from the same portable source.
#if defined(__x86_64__) && defined(__GNUC__)
#define TESSAL_WIDE_SEARCH_VARIANT 1
#else
#define TESSAL_WIDE_SEARCH_VARIANT 0
#endif

namespace tessal {

// On x86-64 the search loop is compiled twice: for any x86-64 processor, and for the
// x86-64-v3 instruction set (AVX2, BMI1, BMI2, LZCNT and the rest), which most processors in
// use have and on which it runs faster. A run takes the second when the processor has it.
// Other processors have the portable loop only, whatever is chosen here.
// A solver is made with its choice.
enum class SearchVariant {
    Widest,   // the widest the processor has
    Baseline, // the portable loop: so that tests check it on every machine
};

// Whether a run with this choice takes the x86-64-v3 variant on this processor.
bool TakesWideSearchVariant(SearchVariant variant);

} // namespace tessal
