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

// The same answer wherever the bytes lie among ASCII, which is passed over a word at a
// time: at every place in a word, across words, and fed in pieces that cut sequences.
TEST_P(Utf8Validity, AtEveryPlaceAmongAscii) {
    const auto& c = GetParam();
    for (std::size_t before = 0; before <= 17; ++before) {
        for (std::size_t after : {std::size_t{0}, std::size_t{3}, std::size_t{20}}) {
            const std::string text = std::string(before, 'a') + c.bytes + std::string(after, 'z');
            SCOPED_TRACE(testing::Message() << before << " before, " << after << " after");
            Utf8Validator whole;
            whole.feed(text);
            whole.finish();
            EXPECT_EQ(whole.valid(), c.valid);
            Utf8Validator pieces;
            for (std::size_t at = 0; at < text.size(); at += 5)
                pieces.feed(std::string_view(text).substr(at, 5));
            pieces.finish();
            EXPECT_EQ(pieces.valid(), c.valid);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, Utf8Validity,
    testing::Values(ValidityCase{"", true}, ValidityCase{"abc", true}, ValidityCase{"文書\\", true},
                    ValidityCase{"\xF0\x9F\x98\x80", true}, ValidityCase{"\xEF\xBF\xBF", true},
                    ValidityCase{"\xC0\xAF", false}, ValidityCase{"\xE0\x80\xAF", false},
                    ValidityCase{"\xED\xA0\x80", false}, ValidityCase{"\xF4\x90\x80\x80", false},
                    ValidityCase{"\xF5\x80\x80\x80", false}, ValidityCase{"\x80", false},
                    ValidityCase{"\xE6\x96", false}, ValidityCase{"\x95\xB6\x8F\x91", false},
                    ValidityCase{"\xDF\xBF\xC2\x80\xE0\xA0\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF", true},
                    ValidityCase{"文書\\ﾃﾞｰﾀ\\予定表25405.JPG", true},
                    ValidityCase{"文書\xFF文書", false}, ValidityCase{"文\xE6\x96z書", false}));

TEST(Utf8, AsciiPrefixEndsAtTheFirstOtherByte) {
    for (std::size_t length : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{15},
                               std::size_t{16}, std::size_t{31}, std::size_t{40}}) {
        const std::string ascii(length, 'x');
        EXPECT_EQ(ascii_prefix_length(ascii), length);
        for (std::size_t at = 0; at < length; ++at) {
            std::string text = ascii;
            text[at] = '\xE6';
            EXPECT_EQ(ascii_prefix_length(text), at) << length << " bytes, other at " << at;
        }
    }
}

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
