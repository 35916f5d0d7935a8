// The statistics panel's logic on recording surfaces: what is drawn and printed where,
// the box texts, and the failures that end a load.

#include "stats/stats_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "display/colors.h"
#include "mapdata/load_failure.h"
#include "recording_controls.h"
#include "tests/support/state_printers.h"

namespace mirelt {
namespace {

using test::Op;
using test::RecordingControls;

// What the loader adds for one sized file of the given fill ratio.
void add_ratio(MapStatistics& st, float ratio) {
    // The squares are summed beside the plain values because the deviation is taken from the root
    // of mean square minus squared mean. The arithmetic on ratio is single precision, so tests
    // that depend on rounding see it here too.
    st.fill_sum += ratio;
    st.fill_sq_sum += ratio * ratio;
    st.file_count += 1;
    // Taking away a half before rounding puts each ratio in the bin of the tenth it lies in. In
    // the default rounding mode exact ties go to the even bin: 0.5 gives 4.5 and lands in bin 4,
    // 1.0 gives 9.5 and lands in bin 10. A ratio well above 1.1 would index past the eleven bins.
    const int bin = static_cast<int>(std::nearbyint(static_cast<double>(ratio) * 10 - 0.5));
    st.fill_hist[static_cast<std::size_t>(bin)] += 1;
}

// Tests drive the panel by hand instead of through a loader: they clear the figures, fill the
// shared state directly, often empty the log, call one panel method and then read the boxes and
// the recorded operations.
class StatsPanelTest : public testing::Test {
  protected:
    explicit StatsPanelTest(int screen_height_twips = 11520) : controls(screen_height_twips) {}

    // Replaces the whole drive record. The free count comes before the total, the same order as
    // the fields of a map file.
    void set_drive(std::int32_t sector, std::int32_t cluster, std::int32_t free_clusters,
                   std::int32_t total) {
        state.drive = {"C:", sector, cluster, free_clusters, total};
    }

    // A small finished load: 4096 clusters of 4096 bytes, 85 free, three files.
    void fill_typical_load() {
        // Leaves 4096 - 85 = 4011 used clusters, the divisor of the discontinuity rate.
        set_drive(512, 4096, 85, 4096);
        state.stats.cat_table[7][3] = 0;
        // In each row the last column is the sum of the four before it: 2 + 3 + 3000 + 6 = 3011.
        state.stats.cat_table[0] = {2, 3, 3000, 6, 3011};
        state.stats.cat_table[1] = {0, 1, 990, 4, 995};
        // show_summary takes the rate's count from this cell as it stands. The 6 and 4 in the rows
        // above reach it only when print_cat_table has added them up, so a test that skips that
        // call gets a rate from 2 alone.
        state.stats.cat_table[7][3] = 2;  // a path-7 entry, counted straight into row 7
        // Gives a sum of 1.75, a sum of squares of 1.3125 and one file each in bins 4, 10 and 2.
        for (float r : {0.5f, 1.0f, 0.25f}) add_ratio(state.stats, r);
        state.stats.file_len_total = 1234567;
    }

    // Covers everything since the log was last emptied, so a test that wants the output of one
    // call must clear the log before it.
    std::vector<std::string> printed(int picture) const {
        std::vector<std::string> out;
        for (const Op& op : controls.ops(picture, "print")) out.push_back(op.text);
        return out;
    }

    // Declaration order matters: the panel is built from state and controls and works on them
    // throughout, so both must be constructed before it and outlive it.
    AppState state;
    RecordingControls controls;
    StatsPanel panel{state, controls, [this] { controls.beep(); }};
};

TEST_F(StatsPanelTest, InitialZeroesTheStatisticsAndKeepsDriveAndMapState) {
    MapStatistics& st = state.stats;
    // Every row gets a nonzero value, including those past the totals row, so that the check below
    // can tell which rows are zeroed and which are left alone.
    for (auto& row : st.cat_table) row.fill(9);
    st.fill_hist.fill(4);
    st.file_len_total = 5e6;
    st.file_count = 3;
    st.fill_sum = 2;
    st.fill_sq_sum = 1.5f;
    set_drive(512, 2048, 10, 20);
    const DriveFigures drive_before = state.drive;
    state.map = {1234, true};

    panel.clear_figures();

    // A default-constructed record stands for the zeroed state, so the one comparison covers the
    // table, the histogram and all the sums.
    MapStatistics zeroed;  // but for the rows after the totals row
    for (std::size_t row = kTotalsRow + 1; row < std::size_t{kCatRows}; ++row)
        zeroed.cat_table[row].fill(9);
    EXPECT_EQ(st, zeroed);
    EXPECT_EQ(state.drive, drive_before);
    EXPECT_EQ(state.map, (MapState{1234, true}));
}

TEST_F(StatsPanelTest, InitialResetsEveryBoxToItsBareLabel) {
    panel.clear_figures();
    // These bare labels are also what a load that fails midway leaves in the boxes it has not
    // reached, and the failure tests compare against them.
    const std::pair<int, const char*> boxes[] = {
        {1, "クラスタ不連続率(%) =  "},
        {2, "セクタ長 = "},
        {3, "クラスタ長 = "},
        {4, "クラスタ総数 = "},
        {5, "空クラスタ数 = "},
        {6, "ドライブ使用率 （％）  = "},
        {7, "ドライブ空容量(ﾊﾞｲﾄ) = "},
        {8, "ドライブ全容量(ﾊﾞｲﾄ) = "},
        {10, ""},
        {11, "使用クラスタ数 = "},
        {12, "(       )"},
        {13, "ドライブ使用量(ﾊﾞｲﾄ) = "},
        {14, "ファイル長総計(ﾊﾞｲﾄ) = "},
    };
    for (const auto& [n, text] : boxes) EXPECT_EQ(controls.text(n), text) << "Text" << n;
    EXPECT_EQ(controls.text(9), "<design>");  // the table's caption is not a figure box
    EXPECT_EQ(controls.frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 =   )");
    EXPECT_FALSE(controls.text15_visible());
}

TEST_F(StatsPanelTest, InitialClearsEverySurfaceButTouchesNoScale) {
    panel.clear_figures();
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(controls.ops(n, "clear").size(), 1u) << n;
    // Clearing leaves the coordinate systems alone. The table's scale comes from set_table_scale
    // and those of Pictures 4, 6 and 7 from show_summary.
    for (int n = 1; n <= 7; ++n) EXPECT_TRUE(controls.ops(n, "scale").empty()) << n;
    ASSERT_FALSE(controls.log.empty());
    EXPECT_EQ(controls.log.front().picture, 2);
    EXPECT_EQ(controls.log.front().kind, "clear");
}

TEST_F(StatsPanelTest, InitialDrawsBandsThenGridThenLabels) {
    panel.clear_figures();
    const auto boxes = controls.ops(2, "box");
    // One heading band and eight rows, seven for paths and one for totals, each 10 units high. Row
    // i takes path_color(i - 1), so the totals row has the colour of path 7, which must be white.
    ASSERT_EQ(boxes.size(), 9u);
    EXPECT_EQ(boxes[0].color, kGrey);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(boxes[i].x1, 1);
        EXPECT_EQ(boxes[i].x2, 100);
        EXPECT_EQ(boxes[i].y1, 10 * i);
        EXPECT_EQ(boxes[i].y2, 10 * i + 10);
        if (i >= 1) {
            EXPECT_EQ(boxes[i].color, path_color(i - 1)) << i;
        }
    }
    EXPECT_EQ(boxes[8].color, kWhite);

    const auto lines = controls.ops(2, "line");
    std::vector<double> horizontal, vertical;
    for (const Op& l : lines) {
        EXPECT_EQ(l.color, kBlack);
        // The log doesn't say which loop drew a line, so the lines are sorted by direction. A
        // horizontal one has equal y values and must span the full 1000 units.
        if (l.y1 == l.y2) {
            EXPECT_EQ(l.x1, 0);
            EXPECT_EQ(l.x2, 1000);
            horizontal.push_back(l.y1);
        } else {
            EXPECT_EQ(l.x1, l.x2);
            EXPECT_EQ(l.y1, 0);
            EXPECT_EQ(l.y2, 90);
            vertical.push_back(l.x1);
        }
    }
    EXPECT_EQ(horizontal, (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80}));
    // The first column is 100 units wide and the other five 180 each: 100, 280, 460 and so on up
    // to 1000.
    EXPECT_EQ(vertical, (std::vector<double>{0, 100, 280, 460, 640, 820, 1000}));

    // Order on Picture2: every band before the first grid line, the grid before any text,
    // and the foreground black before the texts.
    std::vector<std::string> kinds;
    for (const Op& op : controls.log) {
        // Runs of the same kind collapse into one entry, so nine bands count as a single "box". If
        // a line were drawn between two bands, "box" would appear twice and the comparison below
        // would fail.
        if (op.picture == 2 && (kinds.empty() || kinds.back() != op.kind)) {
            kinds.push_back(op.kind);
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"clear", "box", "fore", "line", "print"}));
    EXPECT_EQ(controls.ops(2, "fore").at(0).color, kBlack);

    struct Label {
        double x, y;
        std::string text;
    };
    // Listed in the order of printing, since the comparison goes by index. Path labels sit one
    // unit below the top of their row: path 3 is in the row from 40 to 50, so its y is 41.
    const std::vector<Label> expected = {
        {40, 11, " 0"},     {40, 21, " 1"},    {40, 31, " 2"},     {40, 41, " 3"},
        {40, 51, " 4"},     {40, 61, " 5"},    {40, 71, " 6"},     {140, 1, "Dir数"},
        {315, 1, "File数"}, {500, 1, "連 続"}, {660, 1, "不連続"}, {860, 1, "合 計"},
        {8, 1, "パス"},     {8, 81, "合計"},
    };
    const auto prints = controls.ops(2, "print");
    ASSERT_EQ(prints.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(prints[i].text, expected[i].text);
        EXPECT_EQ(prints[i].x1, expected[i].x) << expected[i].text;
        EXPECT_EQ(prints[i].y1, expected[i].y) << expected[i].text;
    }
}

TEST_F(StatsPanelTest, TableScaleIsFixed) {
    panel.set_table_scale();
    const auto scales = controls.ops(2, "scale");
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_EQ(scales[0].x1, 0);
    EXPECT_EQ(scales[0].y1, 0);
    // Five units more than the 1000 of the grid, which keeps the rightmost line inside the
    // surface. The height is exactly the nine rows of ten.
    EXPECT_EQ(scales[0].x2, 1005);
    EXPECT_EQ(scales[0].y2, 90);
}

TEST_F(StatsPanelTest, PrintCatTableRightAlignsCountsAndTotalsAfterTheBeep) {
    panel.clear_figures();
    // A reference into the state, not a copy, because the panel writes the totals back into row 7
    // and they are read through it afterwards.
    auto& cat = state.stats.cat_table;
    cat[0] = {1, 2, 3, 4, 10};
    cat[3] = {0, 999999, 1234567, 0, 2234566};
    cat[6] = {5, 0, 0, 0, 5};
    cat[7] = {0, 1, 0, 1, 2};            // path number 7 counts land in the totals row
    cat[8] = {100, 100, 100, 100, 100};  // never shown nor totalled
    controls.log.clear();

    panel.print_cat_table();

    // Each total is rows 0 to 6 plus what row 7 already held. For the files column that is 2 +
    // 999999 + 0 + 1 = 1000002. As the result is stored in row 7, printing again without clearing
    // would count the rows twice.
    const std::vector<std::int32_t> totals = {6, 1000002, 1234570, 5, 2234583};
    for (int col = 0; col < kCatCols; ++col) EXPECT_EQ(cat[7][col], totals[col]) << col;

    const auto& log = controls.log;
    // Seven rows of five counts, one beep and five totals. The exact size also proves that nothing
    // else is drawn during the call.
    ASSERT_EQ(log.size(), 7u * 5 + 1 + 5);
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
            // The counts come row by row, so row 3, column 1 is entry 3 * 5 + 1 = 16, the index
            // used for the width checks below.
            const Op& op = log[static_cast<std::size_t>(row * 5 + col)];
            EXPECT_EQ(op.kind, "print");
            EXPECT_EQ(op.x1, col * 180 + 140);
            EXPECT_EQ(op.y1, row * 10 + 12);
        }
    }
    EXPECT_EQ(log[0].text, "     1");
    EXPECT_EQ(log[4].text, "    10");
    EXPECT_EQ(log[5].text, "     0");
    // Six digits just fill the field. A seventh widens the text and no digit is dropped.
    EXPECT_EQ(log[16].text, "999999");
    EXPECT_EQ(log[17].text, "1234567");  // overruns its field
    // The beep must fall after the last of the 35 counts and before the first total.
    EXPECT_EQ(log[35].kind, "beep");
    const std::vector<std::string> total_texts = {"     6", "1000002", "1234570", "     5",
                                                  "2234583"};
    for (int col = 0; col < 5; ++col) {
        const Op& op = log[static_cast<std::size_t>(36 + col)];
        EXPECT_EQ(op.text, total_texts[col]);
        EXPECT_EQ(op.x1, col * 180 + 140);
        EXPECT_EQ(op.y1, 82);
    }
}

TEST_F(StatsPanelTest, PrintCatTableFailsWhenATotalPassesThirtyTwoBits) {
    // Each value fits 32 bits but their sum, 4,000,000,000, does not. The overflow must end the
    // load as a LoadError and not wrap to a negative total.
    state.stats.cat_table[0][4] = 2'000'000'000;
    state.stats.cat_table[1][4] = 2'000'000'000;
    EXPECT_THROW(panel.print_cat_table(), LoadError);
}

struct DriveCase {
    std::int32_t sector, cluster, free_clusters, total;
    // Only the boxes named here are compared, so a case lists just the figures it is about.
    std::vector<std::pair<int, std::string>> boxes;
};

void PrintTo(const DriveCase& c, std::ostream* os) {
    *os << c.sector << "/" << c.cluster << "/" << c.free_clusters << "/" << c.total;
}

class DriveInfoTest : public StatsPanelTest, public testing::WithParamInterface<DriveCase> {};

TEST_P(DriveInfoTest, FillsTheDriveBoxes) {
    const DriveCase& c = GetParam();
    // Puts the labels in place first, so a case can also check that a box outside the drive
    // figures, such as Text1, keeps its bare label.
    panel.clear_figures();
    set_drive(c.sector, c.cluster, c.free_clusters, c.total);
    panel.show_drive_info();
    for (const auto& [n, text] : c.boxes) EXPECT_EQ(controls.text(n), text) << "Text" << n;
}

// Used clusters are total minus free, and the rate is 1 - free / total: 4096 - 85 = 4011, or
// 0FABH, and 97.92%. Cluster counts are padded to at least four hex digits while the sector and
// cluster lengths are not. A byte count of zero shows as nothing, but the decimal used count shows
// as "(0)".
INSTANTIATE_TEST_SUITE_P(
    Drives, DriveInfoTest,
    testing::Values(
        DriveCase{512,
                  4096,
                  85,
                  4096,
                  {{2, "セクタ長 = 200H"},
                   {3, "クラスタ長 = 1000H"},
                   {4, "クラスタ総数 = 1000H"},
                   {5, "空クラスタ数 = 0055H"},
                   {11, "使用クラスタ数 = 0FABH"},
                   {12, "(4,011)"},
                   {6, "ドライブ使用率 （％）  = 97.92%"},
                   {7, "ドライブ空容量(ﾊﾞｲﾄ) = 348,160"},
                   {8, "ドライブ全容量(ﾊﾞｲﾄ) = 16,777,216"},
                   {13, "ドライブ使用量(ﾊﾞｲﾄ) = 16,429,056"},
                   {1, "クラスタ不連続率(%) =  "}}},
        // A full drive: no free bytes, so the "##,###" count is empty.
        DriveCase{512,
                  2048,
                  0,
                  2847,
                  {{5, "空クラスタ数 = 0000H"},
                   {11, "使用クラスタ数 = 0B1FH"},
                   {12, "(2,847)"},
                   {6, "ドライブ使用率 （％）  = 100.00%"},
                   {7, "ドライブ空容量(ﾊﾞｲﾄ) = "},
                   {8, "ドライブ全容量(ﾊﾞｲﾄ) = 5,830,656"},
                   {13, "ドライブ使用量(ﾊﾞｲﾄ) = 5,830,656"}}},
        // An empty FAT12 floppy: 1 - 2847/2847 is 0, the used count empty.
        DriveCase{512,
                  512,
                  2847,
                  2847,
                  {{3, "クラスタ長 = 200H"},
                   {11, "使用クラスタ数 = 0000H"},
                   {12, "(0)"},
                   {6, "ドライブ使用率 （％）  = 0.00%"},
                   {13, "ドライブ使用量(ﾊﾞｲﾄ) = "}}},
        // More than 16 bits of clusters show every hex digit; the decimal count is whole.
        DriveCase{512,
                  4096,
                  0x10,
                  0x1FFFF,
                  {{4, "クラスタ総数 = 1FFFFH"},
                   {5, "空クラスタ数 = 0010H"},
                   {11, "使用クラスタ数 = 1FFEFH"},
                   {12, "(131,055)"},
                   {8, "ドライブ全容量(ﾊﾞｲﾄ) = 536,866,816"}}},
        // 1 - 21/160 is the single 0.86874998, seen as 0.86875: a half.
        DriveCase{512, 1024, 21, 160, {{6, "ドライブ使用率 （％）  = 86.88%"}}},
        // The largest byte count that still fits 32 bits.
        DriveCase{512,
                  32768,
                  1,
                  65535,
                  {{8, "ドライブ全容量(ﾊﾞｲﾄ) = 2,147,450,880"},
                   {6, "ドライブ使用率 （％）  = 100.00%"}}}));

// Ordinary drives of today: byte counts past 32 bits, every digit shown.
INSTANTIATE_TEST_SUITE_P(LargeDrives, DriveInfoTest,
                         testing::Values(
                             // A 4 GiB FAT32 card of 32 KiB clusters: five hex digits.
                             DriveCase{512,
                                       32768,
                                       100000,
                                       130040,
                                       {{3, "クラスタ長 = 8000H"},
                                        {4, "クラスタ総数 = 1FBF8H"},
                                        {5, "空クラスタ数 = 186A0H"},
                                        {11, "使用クラスタ数 = 7558H"},
                                        {12, "(30,040)"},
                                        {6, "ドライブ使用率 （％）  = 23.10%"},
                                        {7, "ドライブ空容量(ﾊﾞｲﾄ) = 3,276,800,000"},
                                        {8, "ドライブ全容量(ﾊﾞｲﾄ) = 4,261,150,720"},
                                        {13, "ドライブ使用量(ﾊﾞｲﾄ) = 984,350,720"}}},
                             // 2 GiB in all: one past the 32-bit range.
                             DriveCase{512,
                                       32768,
                                       10,
                                       65536,
                                       {{4, "クラスタ総数 = 10000H"},
                                        {7, "ドライブ空容量(ﾊﾞｲﾄ) = 327,680"},
                                        {8, "ドライブ全容量(ﾊﾞｲﾄ) = 2,147,483,648"},
                                        {13, "ドライブ使用量(ﾊﾞｲﾄ) = 2,147,155,968"}}},
                             // The free bytes alone past 32 bits.
                             DriveCase{512,
                                       65536,
                                       40000,
                                       40001,
                                       {{6, "ドライブ使用率 （％）  = 0.00%"},
                                        {7, "ドライブ空容量(ﾊﾞｲﾄ) = 2,621,440,000"},
                                        {8, "ドライブ全容量(ﾊﾞｲﾄ) = 2,621,505,536"},
                                        {13, "ドライブ使用量(ﾊﾞｲﾄ) = 65,536"}}},
                             // Far past: the largest figures the map holds.
                             DriveCase{512,
                                       2147483647,
                                       0,
                                       2147483647,
                                       {{3, "クラスタ長 = 7FFFFFFFH"},
                                        {4, "クラスタ総数 = 7FFFFFFFH"},
                                        {11, "使用クラスタ数 = 7FFFFFFFH"},
                                        {12, "(2,147,483,647)"},
                                        {7, "ドライブ空容量(ﾊﾞｲﾄ) = "},
                                        {8, "ドライブ全容量(ﾊﾞｲﾄ) = 4,611,686,014,132,420,609"},
                                        {13, "ドライブ使用量(ﾊﾞｲﾄ) = 4,611,686,014,132,420,609"}}},
                             // A negative free count: all eight hex digits, a negative byte count.
                             DriveCase{512,
                                       4096,
                                       -1,
                                       100,
                                       {{5, "空クラスタ数 = FFFFFFFFH"},
                                        {11, "使用クラスタ数 = 0065H"},
                                        {7, "ドライブ空容量(ﾊﾞｲﾄ) = -4,096"},
                                        {13, "ドライブ使用量(ﾊﾞｲﾄ) = 413,696"}}}));

TEST_F(StatsPanelTest, DriveInfoFailsOnZeroClustersAfterTheCountBoxes) {
    panel.clear_figures();
    // With no clusters the rate would divide by zero. The count boxes are filled before that
    // division, so they keep their new values while the rate and the capacity after it stay at
    // their labels.
    set_drive(512, 4096, 0, 0);
    EXPECT_THROW(panel.show_drive_info(), LoadError);
    EXPECT_EQ(controls.text(4), "クラスタ総数 = 0000H");
    EXPECT_EQ(controls.text(12), "(0)");
    EXPECT_EQ(controls.text(6), "ドライブ使用率 （％）  = ");
    EXPECT_EQ(controls.text(8), "ドライブ全容量(ﾊﾞｲﾄ) = ");
}

TEST_F(StatsPanelTest, DriveInfoFailsWhenTheUsedCountPassesThirtyTwoBits) {
    panel.clear_figures();
    // Total minus free is 1 + 2,147,483,648, two past the largest 32-bit value. The lowest value
    // is written as a difference because 2147483648 itself does not fit a 32-bit int.
    set_drive(512, 4096, -2147483647 - 1, 1);
    EXPECT_THROW(panel.show_drive_info(), LoadError);
    // The bare label shows that the used count is worked out before the free count is displayed.
    EXPECT_EQ(controls.text(5), "空クラスタ数 = ");
}

TEST_F(StatsPanelTest, SummaryShowsRateTotalMeanAndCaption) {
    panel.clear_figures();
    fill_typical_load();
    // Stands for the last path shown during a load, which the summary must wipe.
    controls.set_text(10, "0:\\WORK\\LAST.TXT");
    controls.log.clear();

    panel.show_summary();

    // 2 of 4011 used clusters are not contiguous: 0.0498628...%.
    EXPECT_EQ(controls.text(1), "クラスタ不連続率(%) =  0.05");
    EXPECT_EQ(controls.text(14), "ファイル長総計(ﾊﾞｲﾄ) = 1,234,567");
    EXPECT_EQ(controls.text(10), "");
    EXPECT_EQ(controls.frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 = 3)");
    EXPECT_TRUE(controls.text15_visible());

    // Mean 1.75 / 3 = 0.583; deviation sqrt(1.3125 / 3 - 0.5833^2) = 0.312.
    const auto text = controls.ops(4, "print");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, "平均 = 0.583   偏差 = 0.312");
    // The mean's y is half the histogram's peak. With one file in a bin the peak is at its lowest
    // value, 10, so y is 5.
    EXPECT_EQ(text[0].x1, 50);
    EXPECT_EQ(text[0].y1, 5);
}

TEST_F(StatsPanelTest, SummaryRateAndMeanRoundHalvesUp) {
    panel.clear_figures();
    set_drive(512, 1024, 0, 1600);
    state.stats.cat_table[7][3] = 1;  // 1 / 1600 x 100 = 0.0625 exactly
    // 0.8125 and its square are exact in binary and so are their sums, which makes the deviation
    // exactly zero and the mean a true half in the third decimal. It must show as 0.813, where
    // rounding to even would give 0.812.
    for (int i = 0; i < 4; ++i) add_ratio(state.stats, 0.8125f);
    panel.show_summary();
    EXPECT_EQ(controls.text(1), "クラスタ不連続率(%) =  0.06");
    EXPECT_EQ(printed(4).at(0), "平均 = 0.813   偏差 = 0.000");
}

// The rate and the mean are singles stored just below the decimal halves they stand for;
// they show rounded as those halves.
TEST_F(StatsPanelTest, SummaryRoundsSinglesAsTheirSevenDigitValues) {
    struct Case {
        std::int32_t scattered, used;
        float ratio;
        const char* rate;
        const char* mean_line;
    };
    // 21 / 160 is 13.125% and 9 / 4000 is 0.225%, both halves at two decimals. The ratios 0.0045
    // and 0.0075 are halves at three.
    const Case cases[] = {
        {21, 160, 0.0045f, "クラスタ不連続率(%) =  13.13", "平均 = 0.005   偏差 = 0.000"},
        {9, 4000, 0.0075f, "クラスタ不連続率(%) =  0.23", "平均 = 0.008   偏差 = 0.000"},
    };
    for (const Case& c : cases) {
        // Needed on each pass, since add_ratio accumulates. Without it the second case would
        // average both ratios to 0.006.
        panel.clear_figures();
        set_drive(512, 1024, 0, c.used);
        state.stats.cat_table[7][3] = c.scattered;
        add_ratio(state.stats, c.ratio);
        // The printed line is looked up as the first on Picture4, so the previous case's line has
        // to be gone.
        controls.log.clear();
        panel.show_summary();
        EXPECT_EQ(controls.text(1), c.rate);
        EXPECT_EQ(printed(4).at(0), c.mean_line) << c.ratio;
    }
}

TEST_F(StatsPanelTest, EqualRatiosGiveDeviationZeroEvenWhenRoundingGoesNegative) {
    panel.clear_figures();
    set_drive(512, 1024, 0, 100);
    const float ratio = 0.103f;
    for (int i = 0; i < 3; ++i) add_ratio(state.stats, ratio);
    const MapStatistics& st = state.stats;
    const float mean = st.fill_sum / st.file_count;
    // Held in a float of its own, so the check below subtracts one single from another.
    const float mean_squared = mean * mean;
    // Guards the fixture itself. If the sums did not come out negative here, the test would pass
    // without reaching the case it is for, so it stops instead.
    ASSERT_LT(st.fill_sq_sum / st.file_count - mean_squared, 0.0f)
        << "the fixture must produce the negative difference";

    // A negative value under the root must count as zero deviation and neither fail the load nor
    // keep the caption from being set.
    EXPECT_NO_THROW(panel.show_summary());
    EXPECT_EQ(printed(4).at(0), "平均 = 0.103   偏差 = 0.000");
    EXPECT_EQ(controls.frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 = 3)");
}

struct HistogramCase {
    std::vector<std::int32_t> bins;  // 11 bins
    // The largest bin, but at least 10: bins up to 9 still give 10, while a bin of 25 gives 25.
    // Every vertical measure of the histogram is derived from it.
    int peak;
    // Each label is i times a tenth of the peak, with the tenth cut to a whole number first. For
    // 25 the tenth is 2, giving 4, 8 up to 20; for 2731 it is 273, giving 546 for i = 2.
    std::vector<std::string> y_labels;  // i = 0, 2, ..., 10
};

void PrintTo(const HistogramCase& c, std::ostream* os) {
    *os << "peak " << c.peak;
}

class HistogramTest : public StatsPanelTest, public testing::WithParamInterface<HistogramCase> {};

TEST_P(HistogramTest, BarsGridAndLabelsFollowThePeak) {
    const HistogramCase& c = GetParam();
    panel.clear_figures();
    set_drive(512, 1024, 0, 100);
    float count = 0;
    for (std::size_t i = 0; i < c.bins.size(); ++i) {
        // The bins are set directly, without add_ratio, because cases with up to a million files
        // only need the counts.
        state.stats.fill_hist[i] = c.bins[i];
        count += c.bins[i];
    }
    state.stats.file_count = count;
    // These sums give a mean of 1/2 and a mean square of 1/3. The difference under the root is
    // then 1/12, comfortably positive, so the deviation cannot disturb a test about the drawing.
    state.stats.fill_sum = count / 2;
    state.stats.fill_sq_sum = count / 3;
    controls.log.clear();

    panel.show_summary();

    // A file is 10 units high and the scale 12 per file of the peak, so the tallest possible bar
    // leaves a sixth of the picture free above it.
    const double ymax = c.peak * 12;
    for (int n : {4, 6, 7}) ASSERT_EQ(controls.ops(n, "scale").size(), 1u) << n;
    EXPECT_EQ(controls.ops(4, "scale")[0].y2, ymax);
    EXPECT_EQ(controls.ops(4, "scale")[0].x2, 1100);
    // Picture6 has the same width as Picture4 so that its labels line up with the bars, and
    // Picture7 has the same height so that its labels line up with the grid.
    EXPECT_EQ(controls.ops(6, "scale")[0].x2, 1100);
    EXPECT_EQ(controls.ops(6, "scale")[0].y2, 50);
    EXPECT_EQ(controls.ops(7, "scale")[0].x2, 100);
    EXPECT_EQ(controls.ops(7, "scale")[0].y2, ymax);

    const auto bars = controls.ops(4, "box");
    ASSERT_EQ(bars.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(bars[i].color, kRed);
        EXPECT_EQ(bars[i].x1, i * 100);
        EXPECT_EQ(bars[i].x2, i * 100 + 90);
        // y grows downwards, so a bar runs from its top to ymax. With a peak of 25 and 11 files in
        // the bin, ymax is 300 and the top is 300 - 110 = 190. An empty bin still gives a box, of
        // no height.
        EXPECT_EQ(bars[i].y1, ymax - c.bins[static_cast<std::size_t>(i)] * 10) << i;
        EXPECT_EQ(bars[i].y2, ymax);
    }

    const auto grid = controls.ops(4, "line");
    ASSERT_EQ(grid.size(), 6u);
    const auto labels = controls.ops(7, "print");
    ASSERT_EQ(labels.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        // Grid lines go up from the base in steps of twice the peak: for 25 they are at 300, 250,
        // 200, 150, 100 and 50, the last level with the top of a bar of 25 files.
        const double y = ymax - c.peak * 2 * k;
        EXPECT_EQ(grid[k].color, kGreen);
        EXPECT_EQ(grid[k].x1, 0);
        EXPECT_EQ(grid[k].x2, 1100);
        EXPECT_EQ(grid[k].y1, y);
        EXPECT_EQ(grid[k].y2, y);
        EXPECT_EQ(labels[k].text, c.y_labels[static_cast<std::size_t>(k)]);
        EXPECT_EQ(labels[k].x1, 0);
        // Labels are raised by a twelfth of the picture's height, so that the text, which is
        // placed by its top, stands beside its line.
        EXPECT_EQ(labels[k].y1, y - c.peak);
    }
    EXPECT_EQ(printed(4).size(), 1u);
    // Whole-number division: a peak of 25 gives 12.
    EXPECT_EQ(controls.ops(4, "print")[0].y1, c.peak / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Peaks, HistogramTest,
    testing::Values(HistogramCase{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0},
                                  10,
                                  {" N = 0", "    2", "    4", "    6", "    8", "   10"}},
                    HistogramCase{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                                  10,
                                  {" N = 0", "    2", "    4", "    6", "    8", "   10"}},
                    HistogramCase{{3, 0, 25, 0, 0, 11, 0, 0, 0, 0, 24},
                                  25,
                                  {" N = 0", "    4", "    8", "   12", "   16", "   20"}},
                    // Around 16 bits of ymax: 2730 x 12 = 32760, 2731 x 12 = 32772.
                    HistogramCase{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2730},
                                  2730,
                                  {" N = 0", "  546", " 1092", " 1638", " 2184", " 2730"}},
                    HistogramCase{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2731},
                                  2731,
                                  {" N = 0", "  546", " 1092", " 1638", " 2184", " 2730"}},
                    // Around 16 bits of bar height and of files in a bin.
                    HistogramCase{{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 32767},
                                  32767,
                                  {" N = 0", " 6552", "13104", "19656", "26208", "32760"}},
                    HistogramCase{{0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 32768},
                                  32768,
                                  {" N = 0", " 6552", "13104", "19656", "26208", "32760"}},
                    // Six-digit labels keep every digit.
                    HistogramCase{{1000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
                                  1000000,
                                  {" N = 0", "200000", "400000", "600000", "800000", "1000000"}}));

TEST_F(StatsPanelTest, XAxisLabelsAndTheirScreenOffset) {
    // The limit lies just above 12000, so the middle height must still behave like the lowest one.
    for (int height : {11520, 12000, 15360}) {
        RecordingControls c(height);
        // The fixture's controls have a fixed height, so each pass builds its own pair. The state
        // is still the shared one, and clear_figures below must zero it before the next ratio is
        // added.
        StatsPanel p(state, c, [] {});
        p.clear_figures();
        set_drive(512, 1024, 0, 100);
        add_ratio(state.stats, 0.5f);
        c.log.clear();
        p.show_summary();

        const int off = height > 12000 ? 10 : 0;
        const auto labels = c.ops(6, "print");
        // Ten pairs of a value and a tilde, then the closing "1.0". Values therefore have even
        // indexes and tildes odd ones.
        ASSERT_EQ(labels.size(), 21u) << height;
        for (int i = 0; i < 10; ++i) {
            const Op& value = labels[static_cast<std::size_t>(2 * i)];
            const Op& tilde = labels[static_cast<std::size_t>(2 * i + 1)];
            EXPECT_EQ(value.text, "0." + std::to_string(i));
            EXPECT_EQ(value.x1, i * 100 + off);
            EXPECT_EQ(value.y1, 0);
            EXPECT_EQ(tilde.text, "～");
            // The tilde moves by twice the offset of its value. For i = 3 the pair stands at 300
            // and 320 on a low screen and at 310 and 340 on a high one.
            EXPECT_EQ(tilde.x1, i * 100 + off * 2 + 20);
            EXPECT_EQ(tilde.y1, 25);
        }
        EXPECT_EQ(labels[20].text, "1.0");
        EXPECT_EQ(labels[20].x1, off * 2 + 1000);
        EXPECT_EQ(labels[20].y1, 10);
        EXPECT_EQ(c.ops(4, "print").at(0).x1, height > 12000 ? 150 : 50) << height;
    }
}

TEST_F(StatsPanelTest, SummaryFailsWithoutUsedClustersBeforeAnyText) {
    panel.clear_figures();
    // All clusters are free, so the used count that divides the rate is zero. The ratio added next
    // rules out the lack of a sized file as the cause of the failure.
    set_drive(512, 1024, 100, 100);
    add_ratio(state.stats, 0.5f);
    EXPECT_THROW(panel.show_summary(), LoadError);
    EXPECT_EQ(controls.text(1), "クラスタ不連続率(%) =  ");
    EXPECT_TRUE(controls.ops(4, "box").empty());
}

TEST_F(StatsPanelTest, SummaryFailsWithoutASizedFileAfterTheBoxes) {
    panel.clear_figures();
    set_drive(512, 1024, 0, 100);
    // Gives 5 of 100 used clusters, a rate of 5.00% that must already be on show when the missing
    // file count makes the mean fail.
    state.stats.cat_table[7][3] = 5;
    state.stats.file_len_total = 0;
    controls.set_text(10, "0:\\DIR\\");
    EXPECT_THROW(panel.show_summary(), LoadError);
    EXPECT_EQ(controls.text(1), "クラスタ不連続率(%) =  5.00");
    EXPECT_EQ(controls.text(14), "ファイル長総計(ﾊﾞｲﾄ) = ");
    // The last path is wiped before the failure, while the histogram, the caption and Text15 come
    // after it and stay as clear_figures left them.
    EXPECT_EQ(controls.text(10), "");
    EXPECT_TRUE(controls.ops(4, "box").empty());
    EXPECT_EQ(controls.frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 =   )");
    EXPECT_FALSE(controls.text15_visible());
}

TEST_F(StatsPanelTest, SummaryFailsWhenTheHistogramHeightPassesThirtyTwoBits) {
    panel.clear_figures();
    set_drive(512, 1024, 0, 100);
    // The smallest peak that fails: one file fewer gives 2,147,483,640, which still fits.
    state.stats.fill_hist[10] = 178956971;  // x 12 = 2,147,483,652
    state.stats.file_count = 178956976.0f;  // the nearest single
    // Both sums equal the count, so the mean is 1 and the deviation 0 and only the height can
    // cause the failure.
    state.stats.fill_sum = 178956976.0f;
    state.stats.fill_sq_sum = 178956976.0f;
    EXPECT_THROW(panel.show_summary(), LoadError);
    EXPECT_TRUE(controls.ops(4, "box").empty());
    // The height must be checked before Picture4 gets its scale, so a failed load leaves no
    // half-drawn histogram.
    EXPECT_TRUE(controls.ops(4, "scale").empty());
}

}  // namespace
}  // namespace mirelt
