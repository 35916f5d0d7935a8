#pragma once

// How the map format reads a field as a number: the value of its leading numeral, the way
// the platform's numeric-text reading (Basic's Val) takes it:
// - blanks (spaces, tabs) anywhere in the numeral are skipped: "1 2" is 12, "- 5" is -5;
// - decimal: optional sign, digits, optional decimal part, optional exponent introduced
//   by E or D ("1D3" is 1000); an exponent without digits is ignored ("1e" is 1);
// - "&H" hexadecimal and "&O" octal, without a sign;
// - reading stops at the first character that does not continue the numeral
//   ("12abc" is 12); no numeral at all reads as 0 ("", "abc", "&H", "+.", "--5").
//
// Hexadecimal and octal numerals are magnitudes: "&HFFFF" is 65535, not the -1 that Val
// gives by taking four hex digits as a 16-bit Integer (and eight as a 32-bit Long). Map
// figures and cluster numbers are never negative, so a scanner writing hex means the
// magnitude; "&HFFFFFFFF" is therefore outside the 32-bit range like 4294967295.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mirelt {

// The numeral's value as a double (infinite when it overflows a double).
double numeral_value(std::string_view text);

// numeral_value rounded to the nearest integer, ties to even; LoadError when the
// rounded value is outside the 32-bit signed range.
std::int32_t read_numeral(std::string_view text);

// Eight characters as a word, the first in the lowest byte: each byte that is not a
// decimal digit is nonzero in the result (in its high four bits), each digit zero.
inline std::uint64_t non_digit_bytes(std::uint64_t w) {
    return ((w & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
           (((w & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull);
}

// The value of the eight decimal digits in `w`, the first in the lowest byte.
inline std::uint32_t eight_digits_value(std::uint64_t w) {
    w = (w & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    w = (w & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    return static_cast<std::uint32_t>((w & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
}

// The first `n` (1 to 7) characters of `w` moved to its top, after as many '0' as make
// eight: eight digits of the same value when those characters are digits.
inline std::uint64_t pad_digits(std::uint64_t w, std::size_t n) {
    return (w << (8 * (8 - n))) | (0x3030303030303030ull >> (8 * n));
}

// Whether `text` is one to nine decimal digits and nothing else, and if so its value.
// Cluster numbers are such fields, and a load reads one for every cluster of a map: up
// to eight digits are checked and converted eight at a time.
inline bool plain_digits(std::string_view text, std::int32_t& value) {
    static_assert(std::endian::native == std::endian::little, "the digits are read as words");
    std::size_t n = text.size();
    if (n == 0 || n > 9) return false;
    const char* p = text.data();
    std::uint32_t high = 0;
    if (n == 9) {
        if (*p < '0' || *p > '9') return false;
        high = static_cast<std::uint32_t>(*p - '0') * 100000000u;
        ++p;
        --n;
    }
    std::uint64_t w = 0;
    if (n >= 4) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        w = lo | (std::uint64_t{hi} << (8 * (n - 4)));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    if (n < 8) w = pad_digits(w, n);
    if (non_digit_bytes(w) != 0) return false;
    value = static_cast<std::int32_t>(high + eight_digits_value(w));
    return true;
}

// The field's number: read_numeral, with plain cluster numbers read inline.
inline std::int32_t read_number(std::string_view text) {
    std::int32_t value;
    return plain_digits(text, value) ? value : read_numeral(text);
}

// An entry's size: read the same way into the 64-bit signed range, since FAT32 files
// reach 4 GiB - 1. A numeral of plain digits is read exactly; any other form goes through
// a double, exact up to 2^53.
std::int64_t read_size(std::string_view text);

}  // namespace mirelt
