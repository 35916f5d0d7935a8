#pragma once

// Little-endian fields in a byte image, as FAT stores them: for patching boot sectors,
// FATs and directory entries in place.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirelt::test {

using Bytes = std::vector<std::uint8_t>;

inline std::uint16_t get16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t get32(const Bytes& b, std::size_t at) {
    return get16(b, at) | (std::uint32_t{get16(b, at + 2)} << 16);
}
inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

}  // namespace mirelt::test
