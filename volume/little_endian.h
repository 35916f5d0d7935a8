/*
 * Builds unsigned integers from bytes, lowest first, whatever the host's byte order or the
 * pointer's alignment; the caller must supply 2, 4 or 8 readable bytes.
 */
#pragma once

#include <cstdint>

namespace mirelt {

inline std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t le64(const std::uint8_t* p) {
    return le32(p) | (std::uint64_t{le32(p + 4)} << 32);
}

}  // namespace mirelt
