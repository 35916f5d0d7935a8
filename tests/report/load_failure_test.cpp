// Why a load fails, as mirelt-report prints it after the message: the map file's line
// where the failing field starts (or where reading stopped) and what was wrong. Each map
// is read with each kind of line end, by a copy of the real program in a folder of its
// own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/program_dir.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kHeader{"0/D:\\", "512", "2048", "60", "100"};

std::vector<std::string> header_then(const std::vector<std::string>& more) {
    std::vector<std::string> lines = kHeader;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// An entry of many clusters, one a line, then one that does not fit 32 bits: the failing
// line lies well past the reader's first chunks.
std::vector<std::string> long_map() {
    std::vector<std::string> lines = header_then({"1:\\big.dat", "3000"});
    for (int i = 0; i < 30000; ++i) lines.push_back(std::to_string(i % 50));
    lines.emplace_back("99999999999");
    return lines;
}

struct FailureCase {
    const char* name;
    std::vector<std::string> lines;
    std::string why;     // the report's why line
    std::string reason;  // the message's second line, in Japanese
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadFailureReason : public testing::TestWithParam<FailureCase> {};

struct Report {
    int status;
    std::string out;
};

Report run_report(const test::TempDir& dir, const std::string& map) {
    std::string report = dir.file("mirelt-report");
    if (!fs::exists(report)) {
        report = test::ProgramDir(dir.path()).add(MIRELT_REPORT_PATH);
        dir.write("mtools.conf", "");
    }
    const test::ChildOutcome o = test::run_child({"/usr/bin/timeout", "60", report, map});
    return {o.status, o.out};
}

// The message line (its second line the reason in Japanese), then the why line.
std::string failure_lines(const std::string& map, const std::string& reason,
                          const std::string& why) {
    return "message\tFile Nmae " + map + " 読み込みエラー\\n" + reason + "\nwhy\t" + why + "\n";
}

TEST_P(LoadFailureReason, NamesTheLineAndTheReason) {
    for (const std::string line_end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(line_end));
        test::TempDir dir;
        std::string text;
        for (const std::string& line : GetParam().lines) text += line + line_end;
        const std::string map = dir.write("map.mxt", text);
        const Report r = run_report(dir, map);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(failure_lines(map, GetParam().reason, GetParam().why)),
                  std::string::npos)
            << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Report, LoadFailureReason,
    testing::Values(
        FailureCase{"EndInsideAnEntry", header_then({"1:\\a.txt"}),
                    "line 6: the file ends inside a record",
                    "6 行目: レコードの途中でファイルが終わっています"},
        FailureCase{"EndInsideAHeader",
                    {"0/D:\\", "512", "2048"},
                    "line 3: the file ends inside a record",
                    "3 行目: レコードの途中でファイルが終わっています"},
        FailureCase{"FigurePast32Bits",
                    {"0/D:\\", "512", "99999999999", "60", "100"},
                    "line 3: overflow: 32-bit",
                    "3 行目: 数値が範囲を超えています"},
        FailureCase{"ClusterPast32Bits", header_then({"1:\\a.txt", "3000", "3", "99999999999"}),
                    "line 9: overflow: 32-bit", "9 行目: 数値が範囲を超えています"},
        FailureCase{"HexClusterPast32Bits", header_then({"1:\\a.txt", "3000", "&HFFFFFFFFF"}),
                    "line 8: overflow: 32-bit", "8 行目: 数値が範囲を超えています"},
        FailureCase{"ClusterPast32BitsAfterManyLines", long_map(), "line 30008: overflow: 32-bit",
                    "30008 行目: 数値が範囲を超えています"},
        // An empty line is a field of its own: the lines still count.
        FailureCase{"EmptyLinesBefore",
                    {"0/D:\\", "", "", "512", "99999999999", "60", "100"},
                    "line 5: overflow: 32-bit",
                    "5 行目: 数値が範囲を超えています"},
        FailureCase{"ZeroClusterLength",
                    {"0/D:\\", "512", "0", "60", "100", "1:\\a.txt", "3000", "3"},
                    "line 7: division by zero",
                    "7 行目: 0 で割る計算になりました "
                    "(ドライブの数値、使用中のクラスタか大きさのあるファイルがありません)"},
        // Of a negative cluster length the first size past it leaves no allocated bytes.
        FailureCase{"NoAllocatedBytes",
                    {"0/D:\\", "512", "-1000", "60", "100", "1:\\a.txt", "1500", "3"},
                    "line 7: division by zero",
                    "7 行目: 0 で割る計算になりました "
                    "(ドライブの数値、使用中のクラスタか大きさのあるファイルがありません)"},
        FailureCase{"NoClusters",
                    {"0/D:\\", "512", "2048", "0", "0"},
                    "line 5: division by zero",
                    "5 行目: 0 で割る計算になりました "
                    "(ドライブの数値、使用中のクラスタか大きさのあるファイルがありません)"},
        // Every cluster free: the summary fails where reading stopped.
        FailureCase{"NoUsedClusters",
                    {"0/D:\\", "512", "2048", "60", "60", "1:\\a.txt", "3000", "3"},
                    "line 8: division by zero",
                    "8 行目: 0 で割る計算になりました "
                    "(ドライブの数値、使用中のクラスタか大きさのあるファイルがありません)"},
        FailureCase{"FillPastTheHistogram",
                    {"0/D:\\", "512", "-3", "60", "100", "1:\\a.txt", "10", "3"},
                    "line 7: histogram bin out of range",
                    "7 行目: ファイルの大きさがそのクラスタ数に合いません"},
        // The drive is the header's first field, whatever line its figures end on.
        FailureCase{"BadDrive",
                    {"0/1x\\", "512", "2048", "60", "100"},
                    "line 1: no drive \"1x\"",
                    "1 行目: ドライブ名が正しくありません"},
        FailureCase{"BadDriveOfASecondHeader",
                    header_then({"1:\\a.txt", "3000", "3", "0/?\\", "512", "2048", "60", "100"}),
                    "line 9: no drive \"?\\\"", "9 行目: ドライブ名が正しくありません"},
        // A Shift JIS name is decoded; its line counts as any other.
        FailureCase{"AfterAShiftJisName",
                    header_then({"1:\\\x83\x65\x83\x58\x83\x67.txt", "3000", "3", "99999999999"}),
                    "line 9: overflow: 32-bit", "9 行目: 数値が範囲を超えています"}));

TEST(LoadFailureReason, MissingFileHasNoLine) {
    test::TempDir dir;
    const std::string map = dir.file("missing.mxt");
    const Report r = run_report(dir, map);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(failure_lines(map, "ファイルがありません",
                                       "cannot open " + map + ": No such file or directory")),
              std::string::npos)
        << r.out;
}

// A load that succeeds has no why line.
TEST(LoadFailureReason, NoneForALoadedMap) {
    test::TempDir dir;
    std::string text;
    for (const std::string& line : header_then({"1:\\a.txt", "3000", "3", "4"}))
        text += line + "\r\n";
    const Report r = run_report(dir, dir.write("map.mxt", text));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("why\t"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("message\t"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace mirelt
