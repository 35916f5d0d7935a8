/*
 * Runs a table of calls to checked arithmetic, division, remainder and rounding functions at the
 * edges of their ranges. Each row holds a deferred call together with either the exact result or
 * the demand that it throw LoadError. A single parameterised test body serves the whole table, so
 * covering another edge takes only another row.
 */
#include "mapdata/checked.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace mirelt {
namespace {

// Rows fill this aggregate by position, so reordering the fields means reordering every row.
struct CheckedCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // A callable rather than a value, so that a throw happens inside the assertion and not while
    // the table is being built. Narrower integer results widen to long long without loss.
    std::function<long long()> op;
    long long expected;  // ignored when the operation must fail
    bool fails;
};

class Checked : public testing::TestWithParam<CheckedCase> {};

TEST_P(Checked, ResultOrFailure) {
    const auto& c = GetParam();
    if (c.fails) {
        // Another exception type fails the test just as a normal return does.
        EXPECT_THROW(c.op(), LoadError);
    } else {
        EXPECT_EQ(c.op(), c.expected);
    }
}

// Many rows sit in pairs either side of a limit: 256 * 128 is 32768, one too many for 16 bits,
// while -256 * 128 is exactly the minimum. Halfway values go to the even neighbour, so
// 2147483647.5 would become 2147483648 and must fail, yet -2147483648.5 becomes -2147483648 and
// fits. Division truncates toward zero and the remainder matches it: -7 = -3 * 2 - 1. The minimum
// divided by -1 has no representable quotient, but its remainder is 0. The minimum is written
// -2147483647 - 1 because 2147483648 alone does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Checked,
    testing::Values(
        CheckedCase{"Add16Max", [] { return add16(32766, 1); }, 32767, false},
        CheckedCase{"Add16Overflow", [] { return add16(32767, 1); }, 0, true},
        CheckedCase{"Mul16Overflow", [] { return mul16(256, 128); }, 0, true},
        CheckedCase{"Mul16Fits", [] { return mul16(-256, 128); }, -32768, false},
        CheckedCase{"Add32Overflow", [] { return add32(2147483647, 1); }, 0, true},
        CheckedCase{"Sub32Overflow", [] { return sub32(-2147483647 - 1, 1); }, 0, true},
        CheckedCase{"Mul32Fits", [] { return mul32(65536, 32767); }, 2147418112, false},
        CheckedCase{"Mul32Overflow", [] { return mul32(65536, 32768); }, 0, true},
        CheckedCase{"Idiv32Truncates", [] { return idiv32(-7, 2); }, -3, false},
        CheckedCase{"Idiv32ByZero", [] { return idiv32(7, 0); }, 0, true},
        CheckedCase{"Idiv32MinByMinusOne", [] { return idiv32(-2147483647 - 1, -1); }, 0, true},
        CheckedCase{"Idiv16MinByMinusOne", [] { return idiv16(-32768, -1); }, 0, true},
        CheckedCase{"Mod32SignOfDividend", [] { return mod32(-7, 2); }, -1, false},
        CheckedCase{"Mod32MinByMinusOne", [] { return mod32(-2147483647 - 1, -1); }, 0, false},
        CheckedCase{"To16Narrowing", [] { return to_i16(40000); }, 0, true},
        CheckedCase{"Round16TiesToEven", [] { return round16(4.5); }, 4, false},
        CheckedCase{"Round16TiesToEvenUp", [] { return round16(5.5); }, 6, false},
        CheckedCase{"Round16Overflow", [] { return round16(32767.5); }, 0, true},
        CheckedCase{"Round32Max", [] { return round32(2147483647.49); }, 2147483647, false},
        CheckedCase{"Round32Overflow", [] { return round32(2147483647.5); }, 0, true},
        CheckedCase{"Round32NaN", [] { return round32(std::nan("")); }, 0, true},
        CheckedCase{"Round32Min", [] { return round32(-2147483648.5); }, -2147483648LL, false},
        CheckedCase{"Round32BelowMin", [] { return round32(-2147483648.6); }, 0, true},
        // 2^63 is where the 64-bit range ends, though INT64_MAX as a double reads as 2^63.
        CheckedCase{"Round64Top", [] { return round64(9223372036854774784.0); },
                    9223372036854774784LL, false},
        CheckedCase{"Round64TwoToThe63", [] { return round64(9223372036854775808.0); }, 0, true},
        CheckedCase{"Round64Min", [] { return round64(-9223372036854775808.0); },
                    -9223372036854775807LL - 1, false},
        CheckedCase{"MulWideNeverOverflows",
                    [] { return mul_wide(-2147483647 - 1, -2147483647 - 1); },
                    4611686018427387904LL, false},
        CheckedCase{"Idiv64ByZero", [] { return idiv64(7, 0); }, 0, true},
        CheckedCase{"Idiv64MinByMinusOne",
                    [] { return idiv64(std::numeric_limits<std::int64_t>::min(), -1); }, 0, true},
        CheckedCase{"Idiv64Truncates", [] { return idiv64(4294967295LL, 4096); }, 1048575, false},
        CheckedCase{"Mod64", [] { return mod64(4294967295LL, 4096); }, 4095, false},
        CheckedCase{"Mod64MinByMinusOne",
                    [] { return mod64(std::numeric_limits<std::int64_t>::min(), -1); }, 0, false},
        CheckedCase{"FdivByZero", [] { return static_cast<long long>(fdiv(1.0, 0.0)); }, 0, true},
        CheckedCase{"FdivFloat", [] { return static_cast<long long>(fdiv(9.0f, 2.0f) * 10); }, 45,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelt
