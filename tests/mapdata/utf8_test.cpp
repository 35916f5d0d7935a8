#include "mapdata/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

// The block check must decide as the state machine does on any text, fed in any pieces.
// Texts are built from pieces of every kind (ASCII runs, every length of sequence at the
// edges of its ranges, and each kind of fault), then often changed at one byte, so that
// faults fall at every place of a block and at its edges.
class Utf8Differential : public testing::Test {
  protected:
    static bool decide(Utf8Method method, std::string_view text,
                       const std::vector<std::size_t>& cuts) {
        Utf8Validator v(method);
        std::size_t at = 0;
        for (const std::size_t cut : cuts) {
            v.feed(text.substr(at, cut - at));
            at = cut;
        }
        v.feed(text.substr(at));
        v.finish();
        return v.valid();
    }

    void expect_same(const std::string& text, const std::vector<std::size_t>& cuts) {
        const bool bytewise = decide(Utf8Method::bytewise, text, cuts);
        if (decide(Utf8Method::fastest, text, cuts) != bytewise) {
            std::string hex;
            for (const char c : text)
                hex +=
                    testing::PrintToString(static_cast<unsigned>(static_cast<unsigned char>(c))) +
                    " ";
            ADD_FAILURE() << "the two differ (bytewise: " << bytewise << ") on " << hex << "cut at "
                          << testing::PrintToString(cuts);
        }
        decided_valid_ += bytewise ? 1 : 0;
        ++decided_;
    }

    std::string random_text(std::size_t pieces) {
        static const std::vector<std::string> kPieces = {
            // well-formed, at the edges of each range
            "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xE0\xBF\xBF", "\xE1\x80\x80", "\xEC\xBF\xBF",
            "\xED\x80\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80",
            "\xF0\xBF\xBF\xBF", "\xF1\x80\x80\x80", "\xF3\xBF\xBF\xBF", "\xF4\x80\x80\x80",
            "\xF4\x8F\xBF\xBF", "文書", "ﾃﾞｰﾀ", "\xEF\xBB\xBF",
            // overlong, surrogate, past U+10FFFF, bytes never used, lone and extra
            // continuation bytes, sequences cut short
            "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF",
            "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF4\xBF\xBF\xBF",
            "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE", "\xFF", "\x80", "\xBF",
            "\xC2\x80\x80", "\xC2", "\xE1\x80", "\xF1\x80\x80", "\xF4", "\xE0", "\xED"};
        std::string text;
        for (std::size_t i = 0; i < pieces; ++i) {
            if (coin_(random_) < 0.55) {
                text += std::string(std::uniform_int_distribution<std::size_t>(0, 40)(random_),
                                    static_cast<char>('0' + i % 10));
            } else {
                // Mostly well-formed pieces, so that whole texts are valid about half the time.
                const std::size_t well_formed = 19;
                const std::size_t k =
                    coin_(random_) < 0.97
                        ? std::uniform_int_distribution<std::size_t>(0, well_formed - 1)(random_)
                        : std::uniform_int_distribution<std::size_t>(well_formed,
                                                                     kPieces.size() - 1)(random_);
                text += kPieces[k];
            }
        }
        if (!text.empty() && coin_(random_) < 0.3) {
            // One byte changed, anywhere, to any value.
            const std::size_t at =
                std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random_);
            text[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random_));
        }
        return text;
    }

    std::vector<std::size_t> random_cuts(std::size_t size) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0;;) {
            at += std::uniform_int_distribution<std::size_t>(1, 80)(random_);
            if (at >= size) return cuts;
            cuts.push_back(at);
        }
    }

    std::mt19937_64 random_{29};
    std::uniform_real_distribution<double> coin_{0.0, 1.0};
    int decided_ = 0, decided_valid_ = 0;
};

TEST_F(Utf8Differential, RandomTextsWholeAndInRandomPieces) {
    for (int round = 0; round < 20000; ++round) {
        const std::string text =
            random_text(std::uniform_int_distribution<std::size_t>(0, 30)(random_));
        expect_same(text, {});
        expect_same(text, random_cuts(text.size()));
    }
    // Both outcomes are well represented.
    EXPECT_GT(decided_valid_, decided_ / 4);
    EXPECT_LT(decided_valid_, decided_ * 3 / 4);
}

// Every fault and every sequence cut by a piece's end, at every place of two blocks.
TEST_F(Utf8Differential, EachPieceAtEveryPlaceAndEveryCut) {
    for (int round = 0; round < 40; ++round) {
        const std::string tail = random_text(6);
        for (const char* piece :
             {"\xE0\x9F\x80", "\xED\xA0\x80", "\xF0\x8F\x80\x80", "\xF4\x90\x80\x80", "\xC1\x80",
              "\xF5\x80", "\x80", "\xE1\x80", "\xF4\x8F\xBF\xBF", "\xE0\xA0\x80"}) {
            for (std::size_t before = 0; before < 70; ++before) {
                std::string text(before, 'a');
                text.append(piece).append(tail);
                expect_same(text, {});
                for (std::size_t cut = 1; cut < text.size(); cut += 1 + before % 3)
                    expect_same(text, {cut});
            }
        }
    }
}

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
