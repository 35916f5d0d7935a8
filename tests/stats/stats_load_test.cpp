// Cluster map files loaded through the real loader, with the statistics panel and the
// map painter as its displays: the box texts, table and summary that a load leaves.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "display/map_painter.h"
#include "mapdata/map_loader.h"
#include "recording_controls.h"
#include "stats/stats_panel.h"
#include "tests/support/recording_display.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

using test::Op;
using test::RecordingControls;

class StatsLoadTest : public testing::Test {
  protected:
    StatsLoadTest() {
        display.on_beep = [this] { controls.beep(); };
        panel.set_table_scale();
        panel.clear_figures();
    }

    // Writes the fields one a line, CR LF, as the scanner does.
    std::string write_map(const std::string& name, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        return dir_.write(name, text);
    }

    std::string load(const std::vector<std::string>& lines) {
        const std::string path = write_map("Mirelt_C.mxt", lines);
        loader.disp_map(path);
        return path;
    }

    // The texts printed on one picture, in order.
    std::vector<std::string> printed(int picture) const {
        std::vector<std::string> out;
        for (const Op& op : controls.ops(picture, "print")) out.push_back(op.text);
        return out;
    }

    // The category table as printed: 8 rows of 5 counts, totals last.
    std::vector<std::vector<std::string>> printed_table() const {
        std::vector<std::string> counts;
        bool after_clear = false;
        for (const Op& op : controls.log) {
            if (op.picture != 2) continue;
            if (op.kind == "clear") {
                after_clear = true;
                counts.clear();
            } else if (after_clear && op.kind == "print" && op.x1 >= 140 && op.y1 >= 12 &&
                       op.y1 != 81) {
                counts.push_back(op.text);
            }
        }
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = 0; i + 5 <= counts.size(); i += 5) {
            rows.emplace_back(counts.begin() + static_cast<long>(i),
                              counts.begin() + static_cast<long>(i + 5));
        }
        return rows;
    }

    test::TempDir dir_{"stats"};
    AppState state;
    RecordingControls controls;
    // The loader's host, kept for inspection; the real panel and painter on recording surfaces.
    test::RecordingDisplay display{state, {"A:", "C:"}};
    StatsPanel panel{state, controls, [this] { display.beep(); }};
    MapPainter painter{state, controls};
    MapLoader loader{state, display, panel, painter};
};

// A 16 MiB drive: 4096 clusters of 4096 bytes, 85 free; a directory and three files.
const std::vector<std::string> kTypicalMap = {
    "0/C:\\",           "512",  "4096", "85", "4096",
    "0:C:\\DIR\\",      "0",    "2",    "3",        // one directory, one contiguous cluster
    "1:C:\\DIR\\A.TXT", "2048", "4",                // half a cluster
    "1:C:\\DIR\\B.TXT", "8192", "5",    "6",  "9",  // two whole clusters, one jump
    "3:C:\\DIR\\C.TXT", "5000", "10",   "7",        // 5000 of 8192 bytes, chain goes back
};

TEST_F(StatsLoadTest, TypicalMapFillsEveryBox) {
    load(kTypicalMap);
    ASSERT_TRUE(display.messages.empty()) << display.messages.front();

    const std::pair<int, const char*> boxes[] = {
        {1, "クラスタ不連続率(%) =  0.05"},
        {2, "セクタ長 = 200H"},
        {3, "クラスタ長 = 1000H"},
        {4, "クラスタ総数 = 1000H"},
        {5, "空クラスタ数 = 0055H"},
        {6, "ドライブ使用率 （％）  = 97.92%"},
        {7, "ドライブ空容量(ﾊﾞｲﾄ) = 348,160"},
        {8, "ドライブ全容量(ﾊﾞｲﾄ) = 16,777,216"},
        {10, ""},
        {11, "使用クラスタ数 = 0FABH"},
        {12, "(4,011)"},
        {13, "ドライブ使用量(ﾊﾞｲﾄ) = 16,429,056"},
        {14, "ファイル長総計(ﾊﾞｲﾄ) = 15,240"},
    };
    for (const auto& [n, text] : boxes) EXPECT_EQ(controls.text(n), text) << "Text" << n;
    EXPECT_EQ(controls.frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 = 3)");
    EXPECT_TRUE(controls.text15_visible());
    EXPECT_EQ(display.caption, "ドライブ C:");

    // Ratios 0.5, 1 and 0.6103515625: mean 0.703, deviation 0.214.
    const auto hist_text = printed(4);
    ASSERT_EQ(hist_text.size(), 1u);
    EXPECT_EQ(hist_text[0], "平均 = 0.703   偏差 = 0.214");

    const std::vector<std::vector<std::string>> table = {
        {"     1", "     0", "     1", "     0", "     2"},
        {"     0", "     2", "     1", "     1", "     4"},
        {"     0", "     0", "     0", "     0", "     0"},
        {"     0", "     1", "     0", "     1", "     2"},
        {"     0", "     0", "     0", "     0", "     0"},
        {"     0", "     0", "     0", "     0", "     0"},
        {"     0", "     0", "     0", "     0", "     0"},
        {"     1", "     3", "     2", "     2", "     8"},
    };
    EXPECT_EQ(printed_table(), table);
    // One beep between the rows and the totals, one at the end of the load.
    EXPECT_EQ(controls.ops(0, "beep").size(), 2u);
}

TEST_F(StatsLoadTest, HistogramOfTheTypicalMap) {
    load(kTypicalMap);
    // One file each in bins 4, 6 and 10: peak 10, bars of 10 units.
    const auto bars = controls.ops(4, "box");
    ASSERT_EQ(bars.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        const bool filled = i == 4 || i == 6 || i == 10;
        EXPECT_EQ(bars[i].y1, filled ? 110 : 120) << "bin " << i;
    }
    EXPECT_EQ(printed(7),
              (std::vector<std::string>{" N = 0", "    2", "    4", "    6", "    8", "   10"}));
}

TEST_F(StatsLoadTest, FullDriveShowsNoFreeBytes) {
    load({"0/A:\\", "512", "512", "0", "4", "0:A:\\X.BIN", "2048", "2", "3", "4", "5"});
    ASSERT_TRUE(display.messages.empty());
    EXPECT_EQ(controls.text(5), "空クラスタ数 = 0000H");
    EXPECT_EQ(controls.text(6), "ドライブ使用率 （％）  = 100.00%");
    EXPECT_EQ(controls.text(7), "ドライブ空容量(ﾊﾞｲﾄ) = ");
    EXPECT_EQ(controls.text(13), "ドライブ使用量(ﾊﾞｲﾄ) = 2,048");
    EXPECT_EQ(controls.text(1), "クラスタ不連続率(%) =  0.00");
    EXPECT_EQ(printed(4).at(0), "平均 = 1.000   偏差 = 0.000");
}

TEST_F(StatsLoadTest, PeakOfTwentyFiveGivesLabelsEveryFour) {
    std::vector<std::string> map = {"0/C:\\", "512", "1024", "0", "1000"};
    for (int i = 0; i < 25; ++i) {
        map.push_back("0:C:\\F" + std::to_string(i));
        map.push_back("512");  // half of a 1024-byte cluster
        map.push_back(std::to_string(2 + i));
    }
    load(map);
    ASSERT_TRUE(display.messages.empty());
    EXPECT_EQ(printed(7),
              (std::vector<std::string>{" N = 0", "    4", "    8", "   12", "   16", "   20"}));
    EXPECT_EQ(controls.frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 = 25)");
    EXPECT_EQ(controls.ops(4, "scale").at(0).y2, 300);
}

TEST_F(StatsLoadTest, EqualRatiosLoadWithDeviationZero) {
    // Five files of 1833 of 4096 bytes: the single-precision sums leave a negative
    // difference under the root.
    std::vector<std::string> map = {"0/C:\\", "512", "4096", "0", "100"};
    for (int i = 0; i < 5; ++i) {
        map.push_back("0:C:\\S" + std::to_string(i));
        map.push_back("1833");
        map.push_back(std::to_string(2 + i));
    }
    load(map);
    ASSERT_TRUE(display.messages.empty()) << display.messages.front();
    EXPECT_EQ(printed(4).at(0), "平均 = 0.448   偏差 = 0.000");
}

struct FailureCase {
    const char* name;
    std::vector<std::string> map;
    std::vector<std::pair<int, std::string>> boxes;  // as the failure leaves them
    bool table_printed;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class StatsLoadFailureTest : public StatsLoadTest,
                             public testing::WithParamInterface<FailureCase> {};

TEST_P(StatsLoadFailureTest, GivesTheOneMessageAndLeavesWhatWasDrawn) {
    const FailureCase& c = GetParam();
    const std::string path = load(c.map);
    ASSERT_EQ(display.messages.size(), 1u);
    EXPECT_TRUE(display.messages[0].starts_with("File Nmae " + path + " 読み込みエラー\n"))
        << display.messages[0];
    EXPECT_FALSE(display.busy);
    for (const auto& [n, text] : c.boxes) EXPECT_EQ(controls.text(n), text) << "Text" << n;
    EXPECT_EQ(printed_table().size(), c.table_printed ? 8u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StatsLoadFailureTest,
    testing::Values(
        FailureCase{"ZeroClusters",
                    {"0/C:\\", "512", "4096", "0", "0", "0:C:\\A", "10", "2"},
                    {{2, "セクタ長 = 200H"},
                     {4, "クラスタ総数 = 0000H"},
                     {12, "(0)"},
                     {6, "ドライブ使用率 （％）  = "}},
                    false},
        FailureCase{"NoSizedFile",
                    {"0/C:\\", "512", "4096", "10", "100", "0:C:\\DIR\\", "0", "2", "3", "7"},
                    {{1, "クラスタ不連続率(%) =  1.11"}, {14, "ファイル長総計(ﾊﾞｲﾄ) = "}, {10, ""}},
                    true},
        FailureCase{"NoUsedClusters",
                    {"0/C:\\", "512", "4096", "100", "100", "0:C:\\A", "10"},
                    {{11, "使用クラスタ数 = 0000H"}, {1, "クラスタ不連続率(%) =  "}},
                    true},
        FailureCase{"EmptyFile", {}, {{2, "セクタ長 = "}, {1, "クラスタ不連続率(%) =  "}}, true},
        FailureCase{"UnknownDrive",
                    {"0/Q:\\", "512", "4096", "10", "100", "0:Q:\\A", "10", "2"},
                    {{3, "クラスタ長 = 1000H"}, {13, "ドライブ使用量(ﾊﾞｲﾄ) = 368,640"}},
                    false}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Drives and files past the old 16- and 32-bit limits: each limit on both sides loads,
// with the figures shown in full.
TEST_F(StatsLoadTest, TwoGiBDriveWithFourGiBFilesLoads) {
    load({"0/C:\\", "512", "32768", "10", "65536", "0:C:\\3GIB.BIN", "3221225472", "2",
          "0:C:\\4GIB.BIN", "4294967295", "3", "0:C:\\16BIT.BIN", "1073709056", "4",
          "0:C:\\PAST.BIN", "1073741824", "5"});
    ASSERT_TRUE(display.messages.empty()) << display.messages.front();
    const std::pair<int, const char*> boxes[] = {
        {4, "クラスタ総数 = 10000H"},
        {5, "空クラスタ数 = 000AH"},
        {11, "使用クラスタ数 = FFF6H"},
        {7, "ドライブ空容量(ﾊﾞｲﾄ) = 327,680"},
        {8, "ドライブ全容量(ﾊﾞｲﾄ) = 2,147,483,648"},
        {13, "ドライブ使用量(ﾊﾞｲﾄ) = 2,147,155,968"},
        // 3 GiB + 4 GiB - 1 + 32,767 and 32,768 clusters of 32 KiB.
        {14, "ファイル長総計(ﾊﾞｲﾄ) = 9,663,643,647"},
    };
    for (const auto& [n, text] : boxes) EXPECT_EQ(controls.text(n), text) << "Text" << n;
    EXPECT_EQ(controls.frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 = 4)");
    EXPECT_EQ(state.stats.fill_hist[10], 4);
}

struct CrowdedBinCase {
    int files;
    std::vector<std::string> y_labels;
};

class CrowdedBin : public StatsLoadTest, public testing::WithParamInterface<CrowdedBinCase> {};

// Thousands of small files in one bin, as on a photo card: ymax is files x 12, the bar
// files x 10 high, and each grid line and label where its 32-bit position puts it.
TEST_P(CrowdedBin, LoadsAndDrawsTheHistogram) {
    const int files = GetParam().files;
    std::vector<std::string> map = {"0/C:\\", "512", "512", "0", "60000"};
    for (int i = 0; i < files; ++i) {
        map.push_back("1:C:\\DCIM\\F" + std::to_string(i));
        map.push_back("100");
        map.push_back(std::to_string(2 + i));
    }
    load(map);
    ASSERT_TRUE(display.messages.empty()) << display.messages.front();
    EXPECT_EQ(state.stats.fill_hist[1], files);
    EXPECT_EQ(controls.ops(4, "scale").at(0).y2, files * 12.0);
    const auto bars = controls.ops(4, "box");
    ASSERT_EQ(bars.size(), 11u);
    EXPECT_EQ(bars[1].y1, files * 2.0);
    EXPECT_EQ(bars[0].y1, files * 12.0);
    const auto grid = controls.ops(4, "line");
    ASSERT_EQ(grid.size(), 6u);
    EXPECT_EQ(grid[5].y1, files * 2.0);
    EXPECT_EQ(printed(7), GetParam().y_labels);
    EXPECT_EQ(controls.frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 = " + std::to_string(files) + ")");
}

INSTANTIATE_TEST_SUITE_P(
    AroundSixteenBits, CrowdedBin,
    testing::Values(CrowdedBinCase{2730, {" N = 0", "  546", " 1092", " 1638", " 2184", " 2730"}},
                    CrowdedBinCase{2731, {" N = 0", "  546", " 1092", " 1638", " 2184", " 2730"}},
                    CrowdedBinCase{32767, {" N = 0", " 6552", "13104", "19656", "26208", "32760"}},
                    CrowdedBinCase{32768, {" N = 0", " 6552", "13104", "19656", "26208", "32760"}}),
    [](const auto& info) { return "Files" + std::to_string(info.param.files); });

// Drives of every size load: sparse maps (cluster 2 and the last one listed) around the
// old 16-bit limits of the map geometry and of FAT32's largest drive, each with its cells
// and end marker where the geometry puts them and its figures in full.
struct DriveSizeCase {
    std::int32_t total;
    const char* count_text;     // Text4
    const char* capacity_text;  // Text8
    double last_x, last_y;      // the cell of cluster total + 1
    double end_x, end_y;        // the end marker's corner
};

class DriveSize : public StatsLoadTest, public testing::WithParamInterface<DriveSizeCase> {};

TEST_P(DriveSize, LoadsWithItsCellsEndMarkerAndFigures) {
    const auto& c = GetParam();
    const std::string total = std::to_string(c.total), last = std::to_string(c.total + 1);
    load({"0/C:\\", "512", "4096", "100", total, "0:C:\\A", "10", "2", last});
    ASSERT_TRUE(display.messages.empty()) << display.messages.front();
    EXPECT_EQ(controls.text(4), c.count_text);
    EXPECT_EQ(controls.text(8), c.capacity_text);
    EXPECT_EQ(printed_table().back(),
              (std::vector<std::string>{"     0", "     1", "     0", "     1", "     2"}));
    std::vector<std::pair<double, double>> boxes;
    for (const Op& op : controls.ops(1, "box")) boxes.emplace_back(op.x1, op.y1);
    const std::vector<std::pair<double, double>> expected = {
        {c.end_x, c.end_y}, {5, 2}, {c.last_x, c.last_y}};
    EXPECT_EQ(boxes, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DriveSize,
    testing::Values(DriveSizeCase{523255, "クラスタ総数 = 7FBF7H",
                                  "ドライブ全容量(ﾊﾞｲﾄ) = 2,143,252,480", 1037, 8359, 1041, 8359},
                    DriveSizeCase{523256, "クラスタ総数 = 7FBF8H",
                                  "ドライブ全容量(ﾊﾞｲﾄ) = 2,143,256,576", 1039, 8359, 1043, 8359},
                    DriveSizeCase{1046524, "クラスタ総数 = FF7FCH",
                                  "ドライブ全容量(ﾊﾞｲﾄ) = 4,286,562,304", 1047, 16727, 1051, 16727},
                    // the last cluster ends a row: the marker starts the next one
                    DriveSizeCase{2096126, "クラスタ総数 = 1FFBFEH",
                                  "ドライブ全容量(ﾊﾞｲﾄ) = 8,585,732,096", 1051, 33511, 0, 33519},
                    DriveSizeCase{268435445, "クラスタ総数 = FFFFFF5H",
                                  "ドライブ全容量(ﾊﾞｲﾄ) = 1,099,511,582,720", 1033, 4292599, 1037,
                                  4292599}),
    [](const auto& info) { return "Clusters" + std::to_string(info.param.total); });

TEST_F(StatsLoadTest, ClusterFarPastTheMapIsPaintedOffIt) {
    load({"0/C:\\", "512", "4096", "100", "1000", "0:C:\\A", "10", "2", "2049024"});
    ASSERT_TRUE(display.messages.empty()) << display.messages.front();
    const auto boxes = controls.ops(1, "box");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].y1, 2049024 / 32 * 5 + 2);  // far below the map's 160 units
    EXPECT_EQ(printed_table().back(),
              (std::vector<std::string>{"     0", "     1", "     0", "     1", "     2"}));
}

TEST_F(StatsLoadTest, SecondLoadShowsOnlyTheSecondFile) {
    const std::vector<std::string> other = {"0/A:\\",        "512",    "1024", "2000", "2847",
                                            "0:A:\\BIG.DAT", "100000", "40",   "41",   "90"};
    load(other);
    ASSERT_TRUE(display.messages.empty());
    load(kTypicalMap);
    ASSERT_TRUE(display.messages.empty());
    EXPECT_EQ(controls.text(14), "ファイル長総計(ﾊﾞｲﾄ) = 15,240");
    EXPECT_EQ(controls.frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 = 3)");
    EXPECT_EQ(printed_table().back(),
              (std::vector<std::string>{"     1", "     3", "     2", "     2", "     8"}));
    EXPECT_EQ(state.stats.fill_hist[10], 1);
    EXPECT_EQ(state.stats.fill_hist[9], 0);
}

}  // namespace
}  // namespace mirelt
