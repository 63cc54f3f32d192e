#pragma once

// What a fuzz target asserts: a property that fails aborts, which libFuzzer reports as a
// crash and keeps the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessal::fuzz {

inline void Require(bool holds, const char* property, const std::string& detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n%s\n", property, detail.c_str());
    std::abort();
}

} // namespace tessal::fuzz
