#include "mapdata/field_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mapdata/cp932_decoder.h"
#include "mapdata/load_failure.h"

namespace mirelt {
namespace {

std::string next_field(FieldReader& reader) {
    std::string field;
    reader.read_field(field);
    return field;
}

std::vector<std::string> all_fields(const std::string& bytes, MapEncoding* encoding = nullptr) {
    std::istringstream in(bytes);
    FieldReader reader(in);
    std::vector<std::string> fields;
    while (!reader.at_end()) fields.push_back(next_field(reader));
    if (encoding != nullptr) *encoding = reader.encoding();
    return fields;
}

struct FieldCase {
    const char* name;
    std::string input;
    std::vector<std::string> fields;
};

class FieldRules : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldRules, SplitsAsDelimitedText) {
    EXPECT_EQ(all_fields(GetParam().input), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    FieldReader, FieldRules,
    testing::Values(FieldCase{"Empty", "", {}},
                    FieldCase{"CrLfLines", "0/D:\\\r\n512\r\n2048\r\n", {"0/D:\\", "512", "2048"}},
                    FieldCase{"LfLines", "a\nb\n", {"a", "b"}},
                    FieldCase{"LoneCrEndsALine", "a\rb", {"a", "b"}},
                    FieldCase{"LastLineWithoutLineEnd", "a\r\nb", {"a", "b"}},
                    FieldCase{"CommasSplit", "1:\\a,b\\,5\r\n", {"1:\\a", "b\\", "5"}},
                    FieldCase{"LeadingBlanksSkippedTrailingKept", "  \t x y \r\n", {"x y "}},
                    FieldCase{"EmptyLineIsOneEmptyField", "1\r\n\r\n2\r\n", {"1", "", "2"}},
                    FieldCase{"BlankLineIsOneEmptyField", "   \r\n", {""}},
                    FieldCase{"CommaBeforeLineEndLeavesAnEmptyField", "1,\r\n2", {"1", "", "2"}},
                    FieldCase{"CommaAtEndOfFileEndsTheInput", "1,", {"1"}},
                    FieldCase{"QuotedKeepsCommas", "\"a,b\",c\r\n", {"a,b", "c"}},
                    FieldCase{"QuotedKeepsLeadingBlanks", "  \"  a \"\r\n", {"  a "}},
                    FieldCase{"TextAfterClosingQuoteSkipped", "\"ab\"cd,e\r\n", {"ab", "e"}},
                    FieldCase{"DoubledQuoteIsNoEscape", "\"a\"\"b\",c", {"a", "c"}},
                    FieldCase{
                        "UnterminatedQuoteEndsWithItsLine", "\"abc,d\r\nx\r\n", {"abc,d", "x"}},
                    FieldCase{"UnterminatedQuoteAtEndOfFile", "\"abc", {"abc"}},
                    FieldCase{"QuoteInsideFieldIsText", "a\"b\",c", {"a\"b\"", "c"}},
                    FieldCase{"Utf8BomDropped",
                              "\xEF\xBB\xBF"
                              "0/D:\r\n",
                              {"0/D:"}},
                    FieldCase{"OnlyABom", "\xEF\xBB\xBF", {}},
                    FieldCase{"CtrlZEndsTheInput", "1\r\n2\r\n\x1A", {"1", "2"}},
                    FieldCase{"CtrlZInsideALine",
                              "1\r\n23\x1A"
                              "4\r\n5\r\n",
                              {"1", "23"}},
                    FieldCase{"Utf8Passthrough", "1:\\文書\\\r\n0\r\n", {"1:\\文書\\", "0"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct EncodingCase {
    const char* name;
    std::string input;
    MapEncoding encoding;
    std::vector<std::string> fields;
};

class Encodings : public testing::TestWithParam<EncodingCase> {};

TEST_P(Encodings, DecodesToUtf8) {
    MapEncoding encoding{};
    EXPECT_EQ(all_fields(GetParam().input, &encoding), GetParam().fields);
    EXPECT_EQ(encoding, GetParam().encoding);
}

INSTANTIATE_TEST_SUITE_P(
    FieldReader, Encodings,
    testing::Values(
        EncodingCase{"Ascii", "1:\\A\\\r\n", MapEncoding::utf8, {"1:\\A\\"}},
        // 文書 in Shift_JIS; its trail bytes must not be taken for delimiters.
        EncodingCase{
            "Cp932", "1:\\\x95\xB6\x8F\x91\\\r\n0\r\n", MapEncoding::cp932, {"1:\\文書\\", "0"}},
        // ソ (0x83 0x5C) ends in the byte of "\": decoded first, so the entry is a file.
        EncodingCase{"Cp932TrailByteBackslash", "1:\\\x83\x5C\r\n", MapEncoding::cp932, {"1:\\ソ"}},
        EncodingCase{
            "Cp932HalfWidthKatakana", "2:\\\xCA\xDD\xB6\xB8\r\n", MapEncoding::cp932, {"2:\\ﾊﾝｶｸ"}},
        // A byte that is no CP932 character becomes U+FFFD; the comma after a bad lead survives.
        EncodingCase{"Cp932InvalidBytes",
                     "\xA0x,\x81,y",
                     MapEncoding::cp932,
                     {"\xEF\xBF\xBDx", "\xEF\xBF\xBD", "y"}},
        EncodingCase{"Cp932LeadAtEndOfFile", "ab\x95", MapEncoding::cp932, {"ab\xEF\xBF\xBD"}},
        // An overlong UTF-8 form is not UTF-8; in CP932 the same bytes are half-width katakana.
        EncodingCase{"OverlongUtf8IsNotUtf8", "\xC0\xAF", MapEncoding::cp932, {"ﾀｯ"}},
        // What follows a Ctrl-Z is not read, so it does not decide the encoding either.
        EncodingCase{"BytesAfterCtrlZIgnored",
                     "1:\\文書\\\r\n\x1A\xFF\xFE",
                     MapEncoding::utf8,
                     {"1:\\文書\\"}},
        EncodingCase{"Cp932BeforeCtrlZ",
                     "1:\\\x95\xB6\x8F\x91\r\n\x1A文",
                     MapEncoding::cp932,
                     {"1:\\文書"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldReader, ReadingPastTheEndFails) {
    std::istringstream in("a\r\n");
    FieldReader reader(in);
    EXPECT_EQ(next_field(reader), "a");
    EXPECT_TRUE(reader.at_end());
    EXPECT_THROW(next_field(reader), LoadFailure);
}

// Fields and characters that straddle the 64 KiB reading chunks come out whole.
TEST(FieldReader, FieldsAcrossChunkBoundaries) {
    for (const bool cp932 : {false, true}) {
        const std::string name = cp932 ? "\x95\xB6\x8F\x91" : "文書";
        std::string input;
        std::vector<std::string> expected;
        for (int i = 0; input.size() < 300000; ++i) {
            const std::string field =
                std::to_string(i) + ":" + std::string(static_cast<std::size_t>(i % 7), ' ') + name;
            input += "  " + field + (i % 3 == 0 ? "," : "\r\n");
            expected.push_back(std::to_string(i) + ":" +
                               std::string(static_cast<std::size_t>(i % 7), ' ') + "文書");
        }
        if (cp932) {
            input += "\xA0";  // not UTF-8 either way
            expected.push_back("\xEF\xBF\xBD");
        }
        SCOPED_TRACE(cp932 ? "cp932" : "utf8");
        std::vector<std::string> fields = all_fields(input);
        EXPECT_EQ(fields, expected);
    }
}

TEST(Cp932Decoder, HoldsBackACharacterSplitBetweenCalls) {
    Cp932Decoder decoder;
    std::string out;
    decoder.decode("a\x95", false, out);
    EXPECT_EQ(out, "a");
    decoder.decode("\xB6\x8F", false, out);
    EXPECT_EQ(out, "a文");
    decoder.decode("", true, out);  // a lead byte left at the end is malformed
    EXPECT_EQ(out, "a文\xEF\xBF\xBD");
}

// The encoding is decided at the first byte outside ASCII, from there to the end of the
// text; what was read before it, and the chunks after it, read the same as a whole-file
// decision would give.
struct LookAheadCase {
    const char* name;
    std::size_t ascii_lines;  // plain fields before the first other byte
    std::string first_other;  // the field holding it
    std::size_t utf8_lines;   // fields of valid UTF-8 after it
    std::string tail;         // the last bytes
    MapEncoding encoding;
    std::string first_decoded;
    std::string tail_decoded;
};

class LookAhead : public testing::TestWithParam<LookAheadCase> {};

TEST_P(LookAhead, DecidesForTheWholeText) {
    const LookAheadCase& c = GetParam();
    std::string input;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.ascii_lines; ++i) {
        input += std::to_string(i) + "\r\n";
        expected.push_back(std::to_string(i));
    }
    input += c.first_other + "\r\n";
    expected.push_back(c.first_decoded);
    for (std::size_t i = 0; i < c.utf8_lines; ++i) {
        input += "1:\\é\r\n";
        expected.push_back(c.encoding == MapEncoding::utf8 ? "1:\\é" : "1:\\ﾃｩ");
    }
    input += c.tail;
    if (!c.tail_decoded.empty()) expected.push_back(c.tail_decoded);

    std::istringstream in(input);
    int progress = 0;
    FieldReader reader(in, [&] { ++progress; });
    std::vector<std::string> fields;
    while (!reader.at_end()) fields.push_back(next_field(reader));
    EXPECT_EQ(reader.encoding(), c.encoding);
    ASSERT_EQ(fields.size(), expected.size());
    EXPECT_EQ(fields, expected);
    // Reading ahead over the valid UTF-8 tells the caller of every chunk it reads.
    const std::size_t ahead = c.utf8_lines * 6 + c.tail.size();
    EXPECT_GE(static_cast<std::size_t>(progress), ahead / (64 * 1024));
}

INSTANTIATE_TEST_SUITE_P(
    FieldReader, LookAhead,
    testing::Values(LookAheadCase{"AllAscii", 50000, "x", 0, "", MapEncoding::utf8, "x", ""},
                    LookAheadCase{"Utf8AfterALongAsciiStart", 50000, "1:\\文書", 0, "9",
                                  MapEncoding::utf8, "1:\\文書", "9"},
                    LookAheadCase{"Cp932AfterALongAsciiStart", 50000, "1:\\\x95\xB6\x8F\x91", 0,
                                  "9", MapEncoding::cp932, "1:\\文書", "9"},
                    // Valid UTF-8 for many chunks, then a byte that is not: all of it is CP932.
                    LookAheadCase{"InvalidByteFarAhead", 10, "1:\\é", 100000, "\xA0",
                                  MapEncoding::cp932, "1:\\ﾃｩ", "\xEF\xBF\xBD"},
                    LookAheadCase{"ValidToTheEnd", 10, "1:\\é", 100000, "5", MapEncoding::utf8,
                                  "1:\\é", "5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is read ahead while the text is ASCII: a huge file of ASCII is read field by
// field from its first chunk.
TEST(FieldReader, AsciiTextIsNotReadAhead) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::istringstream in(std::string(3 * kChunk, 'x') + "\r\n" + std::string(2 * kChunk, 'y') +
                          "\xFF");
    int progress = 0;
    FieldReader reader(in, [&] { ++progress; });
    EXPECT_EQ(next_field(reader), std::string(3 * kChunk, 'x'));
    EXPECT_EQ(in.tellg(), std::streampos(4 * kChunk)) << "read up to the chunk of the delimiter";
    EXPECT_EQ(reader.encoding(), MapEncoding::utf8);
    EXPECT_EQ(next_field(reader), std::string(2 * kChunk, 'y') + "\xEF\xBF\xBD");
    EXPECT_EQ(reader.encoding(), MapEncoding::cp932);
    EXPECT_EQ(progress, 0) << "the byte that decides is in the last chunk";
}

TEST(FieldReader, OverlongFieldFails) {
    std::istringstream in(std::string(FieldReader::kMaxFieldBytes + 1, 'x'));
    FieldReader reader(in);
    EXPECT_THROW(next_field(reader), LoadFailure);
}

}  // namespace
}  // namespace mirelt
