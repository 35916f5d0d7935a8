/*
 * Turns numbers into display text by working on decimal strings, so that rounding follows the
 * written digits and not the binary value. The rounding formats go through round_decimal, which
 * yields a sign and a plain digit string; grouped or fixed_text then places the commas or the
 * decimal point. Hexadecimal, byte counts and blank-led numbers skip that step. Non-finite
 * floating-point values throw LoadError instead of giving text.
 */
#include "stats/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mapdata/load_failure.h"

namespace mirelt {
namespace {

// The significant digits the platform's formatting sees of a value: it writes the value as
// text first, a double with 15 digits and a single with 7.
constexpr int kDoubleDigits = 15;
constexpr int kSingleDigits = 7;

struct Rounded {
    bool negative = false;
    std::string digits;  // the rounded magnitude times 10^decimals, no leading zeros
};

// |v| with its decimal point moved `shift` places right, rounded to `decimals` places
// from its form in `significant` digits, halves away from zero.
Rounded round_decimal(double v, int significant, int decimals, int shift = 0) {
    // Must come first: infinities and NaN print without an exponent, and the loop below stops only
    // at an 'e'.
    if (!std::isfinite(v)) throw LoadError("number format: not a finite value");
    Rounded out;
    if (v == 0) {
        out.digits = "0";
        return out;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(v));
    std::string mantissa;
    const char* p = buf;
    for (; *p != 'e'; ++p) {
        if (*p != '.') mantissa += *p;
    }
    const int exp10 = std::atoi(p + 1) + shift;
    // The value is mantissa x 10^(exp10 - significant + 1); keep `decimals` places.
    const int scale = exp10 - (significant - 1) + decimals;
    // For the double 0.8125 in three places, scale is -1 - 14 + 3 = -12, so the three digits "812"
    // are kept and the next one, 5, rounds them up to "813".
    std::string kept;
    bool round_up = false;
    if (scale >= 0) {
        // Places beyond the significant digits are filled with zeros.
        kept = mantissa + std::string(static_cast<std::size_t>(scale), '0');
    } else {
        const int keep = significant + scale;
        // With keep at 0 the first digit alone decides: 0.5 in no places becomes 1. Below 0 the
        // value is under a tenth of the last place and ends as zero.
        if (keep >= 0) {
            kept = mantissa.substr(0, static_cast<std::size_t>(keep));
            round_up = mantissa[static_cast<std::size_t>(keep)] >= '5';
        }
    }
    if (round_up) {
        int i = static_cast<int>(kept.size()) - 1;
        // The carry runs through trailing nines, and a 1 is put in front when it passes the first
        // digit: 9.996 in two places goes from "999" to "1000", shown as 10.00.
        for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i) {
            kept[static_cast<std::size_t>(i)] = '0';
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[static_cast<std::size_t>(i)];
        }
    }
    const auto first = kept.find_first_not_of('0');
    out.digits = first == std::string::npos ? "0" : kept.substr(first);
    out.negative = v < 0 && out.digits != "0";
    return out;
}

std::string grouped(const std::string& int_digits) {
    std::string out;
    const std::size_t n = int_digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A comma goes where a multiple of three digits remains: 1234567 gets them before the 2
        // and the 5.
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += int_digits[i];
    }
    return out;
}

// "#0" followed by `decimals` places: at least one integer digit.
std::string fixed_text(const Rounded& r, int decimals) {
    std::string d = r.digits;
    const auto places = static_cast<std::size_t>(decimals);
    // Padding guarantees a digit before the point: "5" in two places becomes "005" and then 0.05.
    if (d.size() < places + 1) d.insert(0, places + 1 - d.size(), '0');
    std::string out = r.negative ? "-" : "";
    out += d.substr(0, d.size() - places);
    if (decimals > 0) {
        out += '.';
        out += d.substr(d.size() - places);
    }
    return out;
}

}  // namespace

std::string format_grouped(double v) {
    const Rounded r = round_decimal(v, kDoubleDigits, 0);
    return (r.negative ? "-" : "") + grouped(r.digits);
}

std::string format_grouped_or_empty(double v) {
    const Rounded r = round_decimal(v, kDoubleDigits, 0);
    if (r.digits == "0") return "";
    return (r.negative ? "-" : "") + grouped(r.digits);
}

// Takes the integer directly, because format_grouped would keep only 15 significant digits of it.
std::string format_byte_count(std::int64_t v) {
    if (v == 0) return "";
    // The magnitude as unsigned, so that the most negative value keeps its digits too.
    const auto magnitude =
        v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
    return (v < 0 ? "-" : "") + grouped(std::to_string(magnitude));
}

std::string format_percent(double v) {
    // Shifting by two places multiplies by 100 in decimal digits, so no binary rounding enters:
    // 0.285 gives 28.50%.
    return fixed_text(round_decimal(v, kDoubleDigits, 2, 2), 2) + "%";
}

std::string format_percent(float v) {
    return fixed_text(round_decimal(v, kSingleDigits, 2, 2), 2) + "%";
}

std::string format_fixed(double v, int decimals) {
    return fixed_text(round_decimal(v, kDoubleDigits, decimals), decimals);
}

std::string format_fixed(float v, int decimals) {
    return fixed_text(round_decimal(v, kSingleDigits, decimals), decimals);
}

std::string format_hex(std::int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(v)));
    return buf;
}

std::string format_hex_count(std::int32_t v) {
    const std::string digits = format_hex(v);
    return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits + "H";
}

std::string format_blank_led(long long v) {
    return (v < 0 ? "" : " ") + std::to_string(v);
}

std::string format_blank_led_single(float v) {
    if (!std::isfinite(v)) throw LoadError("number format: not a finite value");
    if (v == 0) return " 0";  // also for -0
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(v));
    const std::string text = buf;
    return (text[0] == '-' ? "" : " ") + text;
}

std::string right_aligned(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text;
    return std::string(width - text.size(), ' ') + text;
}

std::string fit_right(const std::string& text, std::size_t width) {
    if (text.size() <= width) return right_aligned(text, width);
    // Drops no more than the excess and no more than the leading blanks. For an all-blank text the
    // search gives npos, so the excess applies.
    const std::size_t blanks = std::min(text.find_first_not_of(' '), text.size() - width);
    return text.substr(blanks);
}

}  // namespace mirelt
