/*
 * Turns the text of a field into a number in two stages. A cursor that hides blanks feeds either
 * the radix reader or the decimal reader, chosen by a leading '&', and both give a double. The
 * integer readers then round that double into their range, except that a size of plain digits
 * skips the double altogether.
 */
#include "mapdata/numeric.h"

#include <charconv>
#include <limits>
#include <string>

#include "mapdata/checked.h"

namespace mirelt {

namespace {

// Walks the text skipping blanks, the way Val ignores them inside a numeral.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) { skip_blanks(); }
    // The cast keeps bytes above 127 positive, so that none of them can be mistaken for the -1
    // that marks the end.
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    void next() {
        ++pos_;
        skip_blanks();
    }

  private:
    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

int digit_value(int c, int radix) {
    int v = -1;
    if (is_digit(c)) {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    // A digit too large for the radix ends the numeral like any other character: '8' gives -1 in
    // octal.
    return v < radix ? v : -1;
}

double radix_value(Cursor& cur, int radix) {
    // Saturates above the 64-bit signed range so that any overlong numeral still fails.
    constexpr std::uint64_t kCap = std::uint64_t{1} << 63;
    std::uint64_t value = 0;
    for (int d = digit_value(cur.peek(), radix); d >= 0; d = digit_value(cur.peek(), radix)) {
        const auto r = static_cast<std::uint64_t>(radix);
        const auto digit = static_cast<std::uint64_t>(d);
        // Dividing the cap tests for overflow before the multiplication could wrap; once at the
        // cap, the value stays there.
        value = value > (kCap - digit) / r ? kCap : value * r + digit;
        cur.next();
    }
    return static_cast<double>(value);
}

double decimal_value(Cursor& cur) {
    // Holds the numeral respelled for std::from_chars, without blanks, a sign or leading integer
    // zeros.
    std::string num;
    bool negative = false;
    if (cur.peek() == '+' || cur.peek() == '-') {
        negative = cur.peek() == '-';
        cur.next();
    }
    // Decimal order of the leading significant digit, to tell overflow from underflow.
    long long order = 0;
    bool significant = false;
    int mantissa_digits = 0;
    for (; is_digit(cur.peek()); cur.next()) {
        ++mantissa_digits;
        if (cur.peek() != '0') significant = true;
        if (significant) {
            num.push_back(static_cast<char>(cur.peek()));
            ++order;
        }
    }
    if (cur.peek() == '.') {
        cur.next();
        if (num.empty()) num.push_back('0');
        num.push_back('.');
        for (; is_digit(cur.peek()); cur.next()) {
            ++mantissa_digits;
            if (cur.peek() != '0') significant = true;
            // Zeros between the point and the first significant digit lower the order: "0.05" ends
            // with -1, "123.4" with 3.
            if (!significant) --order;
            num.push_back(static_cast<char>(cur.peek()));
        }
    }
    // A zero mantissa returns before any exponent is read, so "0e999" is 0 and "-0" has no
    // negative sign.
    if (mantissa_digits == 0 || !significant) return 0.0;

    const int e = cur.peek();
    if (e == 'e' || e == 'E' || e == 'd' || e == 'D') {
        cur.next();
        bool exp_negative = false;
        if (cur.peek() == '+' || cur.peek() == '-') {
            exp_negative = cur.peek() == '-';
            cur.next();
        }
        long long exponent = 0;
        bool exp_digits = false;
        for (; is_digit(cur.peek()); cur.next()) {
            exp_digits = true;
            // Further exponent digits are consumed but not added, which keeps the exponent below
            // 1000000 and its arithmetic from overflowing.
            if (exponent < 100000) exponent = exponent * 10 + (cur.peek() - '0');
        }
        if (exp_digits) {
            if (exp_negative) exponent = -exponent;
            order += exponent;
            // A D exponent is written as 'e' too, since std::from_chars does not know D.
            num += 'e';
            num += std::to_string(exponent);
        }
    }

    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // std::from_chars reports overflow and underflow alike and leaves the value untouched, so
        // the order decides: "1e400" has order 401 and becomes infinite, "1e-400" has -399 and
        // becomes 0.
        value = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace

double numeral_value(std::string_view text) {
    Cursor cur(text);
    // Only a leading '&' selects a radix; in "-&H5" the sign leads to the decimal reader, which
    // finds no digit and gives 0.
    if (cur.peek() == '&') {
        cur.next();
        const int kind = cur.peek();
        if (kind == 'h' || kind == 'H') {
            cur.next();
            return radix_value(cur, 16);
        }
        if (kind == 'o' || kind == 'O') {
            cur.next();
            return radix_value(cur, 8);
        }
        return 0.0;
    }
    return decimal_value(cur);
}

std::int32_t read_numeral(std::string_view text) {
    return round32(numeral_value(text));
}

std::int64_t read_size(std::string_view text) {
    // Plain digits avoid the rounding of a double: "9007199254740993" is kept exactly, where a
    // double would give 9007199254740992.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        (void)ptr;
        if (ec == std::errc::result_out_of_range) throw LoadError("overflow: 64-bit");
        return value;
    }
    return round64(numeral_value(text));
}

}  // namespace mirelt
