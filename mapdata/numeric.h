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

#include <cstdint>
#include <string_view>

namespace mirelt {

// The numeral's value as a double (infinite when it overflows a double).
double numeral_value(std::string_view text);

// numeral_value rounded to the nearest integer, ties to even; LoadFailure when the
// rounded value is outside the 32-bit signed range.
std::int32_t read_numeral(std::string_view text);

// The field's number: read_numeral, with nearly every field of a map (a plain cluster
// number) read inline.
inline std::int32_t read_number(std::string_view text) {
    if (text.empty() || text.size() > 9) return read_numeral(text);
    std::int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return read_numeral(text);
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace mirelt
