/*
 * Checks the readers that turn map text into numbers: read_number into 32 bits, read_size into 64,
 * plain_digits for short digit runs, and numeral_value into a double. Tables pair a text with its
 * expected value, and separate fixtures hold the texts that must throw LoadError. Together they
 * fix the grammar: blanks are dropped, reading stops at the first character that cannot continue
 * the numeral, and text with no numeral gives zero.
 */
#include "mapdata/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mapdata/load_failure.h"

namespace mirelt {
namespace {

struct NumberCase {
    std::string text;
    std::int32_t value;
};

class Numbers : public testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, ReadsTheLeadingNumeral) {
    EXPECT_EQ(read_number(GetParam().text), GetParam().value) << GetParam().text;
}

// The lowest value is written as -2147483647 - 1 because 2147483648 alone does not fit a 32-bit
// int, and C++ applies the minus only afterwards.
INSTANTIATE_TEST_SUITE_P(Plain, Numbers,
                         testing::Values(NumberCase{"0", 0}, NumberCase{"512", 512},
                                         NumberCase{"  42", 42}, NumberCase{"007", 7},
                                         NumberCase{"-17", -17}, NumberCase{"+17", 17},
                                         NumberCase{"12abc", 12}, NumberCase{"12.abc", 12},
                                         NumberCase{"2147483647", 2147483647},
                                         NumberCase{"-2147483648", -2147483647 - 1}));

// Zero is an answer here, not a failure. A sign or point needs a digit to start a numeral, and an
// exponent needs digits before it, so "e5" gives 0. The last two do hold a numeral, which ends at
// ':' or '/'.
INSTANTIATE_TEST_SUITE_P(NoNumeral, Numbers,
                         testing::Values(NumberCase{"", 0}, NumberCase{"abc", 0},
                                         NumberCase{"-", 0}, NumberCase{"+.", 0},
                                         NumberCase{".", 0}, NumberCase{"--5", 0},
                                         NumberCase{"+-5", 0}, NumberCase{".e5", 0},
                                         NumberCase{"e5", 0}, NumberCase{"1:\\a", 1},
                                         NumberCase{"0/D:\\", 0}));

// Blanks and tabs vanish even between digits or inside a prefix, so "1 . 5 e 1" is read as 1.5e1,
// which is 15.
INSTANTIATE_TEST_SUITE_P(BlanksInside, Numbers,
                         testing::Values(NumberCase{"1 2 3", 123}, NumberCase{"- 5", -5},
                                         NumberCase{"+ 5", 5}, NumberCase{"1\t0", 10},
                                         NumberCase{"1 . 5 e 1", 15}, NumberCase{"& H F F", 255}));

// An exponent letter with no digits after it is dropped and the mantissa kept, so "1e+" is 1.
// "25e-1" is 2.5, a tie that goes to the even 2. A zero mantissa stays 0 however large the
// exponent, where multiplying by an infinite power would give NaN.
INSTANTIATE_TEST_SUITE_P(
    DecimalsAndExponents, Numbers,
    testing::Values(NumberCase{"1e3", 1000}, NumberCase{"1E3", 1000}, NumberCase{"1d3", 1000},
                    NumberCase{"1D+3", 1000}, NumberCase{"25e-1", 2}, NumberCase{"1e", 1},
                    NumberCase{"1e+", 1}, NumberCase{"1e-", 1}, NumberCase{"7ex", 7},
                    NumberCase{".5e1", 5}, NumberCase{"5.", 5}, NumberCase{"1e-400", 0},
                    NumberCase{"0.0000e999999999999", 0}, NumberCase{"2.1474836474e9", 2147483647},
                    NumberCase{"000000000000000000000000000123", 123}));

// Conversion to an integer rounds to nearest with ties to even, as the platform's does.
INSTANTIATE_TEST_SUITE_P(Rounding, Numbers,
                         testing::Values(NumberCase{"0.5", 0}, NumberCase{"1.5", 2},
                                         NumberCase{"2.5", 2}, NumberCase{"3.5", 4},
                                         NumberCase{"-0.5", 0}, NumberCase{"-1.5", -2},
                                         NumberCase{"-2.5", -2}, NumberCase{"2.4999", 2},
                                         NumberCase{"2.5001", 3},
                                         NumberCase{"2147483647.4", 2147483647},
                                         NumberCase{"-2147483648.5", -2147483647 - 1}));

// Hexadecimal and octal numerals are magnitudes (see numeric.h): &HFFFF is 65535.
INSTANTIATE_TEST_SUITE_P(
    HexAndOctal, Numbers,
    testing::Values(NumberCase{"&HFF", 255}, NumberCase{"&hff", 255}, NumberCase{"&HFFFF", 65535},
                    NumberCase{"&H7FFFFFFF", 2147483647}, NumberCase{"&H0000000010", 16},
                    NumberCase{"&O17", 15}, NumberCase{"&o777", 511}, NumberCase{"&O18", 1},
                    NumberCase{"&H", 0}, NumberCase{"&O", 0}, NumberCase{"&HG", 0},
                    NumberCase{"&17", 0}, NumberCase{"&", 0}, NumberCase{"-&H10", 0},
                    NumberCase{"&H1F.5", 31}));

class OutOfRange : public testing::TestWithParam<std::string> {};

TEST_P(OutOfRange, Fails) {
    EXPECT_THROW(read_number(GetParam()), LoadError) << GetParam();
}

// The limit applies after rounding: 2147483647.5 is a tie that goes to the even 2147483648 and
// fails, whereas -2147483648.5 in the Rounding table goes to the even -2147483648 and fits.
// &H80000000 and &O20000000000 are both 2^31 as magnitudes, so they fail instead of turning
// negative.
INSTANTIATE_TEST_SUITE_P(Numbers, OutOfRange,
                         testing::Values("2147483648", "-2147483649", "2147483647.5",
                                         "-2147483648.6", "1e10", "-1e10", "1e400", "-1e400",
                                         "99999999999999999999999999", "&H80000000", "&HFFFFFFFF",
                                         "&HFFFFFFFFFFFFFFFFFFFFFFFF", "&O20000000000",
                                         "1e99999999999999999999"));

// The word-at-a-time reading of plain digits: every length up to past nine digits,
// and each position holding a neighbour of the digits ('/', ':') or another byte.
TEST(PlainDigits, AreExactlyOneToNineDigits) {
    const std::string digits = "9876543210";
    // Lengths 0 and 10 must be refused; nine digits reach at most 999999999, so an accepted text
    // cannot overflow 32 bits.
    for (std::size_t n = 0; n <= digits.size(); ++n) {
        const std::string text = digits.substr(0, n);
        std::int32_t value = -1;
        const bool plain = n >= 1 && n <= 9;
        ASSERT_EQ(plain_digits(text, value), plain) << text;
        if (plain) {
            EXPECT_EQ(value, std::stoi(text)) << text;
            EXPECT_EQ(read_number(text), value);
        }
        for (std::size_t at = 0; at < n; ++at) {
            // The zero byte does not shorten a std::string, so it must be refused as a character,
            // not taken as the end of the text.
            for (const char other : {'/', ':', ' ', 'a', '\x80', '\xFF', '\0'}) {
                std::string bad = text;
                bad[at] = other;
                EXPECT_FALSE(plain_digits(bad, value)) << n << " " << at << " " << int(other);
            }
        }
    }
    std::int32_t value = 0;
    EXPECT_TRUE(plain_digits("000000000", value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(plain_digits("999999999", value));
    EXPECT_EQ(value, 999999999);
}

// An entry's size is the one 64-bit number: every 32-bit numeral reads the same, and
// FAT32's sizes past 2^31 read exactly.
struct SizeCase {
    std::string text;
    std::int64_t value;
};

class Sizes : public testing::TestWithParam<SizeCase> {};

TEST_P(Sizes, ReadsTheLeadingNumeralInSixtyFourBits) {
    EXPECT_EQ(read_size(GetParam().text), GetParam().value) << GetParam().text;
}

// 3LL << 30 is 3221225472, too large for read_number. The 64-bit limits must be exact to the last
// digit; a double, with 53 bits of precision, would round 9223372036854775807 up to 2^63.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Sizes,
    testing::Values(SizeCase{"0", 0}, SizeCase{"", 0}, SizeCase{"abc", 0}, SizeCase{"1200", 1200},
                    SizeCase{"-17", -17}, SizeCase{"12abc", 12}, SizeCase{"2.5", 2},
                    SizeCase{"1 2", 12}, SizeCase{"&HFF", 255}, SizeCase{"2147483647", 2147483647},
                    SizeCase{"2147483648", 2147483648LL}, SizeCase{"3221225472", 3LL << 30},
                    SizeCase{"4294967295", 4294967295LL}, SizeCase{"&HFFFFFFFF", 4294967295LL},
                    SizeCase{"1e10", 10000000000LL},
                    SizeCase{"0000000000000000000000004294967295", 4294967295LL},
                    SizeCase{"9223372036854775807", 9223372036854775807LL},
                    SizeCase{"-9223372036854775808", -9223372036854775807LL - 1}));

class SizeOutOfRange : public testing::TestWithParam<std::string> {};

TEST_P(SizeOutOfRange, Fails) {
    EXPECT_THROW(read_size(GetParam()), LoadError) << GetParam();
}

// The signed 64-bit range ends just below 2^63, about 9.22e18, so 9.3e18 is a little past it.
// &H8000000000000000 is 2^63 itself, again a magnitude and not a negative number.
INSTANTIATE_TEST_SUITE_P(Numbers, SizeOutOfRange,
                         testing::Values("9223372036854775808", "99999999999999999999", "9.3e18",
                                         "-9.3e18", "1e400", "&H8000000000000000",
                                         "&HFFFFFFFFFFFFFFFFFFFF"));

// The double comes back neither rounded nor range-checked, so a numeral that is too large gives
// infinity here, while read_number and read_size throw for 1e400.
TEST(NumeralValue, KeepsFractionsForTheCallerToRound) {
    EXPECT_DOUBLE_EQ(numeral_value("1.25"), 1.25);
    EXPECT_DOUBLE_EQ(numeral_value("-3.5e-1"), -0.35);
    EXPECT_TRUE(std::isinf(numeral_value("1e999")));
}

}  // namespace
}  // namespace mirelt
