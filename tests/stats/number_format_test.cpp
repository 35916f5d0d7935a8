/*
 * Checks the exact text that the number formatters and the alignment helpers give, with most
 * weight on rounding edges, signs, zero and the ends of the integer ranges. The fixed, grouped and
 * percent forms run as parameterized suites, where a struct pairs an input with its expected text
 * and PrintTo names the case in a failure; the other tests loop over local tables or compare
 * directly. The argument's type matters throughout: a float widened into a double member is
 * rounded on 15 significant digits, while one passed as a float is rounded on 7. The tests share
 * no state and may run in any order.
 */
#include "stats/number_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "mapdata/load_failure.h"

namespace mirelt {
namespace {

struct FixedCase {
    // A float given here widens exactly, keeping its own error, so 2.675f and 2.675 are two
    // different cases.
    double value;
    int decimals;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; without it a failure would show the raw bytes of the case.
void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << c.value << " in " << c.decimals << " places";
}

class FixedFormat : public testing::TestWithParam<FixedCase> {};

// The value is first brought to 15 significant digits, then rounded to the wanted places. 1.005 is
// stored as 1.00499999999999989..., becomes 1.00500000000000 and gives "1.01".
TEST_P(FixedFormat, RoundsHalvesAwayFromZeroOnFifteenDigits) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(format_fixed(c.value, c.decimals), c.expected)
        << "value " << c.value << " with " << c.decimals << " places";
}

// 0.00049 guards against rounding place by place: by way of 0.0005 it would end as "0.001".
// -0.0004 shows that the sign goes when no digit but zero is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedFormat,
    testing::Values(
        // Exact binary halves round up.
        FixedCase{0.8125, 3, "0.813"}, FixedCase{0.8125f, 3, "0.813"}, FixedCase{0.125, 2, "0.13"},
        FixedCase{-0.125, 2, "-0.13"}, FixedCase{0.25, 1, "0.3"}, FixedCase{0.0625, 3, "0.063"},
        // A double just below a decimal half is a half at 15 significant digits.
        FixedCase{2.675, 2, "2.68"}, FixedCase{1.005, 2, "1.01"}, FixedCase{99.995, 2, "100.00"},
        // A double holding a single's value is no longer a half: 2.675f is 2.67499995...
        FixedCase{2.675f, 2, "2.67"}, FixedCase{0.0125f, 3, "0.013"},
        FixedCase{1.0f / 3.0f, 3, "0.333"}, FixedCase{0.1f, 3, "0.100"},
        // Carries, zeros and the leading integer digit.
        FixedCase{9.9996, 3, "10.000"}, FixedCase{0.0, 3, "0.000"}, FixedCase{0.0005, 3, "0.001"},
        FixedCase{0.00049, 3, "0.000"}, FixedCase{-0.0004, 3, "0.000"}, FixedCase{0.9, 1, "0.9"},
        FixedCase{123.456, 2, "123.46"}, FixedCase{2.0, 2, "2.00"}, FixedCase{1e-20, 2, "0.00"},
        FixedCase{1234567.0, 1, "1234567.0"}));

struct GroupedCase {
    double value;
    const char* with_zero;   // "##,##0"
    const char* zero_empty;  // "##,###"
};

void PrintTo(const GroupedCase& c, std::ostream* os) {
    *os << c.value;
}

class GroupedFormat : public testing::TestWithParam<GroupedCase> {};

// Whether the second form is empty depends on the rounded value: 0.4 and -0.4 become 0 and give
// "", 0.5 becomes 1 and gives "1". In the first form -0.4 likewise loses its sign.
TEST_P(GroupedFormat, SeparatesThousands) {
    const GroupedCase& c = GetParam();
    EXPECT_EQ(format_grouped(c.value), c.with_zero) << c.value;
    EXPECT_EQ(format_grouped_or_empty(c.value), c.zero_empty) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupedFormat,
    testing::Values(GroupedCase{0, "0", ""}, GroupedCase{0.4, "0", ""}, GroupedCase{0.5, "1", "1"},
                    GroupedCase{-0.4, "0", ""}, GroupedCase{7, "7", "7"},
                    GroupedCase{999, "999", "999"}, GroupedCase{1000, "1,000", "1,000"},
                    GroupedCase{4011, "4,011", "4,011"}, GroupedCase{12345.5, "12,346", "12,346"},
                    GroupedCase{-1234567, "-1,234,567", "-1,234,567"},
                    GroupedCase{16773120, "16,773,120", "16,773,120"},
                    GroupedCase{2147483647, "2,147,483,647", "2,147,483,647"},
                    // Beyond 15 significant digits the platform sees zeros.
                    GroupedCase{123456789012345678.0, "123,456,789,012,346,000",
                                "123,456,789,012,346,000"}));

// Byte counts are 64-bit integers and keep every digit, past 15 significant ones too.
TEST(ByteCountFormat, EveryDigitGroupedAndZeroEmpty) {
    // A detour through double would break the long cases: 123456789012345678 would come out ending
    // in 346,000, as format_grouped shows it. The LL suffixes make the products 64-bit, and both
    // fit. The minimum has no positive counterpart in 64 bits, so its digits can't be had by
    // simply negating it.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, ""},
        {7, "7"},
        {1000, "1,000"},
        {348160, "348,160"},
        {2147483647, "2,147,483,647"},
        {2147483648LL, "2,147,483,648"},
        {4294967296LL, "4,294,967,296"},
        {34292629504LL, "34,292,629,504"},
        {123456789012345678LL, "123,456,789,012,345,678"},
        {2147483647LL * 2147483647LL, "4,611,686,014,132,420,609"},
        {-2147483648LL * 2147483647LL, "-4,611,686,016,279,904,256"},
        {-5, "-5"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& [v, expected] : cases) EXPECT_EQ(format_byte_count(v), expected) << v;
}

struct PercentCase {
    // A fraction, not a percentage: 1 stands for 100%.
    double value;
    const char* expected;
};

void PrintTo(const PercentCase& c, std::ostream* os) {
    *os << c.value;
}

class PercentFormat : public testing::TestWithParam<PercentCase> {};

TEST_P(PercentFormat, ShowsHundredfoldWithTwoPlaces) {
    EXPECT_EQ(format_percent(GetParam().value), GetParam().expected) << GetParam().value;
}

// The last case shows that the percent form doesn't group thousands, and 0.99999 that a value
// below 1 can round up to a full 100.00%.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentFormat,
    testing::Values(PercentCase{0, "0.00%"}, PercentCase{1, "100.00%"}, PercentCase{0.5, "50.00%"},
                    // 1 - 85/4096 in single precision is exactly 0.979248046875.
                    PercentCase{1.0f - 85.0f / 4096.0f, "97.92%"},
                    // Shifting by 100 is exact in decimal: 0.123455 shows as a half.
                    PercentCase{0.123455, "12.35%"},
                    // A double holding the single 0.00125f, 0.00124999997...: below the half.
                    PercentCase{0.00125f, "0.12%"}, PercentCase{0.00125, "0.13%"},
                    PercentCase{0.99999, "100.00%"}, PercentCase{-0.25, "-25.00%"},
                    PercentCase{12.3456, "1234.56%"}));

// A single is seen in its 7 significant digits, so a value stored just below a decimal
// half rounds as the half it stands for, unlike the same value held as a double.
TEST(SingleFormat, RoundsOnSevenSignificantDigits) {
    struct Case {
        // This must stay a float, since it selects the overloads that round on 7 digits; as a
        // double, 2.675f would give "2.67".
        float value;
        int decimals;
        const char* fixed;
        const char* percent;
    };
    // The cut to 7 digits comes before the shift by 100: 12345.678f is seen as 12345.68, so its
    // percentage is 1234568.00. For -0.0004f the fixed text has only zeros left and drops the
    // sign, while the percentage keeps a digit and so its minus.
    const Case cases[] = {
        {2.675f, 2, "2.68", "267.50%"},
        {13.125f, 2, "13.13", "1312.50%"},
        {0.225f, 2, "0.23", "22.50%"},
        {0.0045f, 3, "0.005", "0.45%"},
        {0.86875f, 3, "0.869", "86.88%"},  // seen as 0.86875: the percent's half too
        {0.00125f, 3, "0.001", "0.13%"},
        {0.8125f, 3, "0.813", "81.25%"},
        {1.0f / 3.0f, 3, "0.333", "33.33%"},
        {2.0f / 3.0f, 2, "0.67", "66.67%"},
        {0.0f, 3, "0.000", "0.00%"},
        {-0.0004f, 3, "0.000", "-0.04%"},
        {-0.225f, 2, "-0.23", "-22.50%"},
        {1.0f, 2, "1.00", "100.00%"},
        // 7 digits hide the tail: 0.99999994f is seen as 1.
        {0.99999994f, 3, "1.000", "100.00%"},
        {12345.678f, 1, "12345.7", "1234568.00%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_fixed(c.value, c.decimals), c.fixed) << c.value;
        EXPECT_EQ(format_percent(c.value), c.percent) << c.value;
    }
}

TEST(HexFormat, UpperCaseWithoutLeadingZerosAndTwosComplement) {
    // Negative values show their 32-bit pattern: -4096 is 2^32 - 4096, FFFFF000.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},
        {512, "200"},
        {4096, "1000"},
        {0xABCDEF, "ABCDEF"},
        {-1, "FFFFFFFF"},
        {-4096, "FFFFF000"},
        {std::numeric_limits<std::int32_t>::min(), "80000000"},
        {std::numeric_limits<std::int32_t>::max(), "7FFFFFFF"},
    };
    for (const auto& [v, expected] : cases) EXPECT_EQ(format_hex(v), expected) << v;
}

// Four digits are a minimum and not a limit: 85 is 55 in hex and is padded to 0055H, while 0x10000
// keeps its five digits.
TEST(HexFormat, ClusterCountsAreAtLeastFourDigitsAndH) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0000H"},
        {85, "0055H"},
        {4011, "0FABH"},
        {4096, "1000H"},
        {0xFFFF, "FFFFH"},
        {0x10000, "10000H"},
        {0x12345, "12345H"},
        {130040, "1FBF8H"},
        {523255, "7FBF7H"},
        {0x7FFFFFFF, "7FFFFFFFH"},
        // A negative count shows all eight digits of its 32-bit form.
        {-1, "FFFFFFFFH"},
        {-85, "FFFFFFABH"},
    };
    for (const auto& [v, expected] : cases) EXPECT_EQ(format_hex_count(v), expected) << v;
}

// The blank stands where a minus would, so 6 and -5 come out equally wide.
TEST(BlankLedFormat, BlankBeforeNonNegativeNumbers) {
    EXPECT_EQ(format_blank_led(0), " 0");
    EXPECT_EQ(format_blank_led(6), " 6");
    EXPECT_EQ(format_blank_led(2730), " 2730");
    EXPECT_EQ(format_blank_led(-5), "-5");
    EXPECT_EQ(format_blank_led(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

// Counts of up to seven digits are written out; from 10000000 on the exponent form takes over,
// with trailing zeros dropped. 16777216 is 1.6777216E+07, and its eighth digit rounds the text to
// 1.677722E+07. Negative zero shows no sign.
TEST(BlankLedFormat, SingleCountsUseSevenSignificantDigits) {
    EXPECT_EQ(format_blank_led_single(0.0f), " 0");
    EXPECT_EQ(format_blank_led_single(-0.0f), " 0");
    EXPECT_EQ(format_blank_led_single(37.0f), " 37");
    EXPECT_EQ(format_blank_led_single(9999999.0f), " 9999999");
    EXPECT_EQ(format_blank_led_single(16777216.0f), " 1.677722E+07");
    EXPECT_EQ(format_blank_led_single(10000000.0f), " 1E+07");
    EXPECT_EQ(format_blank_led_single(-3.0f), "-3");
}

// Infinities and NaN have no digits to show, so the formatters throw instead of returning a text;
// the double and the float paths are both tried.
TEST(NumberFormat, NonFiniteValuesFailTheLoad) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(format_fixed(inf, 2), LoadError);
    EXPECT_THROW(format_grouped(std::numeric_limits<double>::quiet_NaN()), LoadError);
    EXPECT_THROW(format_percent(-inf), LoadError);
    EXPECT_THROW(format_fixed(std::numeric_limits<float>::quiet_NaN(), 3), LoadError);
    EXPECT_THROW(format_blank_led_single(std::numeric_limits<float>::infinity()), LoadError);
}

// The width is a minimum: a longer text comes back whole, as a cut count would read as another
// number.
TEST(TextHelpers, RightAlignedCountsOverrunWhenLonger) {
    EXPECT_EQ(right_aligned("0", 6), "     0");
    EXPECT_EQ(right_aligned("12", 6), "    12");
    EXPECT_EQ(right_aligned("123456", 6), "123456");
    EXPECT_EQ(right_aligned("1234567", 6), "1234567");
}

// Short texts are padded on the left; long ones lose leading blanks only until they fit. " 27300"
// drops its one blank to reach 5, " 327670" drops it and still overruns with 6 digits, and seven
// blanks become five rather than none.
TEST(TextHelpers, FitRightDropsOnlyLeadingBlanks) {
    EXPECT_EQ(fit_right(" 2", 5), "    2");
    EXPECT_EQ(fit_right(" 2730", 5), " 2730");
    EXPECT_EQ(fit_right(" 27300", 5), "27300");
    EXPECT_EQ(fit_right(" 327670", 5), "327670");
    EXPECT_EQ(fit_right("   12345", 5), "12345");
    EXPECT_EQ(fit_right("-12345", 5), "-12345");
    EXPECT_EQ(fit_right("       ", 5), "     ");
}

}  // namespace
}  // namespace mirelt
