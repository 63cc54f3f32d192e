#pragma once

#include <cstddef>
#include <cstdint>

namespace tessal {

// 64-bit FNV-1a, used to tie a checkpoint to the bytes of its log and to detect a damaged
// checkpoint file. Continue a running hash by passing it back as `hash`.
inline std::uint64_t Fnv1a64(const void* data, std::size_t size,
                             std::uint64_t hash = 0xcbf29ce484222325ULL) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace tessal
