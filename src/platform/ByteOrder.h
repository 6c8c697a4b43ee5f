#pragma once
// Reading and writing 16- and 32-bit fields in a run of bytes, little-endian unless asked
// otherwise: the one codec of the binary formats here (the meta file, its records, byte buffers).
#include <cstddef>
#include <cstdint>

namespace platform {

template <typename U>
U LoadBytes(const void* at, bool littleEndian = true) {
    const auto* p = static_cast<const unsigned char*>(at);
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) {
        const std::size_t shift = littleEndian ? i : sizeof(U) - 1 - i;
        v = static_cast<U>(v | (static_cast<U>(p[i]) << (8 * shift)));
    }
    return v;
}

template <typename U>
void StoreBytes(void* at, U value, bool littleEndian = true) {
    auto* p = static_cast<unsigned char*>(at);
    for (std::size_t i = 0; i < sizeof(U); ++i) {
        const std::size_t shift = littleEndian ? i : sizeof(U) - 1 - i;
        p[i] = static_cast<unsigned char>(value >> (8 * shift));
    }
}

}  // namespace platform
