#include "mapdata/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace mirelt {
namespace {

struct ValidityCase {
    std::string bytes;
    bool valid;
};

class Utf8Validity : public testing::TestWithParam<ValidityCase> {};

TEST_P(Utf8Validity, WholeAndInPieces) {
    const auto& c = GetParam();
    Utf8Validator whole;
    whole.feed(c.bytes);
    whole.finish();
    EXPECT_EQ(whole.valid(), c.valid);
    Utf8Validator v;  // the same answer when fed a byte at a time
    for (const char ch : c.bytes) v.feed(std::string_view(&ch, 1));
    v.finish();
    EXPECT_EQ(v.valid(), c.valid);
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, Utf8Validity,
    testing::Values(ValidityCase{"", true}, ValidityCase{"abc", true}, ValidityCase{"文書\\", true},
                    ValidityCase{"\xF0\x9F\x98\x80", true}, ValidityCase{"\xEF\xBF\xBF", true},
                    ValidityCase{"\xC0\xAF", false}, ValidityCase{"\xE0\x80\xAF", false},
                    ValidityCase{"\xED\xA0\x80", false}, ValidityCase{"\xF4\x90\x80\x80", false},
                    ValidityCase{"\xF5\x80\x80\x80", false}, ValidityCase{"\x80", false},
                    ValidityCase{"\xE6\x96", false}, ValidityCase{"\x95\xB6\x8F\x91", false}));

TEST(Utf8, CharacterPositionsCountCodePoints) {
    const std::string text = "1:\\文書\\ｱ";
    EXPECT_EQ(mid_chars(text, 2, 1), ":");
    EXPECT_EQ(mid_chars(text, 4, 2), "文書");
    EXPECT_EQ(mid_chars(text, 7, 5), "ｱ");
    EXPECT_EQ(mid_chars(text, 8, 1), "");
    EXPECT_EQ(mid_chars("ab", 0, 1), "");
    EXPECT_EQ(last_char(text), "ｱ");
    EXPECT_EQ(last_char("文\\"), "\\");
    EXPECT_EQ(last_char(""), "");
}

}  // namespace
}  // namespace mirelt
