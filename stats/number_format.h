#pragma once

// The number formats of the statistics displays. Decimal formats see a value as the
// platform's formatting does: written as text first, a double with 15 significant digits
// and a single with 7, then rounded to the wanted places with halves away from zero. So
// 0.8125 in three places is 0.813, the double 2.675 (2.67499999999999982...) in two
// places is 2.68, and so is the single 2.675f (2.6749999523..., seen as 2.675), while the
// double 2.6749999523... gives 2.67. A result that rounds to zero has no minus sign.

#include <cstddef>
#include <cstdint>
#include <string>

namespace mirelt {

// "##,##0": integer with thousands separators, "0" for zero.
std::string format_grouped(double v);
// "##,###": as "##,##0", but zero gives an empty text.
std::string format_grouped_or_empty(double v);
// A byte count in "##,###": every digit of the 64-bit value, grouped; zero gives an
// empty text.
std::string format_byte_count(std::int64_t v);
// "##0.#0%": the value times 100 with two decimals, then "%".
std::string format_percent(double v);
std::string format_percent(float v);
// "#0.0", "#0.00", "#0.000": at least one integer digit and `decimals` places.
std::string format_fixed(double v, int decimals);
std::string format_fixed(float v, int decimals);

// Upper-case hexadecimal without leading zeros; a negative value as its 32-bit two's
// complement (-1 is FFFFFFFF).
std::string format_hex(std::int32_t v);
// A cluster count in the drive boxes: at least four hexadecimal digits and "H" (85 is
// 0055H); a wider value keeps all its digits (130040 is 1FBF8H, -1 is FFFFFFFFH).
std::string format_hex_count(std::int32_t v);

// Decimal with one leading blank when not negative, a minus sign otherwise (" 5", "-5").
std::string format_blank_led(long long v);
// The same for a count held in single precision, written with at most 7 significant
// digits: whole numbers below 10^7 in plain digits, larger ones like " 1.677722E+07".
std::string format_blank_led_single(float v);

// `text` right-aligned in `width` characters; a longer text is kept whole.
std::string right_aligned(const std::string& text, std::size_t width);
// `text` right-aligned in `width` characters; a longer text loses leading blanks down to
// `width`, but nothing else (" 12345" in 5 is "12345", " 123456" stays "123456").
std::string fit_right(const std::string& text, std::size_t width);

}  // namespace mirelt
