#pragma once

// Checked 16- and 32-bit signed arithmetic: an overflow or a division by zero
// ends the current load through LoadError, as the map format's integer types demand.
// Byte counts and an entry's size are 64-bit.

#include <cmath>
#include <cstdint>
#include <limits>

#include "mapdata/load_failure.h"

namespace mirelt {

using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

template <typename T>
T narrow_checked(long long v, const char* what) {
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
        throw LoadError(std::string("overflow: ") + what);
    }
    return static_cast<T>(v);
}

inline i16 to_i16(long long v) {
    return narrow_checked<i16>(v, "16-bit");
}
inline i32 to_i32(long long v) {
    return narrow_checked<i32>(v, "32-bit");
}

inline i16 add16(i16 a, i16 b) {
    return to_i16(static_cast<long long>(a) + b);
}
inline i16 mul16(i16 a, i16 b) {
    return to_i16(static_cast<long long>(a) * b);
}
inline i32 add32(i32 a, i32 b) {
    return to_i32(static_cast<long long>(a) + b);
}
inline i32 sub32(i32 a, i32 b) {
    return to_i32(static_cast<long long>(a) - b);
}
inline i32 mul32(i32 a, i32 b) {
    return to_i32(static_cast<long long>(a) * b);
}

// A product of two 32-bit values in 64 bits, where it always fits: a byte count.
inline i64 mul_wide(i32 a, i32 b) {
    return static_cast<i64>(a) * b;
}

// Integer division that truncates toward zero, and the remainder with the dividend's sign.
inline i16 idiv16(i16 a, i16 b) {
    if (b == 0) throw LoadError("division by zero");
    return to_i16(static_cast<long long>(a) / b);
}
inline i32 idiv32(i32 a, i32 b) {
    if (b == 0) throw LoadError("division by zero");
    return to_i32(static_cast<long long>(a) / b);
}
inline i64 idiv64(i64 a, i64 b) {
    if (b == 0) throw LoadError("division by zero");
    if (b == -1 && a == std::numeric_limits<i64>::min()) throw LoadError("overflow: 64-bit");
    return a / b;
}
inline i64 mod64(i64 a, i64 b) {
    if (b == 0) throw LoadError("division by zero");
    return b == -1 ? 0 : a % b;
}
inline i32 mod32(i32 a, i32 b) {
    if (b == 0) throw LoadError("division by zero");
    return static_cast<i32>(static_cast<long long>(a) % b);
}

// Real to integer: nearest, ties to even; a value outside the target range fails.
template <typename T>
T round_checked(double v, const char* what) {
    if (!std::isfinite(v)) throw LoadError(std::string("overflow: ") + what);
    const double r = std::nearbyint(v);  // default rounding mode: ties to even
    // The range is [-2^(n-1), 2^(n-1)): both bounds are exact doubles, where T's largest
    // value need not be (a 64-bit one rounds up to 2^63).
    const double bound = std::ldexp(1.0, std::numeric_limits<T>::digits);
    if (r < -bound || r >= bound) throw LoadError(std::string("overflow: ") + what);
    return static_cast<T>(r);
}
inline i16 round16(double v) {
    return round_checked<i16>(v, "16-bit");
}
inline i32 round32(double v) {
    return round_checked<i32>(v, "32-bit");
}
inline i64 round64(double v) {
    return round_checked<i64>(v, "64-bit");
}

// Real division that fails on a zero divisor, as the platform's "/" does.
template <typename R>
R fdiv(R a, R b) {
    if (b == 0) throw LoadError("division by zero");
    return a / b;
}

}  // namespace mirelt
