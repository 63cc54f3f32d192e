#pragma once

namespace tessal {

// The search loop is compiled twice: for any x86-64 processor, and for the x86-64-v3
// instruction set (AVX2, BMI1, BMI2, LZCNT and the rest), which most processors in use
// have and on which it runs faster. A run takes the second when the processor has it.
enum class SearchVariant {
    Widest,    // the widest the processor has
    Baseline,  // any x86-64 processor's: so that tests check it on every machine
};

// Applies to runs that start afterwards, in any thread.
void SetSearchVariant(SearchVariant variant);
// Whether runs that start now take the x86-64-v3 variant.
bool WideSearchVariantInUse();

}  // namespace tessal
