#include "mapdata/field_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mapdata/load_failure.h"
#include "mapdata/numeric.h"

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

// The fields as the loader reads them: each through read_plain_number first, then, when
// that reads nothing, through read_field. A number it gives must be the field's value.
std::vector<std::string> fields_number_first(const std::string& bytes,
                                             std::size_t* numbers = nullptr) {
    std::istringstream in(bytes);
    FieldReader reader(in);
    std::vector<std::string> fields;
    std::string field = "stale";
    std::size_t count = 0;
    while (!reader.at_end()) {
        std::int32_t value = -1;
        if (reader.read_plain_number(value)) {
            field = reader.last_number();
            std::int32_t expected = -1;
            EXPECT_TRUE(plain_digits(field, expected)) << field;
            EXPECT_EQ(value, expected) << field;
            ++count;
        } else {
            reader.read_field(field);
        }
        fields.push_back(field);
    }
    if (numbers != nullptr) *numbers = count;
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

TEST_P(FieldRules, NumberFirstReadsTheSameFields) {
    EXPECT_EQ(fields_number_first(GetParam().input), GetParam().fields);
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
    EXPECT_THROW(next_field(reader), LoadError);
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

// A field ends at its delimiter wherever that lies in the sixteen or eight bytes looked at
// at once: fields of every length to two blocks, unquoted and quoted, ended by each
// delimiter, with the other delimiters' bytes inside quotes.
TEST(FieldReader, EveryFieldLengthAndDelimiter) {
    std::string input;
    std::vector<std::string> expected;
    for (std::size_t length = 0; length <= 35; ++length) {
        for (const char* delimiter : {",", "\r\n", "\n", "\r"}) {
            const std::string text = std::string(length, 'k') + "文";
            input += text + delimiter;
            expected.push_back(text);
            input += "\"" + text + ",x" + "\"" + delimiter;
            expected.push_back(text + ",x");
        }
    }
    EXPECT_EQ(all_fields(input), expected);
}

// Cluster numbers read through read_plain_number: only fields of one to nine digits and
// nothing else are numbers, and the fields read the same as read_field reads them.
struct NumberCase {
    const char* name;
    std::string input;
    std::vector<std::string> fields;
    // How many read_plain_number reads: not one whose digits end the text, as read_field
    // must then look for more.
    std::size_t numbers;
};

class PlainNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(PlainNumbers, ReadInOnePass) {
    std::size_t numbers = 0;
    EXPECT_EQ(fields_number_first(GetParam().input, &numbers), GetParam().fields);
    EXPECT_EQ(numbers, GetParam().numbers);
    EXPECT_EQ(all_fields(GetParam().input), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    FieldReader, PlainNumbers,
    testing::Values(
        NumberCase{"EveryDelimiter",
                   "1,22\r\n333\n4444\r55555,666666\r\n7777777,0\r\n",
                   {"1", "22", "333", "4444", "55555", "666666", "7777777", "0"},
                   8},
        NumberCase{"EightToTenDigits",
                   "12345678,123456789,1234567890,99999999\r\n0\r\n",
                   {"12345678", "123456789", "1234567890", "99999999", "0"},
                   4},
        NumberCase{
            "LeadingZerosKept", "0000001,000000001,00\r\n", {"0000001", "000000001", "00"}, 3},
        NumberCase{"NotPlainDigits",
                   " 12,+3,\"45\",-6,7 ,8a,&H1F,1.5,1e3\r\n",
                   {"12", "+3", "45", "-6", "7 ", "8a", "&H1F", "1.5", "1e3"},
                   0},
        NumberCase{
            "LoneCrsAndEmptyLines", "12\r34\r\r\n5\r\n\r\n6", {"12", "34", "", "5", "", "6"}, 3},
        NumberCase{"CtrlZRightAfterDigits", "12,345\x1A,6\r\n", {"12", "345"}, 1},
        NumberCase{
            "EntryTextBetween", "1:\\a\\,0\r\n2,3,4\r\n", {"1:\\a\\", "0", "2", "3", "4"}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Numbers of every length with every delimiter, across many 64 KiB chunks: a number cut
// by a chunk's end is read as a field, and every field comes out as read_field gives it.
TEST(FieldReader, PlainNumbersAcrossChunkBoundaries) {
    const char* const delimiters[] = {",", "\r\n", "\n", "\r"};
    std::string input;
    std::vector<std::string> expected;
    std::size_t plain = 0;
    for (std::uint64_t i = 0; input.size() < 400000; ++i) {
        const std::string field = std::to_string(i * 7919 % 9999999999 + 1).substr(0, i % 11 + 1);
        input += field + delimiters[i % 4];
        expected.push_back(field);
        if (field.size() <= 9) ++plain;
    }
    std::size_t numbers = 0;
    EXPECT_EQ(fields_number_first(input, &numbers), expected);
    EXPECT_LE(numbers, plain);
    EXPECT_GE(numbers, plain - 400000 / (64 * 1024) - 1) << "only a cut number is not one";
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
    EXPECT_THROW(next_field(reader), LoadError);
}

}  // namespace
}  // namespace mirelt
