// mirelt-report as a real process, from a fixture program directory: a copy of the
// binary next to an mtools.conf that names D: as a FAT image made with mkfs.fat.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/program_dir.h"
#include "tests/support/report_output.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

// The loader's lines of a report; the window's lines after them (caption, Text1 to
// Text14, ...) are checked with the main window's tests.
std::string loader_lines(const std::string& out) {
    const std::size_t at = out.find("\ncaption\t");
    return at == std::string::npos ? out : out.substr(0, at + 1);
}

class ReportProcess : public testing::Test {
  protected:
    void SetUp() override {
        report = test::ProgramDir(dir.path()).add(MIRELT_REPORT_PATH);
        const std::string image = dir.file("d.img");
        ASSERT_EQ(test::run_child({"/sbin/mkfs.fat", "-C", image, "1440"}).status, 0);
        dir.write("mtools.conf", "drive d: file=\"" + image + "\"\n");
    }

    test::ChildOutcome report_on(const std::string& map) {
        return test::run_child({report, dir.write("map.mxt", map)});
    }

    test::TempDir dir;
    std::string report;
};

const std::string kMap =
    "0/D:\\\r\n512\r\n2048\r\n60\r\n100\r\n"
    "1:\\DOCS\\\r\n0\r\n2\r\n"
    "1:\\DOCS\\a.txt\r\n3000\r\n3\r\n4\r\n"
    "2:\\DOCS\\SUB\\\r\n0\r\n5\r\n"
    "2:\\DOCS\\SUB\\b.bin\r\n4096\r\n9\r\n10\r\n12\r\n"
    "8:\\hidden\r\n1\r\n20\r\n";

TEST_F(ReportProcess, PrintsWhatTheViewerShows) {
    const test::ChildOutcome o = report_on(kMap);
    EXPECT_EQ(o.status, 0);
    // 3000 of 4096 bytes is 0.732 (bin 7); 4096 bytes fill two clusters (bin 10); 1 of
    // 2048 bytes is bin 0. Path 8 is counted in a hidden row, outside the totals.
    EXPECT_EQ(loader_lines(o.out),
              "drive\tD:\t512\t2048\t60\t100\n"
              "table\t0\t0\t0\t0\t0\t0\n"
              "table\t1\t1\t1\t1\t0\t3\n"
              "table\t2\t1\t1\t1\t1\t4\n"
              "table\t3\t0\t0\t0\t0\t0\n"
              "table\t4\t0\t0\t0\t0\t0\n"
              "table\t5\t0\t0\t0\t0\t0\n"
              "table\t6\t0\t0\t0\t0\t0\n"
              "table\t7\t2\t2\t2\t1\t7\n"
              "hist\t1\t0\t0\t0\t0\t0\t0\t1\t0\t0\t1\n"
              "files\t3\t7097\t1.7329102\t1.536442\n");
}

// The used clusters in decimal, whole from a floppy's to a hand-made map's largest
// count, with the window drawn as its picture shows it.
TEST_F(ReportProcess, UsedClustersShowWholeInText12) {
    const struct {
        const char* counts;  // free and total clusters
        const char* text12;
    } cases[] = {
        {"100\r\n2000", "(1,900)"},
        {"0\r\n268435445", "(268,435,445)"},
        {"0\r\n2147483647", "(2,147,483,647)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text12);
        const std::string map =
            dir.write("map.mxt", std::string("0/D:\\\r\n512\r\n512\r\n") + c.counts +
                                     "\r\n1:\\A.TXT\r\n100\r\n2\r\n");
        const std::string png = dir.file("window.png");
        const test::ChildOutcome o = test::run_child({report, map, "--window", png});
        EXPECT_EQ(o.status, 0) << o.out;
        EXPECT_NE(o.out.find(std::string("\nText12\t") + c.text12 + "\n"), std::string::npos)
            << o.out;
        EXPECT_GT(std::filesystem::file_size(png), 0u);
    }
}

// The map of a drive this machine does not have loads; a drive field that is not a
// letter and a colon fails once the figures are shown.
TEST_F(ReportProcess, AnAbsentDriveLoadsAndANameThatIsNoDriveFails) {
    const test::ChildOutcome absent =
        report_on("0/W:\\\r\n512\r\n1024\r\n7\r\n9\r\n1:\\a.txt\r\n1000\r\n2\r\n");
    EXPECT_EQ(absent.status, 0) << absent.out;
    EXPECT_NE(absent.out.find("drive\tW:\t512\t1024\t7\t9\n"), std::string::npos) << absent.out;
    EXPECT_NE(absent.out.find("\ncaption\tドライブ W:\n"), std::string::npos) << absent.out;

    const test::ChildOutcome o = report_on("0/1:\\\r\n512\r\n1024\r\n1\r\n9\r\n");
    const std::string path = dir.file("map.mxt");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(loader_lines(o.out),
              "drive\t1:\t512\t1024\t1\t9\n"
              "hist\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\n"
              "files\t0\t0\t0\t0\n"
              "message\tFile Nmae " +
                  path + " 読み込みエラー\\n1 行目: ドライブ名が正しくありません\n" +
                  "why\tline 1: no drive \"1:\"\n");
}

TEST_F(ReportProcess, FailureAtTheSummaryStillShowsTheTable) {
    // Every cluster used, but no entry with a size: the mean is undefined.
    const test::ChildOutcome o =
        report_on("0/d:\\\r\n512\r\n1024\r\n0\r\n9\r\n1:\\x\\\r\n0\r\n2\r\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("drive\td:\t512\t1024\t0\t9\n"),
              std::string::npos);  // as read, lower case
    EXPECT_NE(o.out.find("table\t7\t1\t0\t0\t0\t1\n"), std::string::npos);
    EXPECT_NE(o.out.find("message\tFile Nmae "), std::string::npos);
}

struct HeaderFailureCase {
    const char* name;
    std::string map;
    std::string drive_line;
    std::string why;
    std::string reason;  // in Japanese, the message's second line
};

class ReportHeaderFailures : public ReportProcess,
                             public testing::WithParamInterface<HeaderFailureCase> {};

// Once a header record is read the drive line shows the figures as they are held, even
// when the load fails on them or before all four are read.
TEST_P(ReportHeaderFailures, StillShowTheDriveLine) {
    const test::ChildOutcome o = report_on(GetParam().map);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(loader_lines(o.out), GetParam().drive_line +
                                       "hist\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\n"
                                       "files\t0\t0\t0\t0\n"
                                       "message\tFile Nmae " +
                                       dir.file("map.mxt") + " 読み込みエラー\\n" +
                                       GetParam().reason + "\nwhy\t" + GetParam().why + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Report, ReportHeaderFailures,
    testing::Values(
        // The drive information divides by zero data clusters.
        HeaderFailureCase{"ZeroDataClusters", "0/D:\\\r\n512\r\n1024\r\n0\r\n0\r\n",
                          "drive\tD:\t512\t1024\t0\t0\n", "line 5: division by zero",
                          "5 行目: 0 で割る計算になりました (ドライブの数値、使用中のクラスタか"
                          "大きさのあるファイルがありません)"},
        HeaderFailureCase{"FiguresCutOffByTheEnd", "0/D:\\\r\n512\r\n1024\r\n",
                          "drive\tD:\t512\t1024\t0\t0\n", "line 3: the file ends inside a record",
                          "3 行目: レコードの途中でファイルが終わっています"},
        HeaderFailureCase{"FigureOutOfRange", "0/W:\r\n512\r\n4294967296\r\n7\r\n9\r\n",
                          "drive\tW:\t512\t0\t0\t0\n", "line 3: overflow: 32-bit",
                          "3 行目: 数値が範囲を超えています"},
        HeaderFailureCase{"NoHeaderNoDriveLine", "1:\\a\r\n", "",
                          "line 1: the file ends inside a record",
                          "1 行目: レコードの途中でファイルが終わっています"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportProcess, EmptyAndMissingFilesFail) {
    EXPECT_EQ(report_on("").status, 1);
    const test::ChildOutcome missing = test::run_child({report, dir.file("absent.mxt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(loader_lines(missing.out),
              "hist\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\nfiles\t0\t0\t0\t0\nmessage\tFile Nmae " +
                  dir.file("absent.mxt") +
                  " 読み込みエラー\\nファイルがありません\nwhy\tcannot open " +
                  dir.file("absent.mxt") + ": No such file or directory\n");
}

TEST_F(ReportProcess, UsageErrors) {
    EXPECT_EQ(test::run_child({report}).status, 2);
    EXPECT_EQ(test::run_child({report, "a.mxt", "b.mxt"}).status, 2);
    EXPECT_EQ(test::run_child({report, ""}).status, 2);
}

// The owner lines come after the window's, one per --owner in the order given.
// The owner lines: after the window's lines, before the rulers'.
std::string owner_lines(const std::string& out) {
    const std::size_t at = out.find("\nowner\t");
    if (at == std::string::npos) return {};
    const std::size_t rulers = out.find("\nruler\t", at);
    return out.substr(at + 1, rulers == std::string::npos ? std::string::npos : rulers - at);
}

TEST_F(ReportProcess, OwnerLinesNameTheEntryAndThePlaceInItsChain) {
    const std::string map = dir.write("map.mxt", kMap + "\"3:\\odd\tname\x01.txt\",100\r\n30\r\n");
    const test::ChildOutcome o =
        test::run_child({report, map, "--owner", "10", "--owner", "&H9", "--owner", "12", "--owner",
                         "2", "--owner", "20", "--owner", "11", "--owner", "102", "--owner", "30"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(owner_lines(o.out),
              "owner\t10\t2\t2:\\DOCS\\SUB\\b.bin\t2\t3\n"
              "owner\t9\t2\t2:\\DOCS\\SUB\\b.bin\t1\t3\n"
              "owner\t12\t2\t2:\\DOCS\\SUB\\b.bin\t3\t3\n"
              "owner\t2\t1\t1:\\DOCS\\\t1\t1\n"
              "owner\t20\t8\t8:\\hidden\t1\t1\n"
              "owner\t11\tfree\n"
              "owner\t102\tfree\n"
              "owner\t30\t3\t3:\\odd\\tname\\x01.txt\t1\t1\n");
}

TEST_F(ReportProcess, OwnerLinesFollowAFailedLoadWithItsStatus) {
    // The drive is unknown: the load fails at the header, before any entry.
    const std::string map = dir.write("map.mxt", "0/Q:\\\r\n512\r\n2048\r\n1\r\n10\r\n");
    const test::ChildOutcome o = test::run_child({report, map, "--owner", "2"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(owner_lines(o.out), "owner\t2\tfree\n");
}

TEST_F(ReportProcess, OwnerNeedsAClusterNumber) {
    const std::string map = dir.write("map.mxt", kMap);
    for (const char* bad : {"", "x", "12a", "&H", "&HG", "&H-1", "2147483648", "&H80000000"}) {
        EXPECT_EQ(test::run_child({report, map, "--owner", bad}).status, 2) << bad;
    }
    EXPECT_EQ(test::run_child({report, map, "--owner"}).status, 2);
    EXPECT_EQ(test::run_child({report, map, "--owner", "-2147483648"}).status, 0);
    EXPECT_EQ(test::run_child({report, map, "--owner", "&h7FFFFFFF"}).status, 0);
}

// The fragment lines: the last of the report, after the rulers'.
std::string fragment_lines(const std::string& out) {
    const std::size_t at = out.find("\nfragment");
    return at == std::string::npos ? std::string() : out.substr(at + 1);
}

const std::string kFragmentedMap =
    "0/D:\\\r\n512\r\n2048\r\n60\r\n100\r\n"
    "1:\\whole.txt\r\n6000\r\n2\r\n3\r\n4\r\n"
    "1:\\back.txt\r\n6000\r\n12\r\n11\r\n10\r\n"
    "\"2:\\DIR\\tab\there, and more.txt\",6000\r\n20\r\n22\r\n24\r\n"
    "2:\\DIR\\two.bin\r\n3000000000\r\n30\r\n31\r\n40\r\n41\r\n42\r\n"
    "1:\\cross.txt\r\n4096\r\n50\r\n31\r\n";

TEST_F(ReportProcess, FragmentLinesRankTheMostFragmentedFirst) {
    const std::string map = dir.write("map.mxt", kFragmentedMap);
    const std::string all =
        "fragments\t1\t3\t3\t6000\t1:\\back.txt\n"
        "fragments\t2\t3\t3\t6000\t2:\\DIR\\tab\\there, and more.txt\n"
        "fragments\t3\t2\t5\t3000000000\t2:\\DIR\\two.bin\n"
        "fragments\t4\t2\t2\t4096\t1:\\cross.txt\n";
    const std::string totals = "fragmented\t4\t13\n";
    const struct {
        std::vector<std::string> args;
        std::string lines;
    } cases[] = {
        {{"--fragments"}, all + totals},
        {{"--fragments", "2"}, all.substr(0, all.find("fragments\t3")) + totals},
        {{"--fragments", "0"}, totals},
        {{"--fragments", "99", "--owner", "31"}, all + totals},
        {{"--owner", "31", "--fragments"}, all + totals},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{report, map};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const test::ChildOutcome o = test::run_child(argv);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(fragment_lines(o.out), c.lines);
    }
}

TEST_F(ReportProcess, FragmentLinesShowTwentyByDefaultAndKeepAFailedLoadsStatus) {
    std::string text = "0/D:\\\r\n512\r\n2048\r\n60\r\n1000\r\n";
    for (int f = 0; f < 25; ++f) {
        text += "1:\\f" + std::to_string(f) + "\r\n100\r\n";
        // Entry f in f + 2 runs of one cluster each: the last one first.
        for (int r = 0; r < f + 2; ++r) text += std::to_string(2 + f * 40 + r * 2) + "\r\n";
    }
    const std::string whole = dir.write("many.mxt", text);
    const test::ChildOutcome o = test::run_child({report, whole, "--fragments"});
    EXPECT_EQ(o.status, 0);
    const std::string lines = fragment_lines(o.out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 21);
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "fragments\t1\t26\t26\t100\t1:\\f24");
    EXPECT_NE(lines.find("fragments\t20\t7\t7\t100\t1:\\f5\nfragmented\t25\t"), std::string::npos)
        << lines;
    // A load that fails on its last field still lists what it read, with status 1.
    const std::string broken = dir.write("broken.mxt", text + "1:\\x\r\n100\r\n99999999999\r\n");
    const test::ChildOutcome failed = test::run_child({report, broken, "--fragments", "1"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(fragment_lines(failed.out),
              "fragments\t1\t26\t26\t100\t1:\\f24\nfragmented\t25\t350\n");  // 2 + 3 + ... + 26
    EXPECT_EQ(test::run_child({report, broken}).status, 1);
}

// The sample is mirelt7's map of the FAT16 demo drive: several levels of folders (path
// numbers 0 to 8), Japanese and quoted names, fragmented files.
TEST_F(ReportProcess, BundledSampleLoadsOnDriveD) {
    const test::ChildOutcome o = test::run_child({report, MIRELT_SAMPLE_PATH});
    ASSERT_EQ(o.status, 0) << o.out;
    const test::ReportOutput shown(o.out);
    const std::vector<std::string> drive = shown.fields("drive");
    ASSERT_EQ(drive.size(), 5u) << o.out;
    EXPECT_EQ(drive[0], "D:");
    EXPECT_EQ(drive[1], "512");
    EXPECT_EQ(drive[2], "2048");
    EXPECT_EQ(drive[4], "8167");  // mkfs.fat -F 16 -s 4 on 16 MiB
    EXPECT_EQ(std::stoll(drive[4]) - std::stoll(drive[3]), 708);
    std::array<long long, 5> body{};
    std::array<long long, 5> totals{};
    for (const test::ReportLine& line : shown.all("table")) {
        const std::vector<std::string>& f = line.fields;
        ASSERT_EQ(f.size(), 6u) << testing::PrintToString(f);
        const int row = std::stoi(f[0]);
        std::array<long long, 5> c{};
        for (std::size_t i = 0; i < 5; ++i) c[i] = std::stoll(f[i + 1]);
        EXPECT_EQ(c[4], c[0] + c[1] + c[2] + c[3]) << testing::PrintToString(f);
        for (std::size_t i = 0; i < 5; ++i) (row < 7 ? body : totals)[i] += c[i];
    }
    // The totals row holds rows 0 to 6 plus the path 7 folder (one directory, one cluster);
    // the path 8 file is counted in a hidden row.
    EXPECT_EQ(totals[0], body[0] + 1);
    EXPECT_EQ(totals[4], body[4] + 1);
    EXPECT_GT(totals[3], 0);  // fragmented files
}

}  // namespace
}  // namespace mirelt
