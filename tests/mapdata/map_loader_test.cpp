#include "mapdata/map_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "mapdata/map_statistics.h"
#include "tests/support/recording_display.h"
#include "tests/support/state_printers.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

using Row = std::array<std::int32_t, kCatCols>;
using Log = std::vector<std::string>;

std::string crlf(std::initializer_list<std::string> lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

// A header for drive D: with 512-byte sectors and 2048-byte clusters, 100 clusters, 60 free.
const std::string kHeader = crlf({"0/D:\\", "512", "2048", "60", "100"});

class MapLoaderTest : public testing::Test {
  protected:
    // Loads `content` as a fresh file and returns its path.
    std::string load(const std::string& content, const std::string& name = "map.mxt") {
        const std::string path = dir.write(name, content);
        display.log.clear();
        loader.disp_map(path);
        return path;
    }
    bool failed() const {
        return std::any_of(display.log.begin(), display.log.end(),
                           [](const std::string& e) { return e.starts_with("message "); });
    }
    Log bmp_calls() const {
        Log out;
        for (const auto& e : display.log)
            if (e.starts_with("bmp ")) out.push_back(e);
        return out;
    }
    Row row(int r) const { return state.stats.cat_table[static_cast<std::size_t>(r)]; }

    test::TempDir dir;
    AppState state;
    test::RecordingDisplay display{state};
    MapLoader loader{state, display, display, display, std::chrono::hours(1)};
};

TEST_F(MapLoaderTest, LoadsAMapCallingTheDisplaysInOrder) {
    const std::string path =
        load(kHeader + crlf({"1:\\文書\\", "0", "2", "3", "1:\\a.txt", "3000", "4", "9"}));
    const Log expected{"busy",       "initial",      "events",
                       "drive_info", "select D:",    "caption ドライブ D:",
                       "setup_map",  "mark_map_end", "text 1:\\文書\\",
                       "bmp 1 2",    "bmp 1 3",      "text 1:\\a.txt",
                       "bmp 1 4",    "bmp 1 9",      "table",
                       "summary",    "idle",         "beep"};
    EXPECT_EQ(display.log, expected);
    EXPECT_EQ(state.drive, (DriveFigures{"D:", 512, 2048, 60, 100}));
    EXPECT_EQ(row(1), (Row{1, 1, 1, 1, 4}));
    EXPECT_EQ(row(7), (Row{1, 1, 1, 1, 4}));
    EXPECT_EQ(state.stats.file_count, 1.0f);
    EXPECT_EQ(state.stats.fill_sum, static_cast<float>(3000.0 / 4096));
    EXPECT_EQ(state.stats.fill_hist[7], 1);
    EXPECT_EQ(state.stats.file_len_total, 3000.0);
    EXPECT_EQ(state.texts.work_str, "9");
    EXPECT_EQ(state.map.prev_cluster, 9);
    EXPECT_FALSE(loader.running());
}

// work_str is the last field read when the load ends, however that field was read and
// however the load ended.
TEST_F(MapLoaderTest, LastFieldReadStaysInWorkStr) {
    struct Case {
        const char* name;
        std::string map;
        const char* throw_on;
        const char* last;
    };
    const Case cases[] = {
        {"NumberBeforeTheLineEndAtTheEnd", kHeader + crlf({"1:\\a", "1", "00042"}), "", "00042"},
        {"NumbersOnOneLine", kHeader + "1:\\a\r\n1\r\n5,6,0007,8\r\n", "", "8"},
        {"NumberWithoutLineEnd", kHeader + "1:\\a\r\n1\r\n5,6,123", "", "123"},
        {"NineDigits", kHeader + crlf({"1:\\a", "1", "123456789", "5"}), "bmp", "123456789"},
        // An entry's size is read with its record, not as a field of its own.
        {"EntryAfterNumbers", kHeader + crlf({"1:\\a", "1", "5", "1:\\b", "77"}), "", "1:\\b"},
        {"PaintingTheNumberFails", kHeader + crlf({"1:\\a", "1", "5", "6"}), "bmp", "5"},
        {"ClusterOutOfRange", kHeader + crlf({"1:\\a", "1", "5", "-2147483649", "6"}), "",
         "-2147483649"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display.throw_on = c.throw_on;
        state.texts.work_str = "stale";
        load(c.map);
        EXPECT_EQ(state.texts.work_str, c.last);
    }
}

TEST_F(MapLoaderTest, ChainSevenEightNineTwenty) {
    load(kHeader + crlf({"2:\\f", "100", "7", "8", "9", "20"}));
    EXPECT_EQ(row(2), (Row{0, 1, 2, 1, 4}));
    EXPECT_FALSE(failed());
}

TEST_F(MapLoaderTest, CommaInsideAnEntrySplitsIt) {
    // "b.txt" becomes the size (no numeral: 0), and the real size is taken for a cluster.
    load(kHeader + crlf({"1:\\a,b.txt", "5000", "30", "31", "1:\\c", "10"}));
    EXPECT_EQ(bmp_calls(), (Log{"bmp 1 5000", "bmp 1 30", "bmp 1 31"}));
    EXPECT_EQ(row(1), (Row{0, 1, 1, 1, 3}));
    EXPECT_EQ(state.stats.file_count, 1.0f);  // only "1:\c"
    EXPECT_EQ(state.stats.file_len_total, 10.0);
}

TEST_F(MapLoaderTest, QuotedEntryKeepsItsComma) {
    load(kHeader + crlf({"\"1:\\a,b.txt\"", "5000", "30"}));
    EXPECT_EQ(display.count("text 1:\\a,b.txt"), 1u);
    EXPECT_EQ(bmp_calls(), (Log{"bmp 1 30"}));
    EXPECT_EQ(state.stats.file_len_total, 5000.0);
}

TEST_F(MapLoaderTest, NumbersAfterTheHeaderFiguresAreIgnored) {
    load(kHeader + crlf({"77", "78", "1:\\a", "1", "5"}));
    EXPECT_EQ(bmp_calls(), (Log{"bmp 1 5"}));
    EXPECT_EQ(row(7), (Row{0, 1, 0, 0, 1}));
}

TEST_F(MapLoaderTest, IgnoredNumbersAreStillReadAsNumbers) {
    load(kHeader + crlf({"3000000000", "1:\\a", "1", "5"}));
    EXPECT_TRUE(failed());
    EXPECT_EQ(display.count("text 1:\\a"), 0u);
}

TEST_F(MapLoaderTest, PathNumbersEightAndNineArePaintedButNotShown) {
    load(kHeader + crlf({"8:\\a", "1", "5", "6", "9:\\b\\", "0", "7", "1:\\c", "1", "8"}));
    EXPECT_EQ(bmp_calls(), (Log{"bmp 8 5", "bmp 8 6", "bmp 9 7", "bmp 1 8"}));
    EXPECT_EQ(row(8), (Row{0, 1, 1, 0, 2}));
    EXPECT_EQ(row(9), (Row{1, 0, 0, 0, 1}));
    EXPECT_EQ(row(7), (Row{0, 1, 0, 0, 1}));
}

TEST_F(MapLoaderTest, PathSevenLandsInTheTotalsRow) {
    load(kHeader + crlf({"7:\\a", "1", "5", "1:\\b", "1", "8"}));
    EXPECT_EQ(row(7), (Row{0, 2, 0, 0, 2}));
}

TEST_F(MapLoaderTest, DirectoryTakesNoPartInTheFillStatistics) {
    load(kHeader + crlf({"1:\\d\\", "0", "5", "6", "1:\\e", "4096", "1:\\f", "1", "9"}));
    EXPECT_EQ(row(1), (Row{1, 1, 1, 0, 3}));
    EXPECT_EQ(state.stats.file_count, 2.0f);
    EXPECT_EQ(state.stats.fill_hist[10],
              1);  // 4096 bytes fill two clusters exactly, and no clusters listed
}

TEST_F(MapLoaderTest, TwoLoadsInARowEqualOneLoadOfTheSecond) {
    const std::string first =
        kHeader + crlf({"1:\\a", "3000", "4", "5", "9", "2:\\b\\", "0", "12"});
    const std::string second =
        crlf({"0/C:\\", "512", "4096", "10", "200"}) + crlf({"3:\\c", "5000", "20", "21"});
    load(first, "first.mxt");
    load(second, "second.mxt");
    ASSERT_FALSE(failed());
    const MapStatistics after_two = state.stats;

    AppState fresh_state;
    test::RecordingDisplay fresh_display{fresh_state};
    MapLoader fresh{fresh_state, fresh_display, fresh_display, fresh_display,
                    std::chrono::hours(1)};
    fresh.disp_map(dir.write("again.mxt", second));
    EXPECT_EQ(after_two, fresh_state.stats);
    EXPECT_EQ(state.drive.map_drive, "C:");
}

TEST_F(MapLoaderTest, PrevClusterCarriesOverUntilTheFirstEntry) {
    load(kHeader + crlf({"1:\\a", "1", "10"}), "first.mxt");
    load(crlf({"11"}), "second.mxt");  // counted against the previous load's last cluster
    EXPECT_EQ(row(0), (Row{0, 0, 1, 0, 1}));
}

TEST_F(MapLoaderTest, NumbersBeforeAnyRecordAreAFileOfPathZero) {
    load(crlf({"5", "6"}) + kHeader + crlf({"1:\\a", "1"}));
    EXPECT_EQ(bmp_calls(), (Log{"bmp 0 5", "bmp 0 6"}));
    EXPECT_EQ(row(0), (Row{0, 1, 1, 0, 2}));
}

TEST_F(MapLoaderTest, ShortAndEmptyFieldsAreClusterNumbers) {
    load(kHeader + crlf({"1:\\a", "1", "x", "", "7"}));
    EXPECT_EQ(bmp_calls(), (Log{"bmp 1 0", "bmp 1 0", "bmp 1 7"}));
}

TEST_F(MapLoaderTest, ALaterHeaderLaysTheMapOutAgain) {
    load(kHeader + crlf({"1:\\a", "1", "5"}) + crlf({"0/C:", "1024", "4096", "1", "50", "9"}) +
         crlf({"2:\\b", "1", "6"}));
    EXPECT_EQ(display.count("setup_map"), 2u);
    EXPECT_EQ(display.count("caption ドライブ C:"), 1u);
    EXPECT_EQ(bmp_calls(), (Log{"bmp 1 5", "bmp 2 6"}));
    EXPECT_EQ(state.drive.cluster_len, 4096);
}

// Headers that repeat what is shown draw nothing again but the end marker (a map may hold
// one a line); one that changes the figures, the drive or the layout draws what it changes.
TEST_F(MapLoaderTest, RepeatedHeadersRedrawOnlyWhatTheyChange) {
    struct Case {
        const char* name;
        std::vector<std::string> records;  // the map, record groups in order
        std::size_t drive_info, selects, setups, end_marks;
    };
    const std::string entry = crlf({"1:\\a", "1", "5"});
    const std::string more_free = crlf({"0/D:\\", "512", "2048", "61", "100"});
    const std::string on_c = crlf({"0/C:\\", "512", "2048", "60", "100"});
    const std::string larger = crlf({"0/D:\\", "512", "2048", "60", "5000"});
    std::string thousand;
    for (int i = 0; i < 1000; ++i) thousand += kHeader;
    for (const Case& c : {
             Case{"One", {kHeader, entry}, 1, 1, 1, 1},
             Case{"AThousandTheSame", {thousand, entry}, 1, 1, 1, 1000},
             Case{"TheSameAfterTheEntries", {kHeader, entry, kHeader, entry}, 1, 1, 1, 2},
             Case{"OtherFreeCount", {kHeader, entry, more_free, entry}, 2, 1, 1, 2},
             Case{"OtherDrive", {kHeader, on_c, entry}, 1, 2, 1, 2},
             Case{"OtherLayout", {kHeader, larger, kHeader, entry}, 3, 1, 3, 3},
         }) {
        SCOPED_TRACE(c.name);
        std::string map;
        for (const std::string& part : c.records) map += part;
        load(map);
        EXPECT_FALSE(failed());
        EXPECT_EQ(display.count("drive_info"), c.drive_info);
        EXPECT_EQ(display.count("select D:") + display.count("select C:"), c.selects);
        EXPECT_EQ(display.count("setup_map"), c.setups);
        EXPECT_EQ(display.count("mark_map_end"), c.end_marks);
    }
}

TEST_F(MapLoaderTest, Cp932FileIsDecoded) {
    // 1:\文書\ then a file whose last character ソ ends in the byte of "\".
    load(kHeader +
         crlf({"1:\\\x95\xB6\x8F\x91\\", "0", "5", "2:\\\x95\xB6\x8F\x91\\\x83\x5C", "10", "6"}));
    EXPECT_EQ(display.count("text 1:\\文書\\"), 1u);
    EXPECT_EQ(display.count("text 2:\\文書\\ソ"), 1u);
    EXPECT_EQ(row(1), (Row{1, 0, 0, 0, 1}));
    EXPECT_EQ(row(2), (Row{0, 1, 0, 0, 1}));
}

TEST_F(MapLoaderTest, TrailingCtrlZIsNoClusterZero) {
    load(kHeader + crlf({"1:\\a", "1", "5"}) + "\x1A");
    EXPECT_EQ(bmp_calls(), (Log{"bmp 1 5"}));
    EXPECT_FALSE(failed());
}

TEST_F(MapLoaderTest, LfOnlyFileReadsTheSame) {
    load("0/D:\\\n512\n2048\n60\n100\n1:\\a\\\n0\n5\n6\n1:\\b\n1\n7\n");
    EXPECT_EQ(row(1), (Row{1, 1, 1, 0, 3}));
    EXPECT_FALSE(failed());
}

TEST_F(MapLoaderTest, ProcessesEventsBeforeEachTopLevelFieldWhenAlwaysDue) {
    MapLoader eager{state, display, display, display, std::chrono::nanoseconds(0)};
    display.log.clear();
    eager.disp_map(dir.write("m.mxt", kHeader + crlf({"1:\\a", "1", "5", "6"})));
    const Log expected{
        "busy",      "initial",      "events", "drive_info", "select D:", "caption ドライブ D:",
        "setup_map", "mark_map_end", "events", "text 1:\\a", "events",    "bmp 1 5",
        "events",    "bmp 1 6",      "table",  "summary",    "idle",      "beep"};
    EXPECT_EQ(display.log, expected);
}

// Letting the UI run is paced by time: again once the interval has passed, but not at
// every field of a map read faster than that.
TEST_F(MapLoaderTest, ProcessesEventsAgainOnceTheIntervalHasPassed) {
    constexpr int kClusters = 2000;
    std::string map = kHeader + "1:\\a\r\n1\r\n";
    for (int c = 0; c < kClusters; ++c) map += std::to_string(2 + c % 98) + "\r\n";
    const std::string path = dir.write("long.mxt", map);

    // A clock that only moves while the UI runs, each time by more than the interval.
    EventThrottle::clock::time_point now{};
    MapLoader paced{
        state, display, display, display, std::chrono::milliseconds(1), [&] { return now; }};
    display.on_events = [&] { now += std::chrono::milliseconds(2); };
    display.log.clear();
    paced.disp_map(path);
    display.on_events = nullptr;
    EXPECT_FALSE(failed());
    EXPECT_EQ(display.count("bmp 1 2"), std::size_t(kClusters / 98 + 1));
    const std::size_t events = display.count("events");
    EXPECT_GE(events, 5u) << "each pause outlasts the interval, so the UI runs again";
    EXPECT_LE(events, std::size_t(kClusters / 8)) << "not at every field";

    display.log.clear();
    loader.disp_map(path);  // an hour's interval: only before the first field
    EXPECT_EQ(display.count("events"), 1u);
}

TEST_F(MapLoaderTest, RefusesASecondLoadWhileOneRuns) {
    const std::string other = dir.write("other.mxt", crlf({"0/C:", "1", "1", "1", "1"}));
    int nested = 0;
    display.on_events = [&] {
        EXPECT_TRUE(loader.running());
        ++nested;
        loader.disp_map(other);
    };
    load(kHeader + crlf({"1:\\a", "1", "5"}));
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(display.count("initial"), 1u);
    EXPECT_EQ(state.drive.map_drive, "D:");
    EXPECT_FALSE(failed());
    display.on_events = nullptr;
    load(crlf({"0/C:", "512", "512", "1", "10", "1:\\a", "1", "2"}));
    EXPECT_EQ(state.drive.map_drive, "C:");  // a later load runs normally
}

// The load's message: the one text for every failure, then the reason in Japanese on a
// second line, with no English word in it.
void expect_failure_message(const std::string& logged, const std::string& path) {
    const std::string head = "message File Nmae " + path + " 読み込みエラー\n";
    ASSERT_TRUE(logged.starts_with(head)) << logged;
    const std::string reason = logged.substr(head.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(std::count_if(reason.begin(), reason.end(),
                            [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }),
              0)
        << reason;
}

struct FailureCase {
    const char* name;
    std::string content;
    Log last_calls;  // the end of the log, the message excluded
};

class LoadFailures : public MapLoaderTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFailures, EndThroughTheOneFailurePath) {
    const std::string path = load(GetParam().content);
    ASSERT_GE(display.log.size(), GetParam().last_calls.size() + 1);
    expect_failure_message(display.log.back(), path);
    const Log tail(
        display.log.end() - 1 - static_cast<std::ptrdiff_t>(GetParam().last_calls.size()),
        display.log.end() - 1);
    EXPECT_EQ(tail, GetParam().last_calls);
    EXPECT_EQ(display.count("beep"), 0u);
    EXPECT_FALSE(loader.running());
}

INSTANTIATE_TEST_SUITE_P(
    MapLoader, LoadFailures,
    testing::Values(
        // The table is printed, then the summary divides by zero used clusters.
        FailureCase{"EmptyFile", "", {"busy", "initial", "table", "summary", "idle"}},
        FailureCase{"MissingSizeAtTheEnd", kHeader + crlf({"1:\\a"}), {"text 1:\\a", "idle"}},
        FailureCase{"MissingHeaderFigure", crlf({"0/D:", "512", "2048", "60"}), {"events", "idle"}},
        FailureCase{
            "SizedEntryBeforeAnyHeader", crlf({"1:\\a", "100", "5"}), {"text 1:\\a", "idle"}},
        FailureCase{"UnknownDrive",
                    crlf({"0/Q:", "512", "2048", "60", "100"}),
                    {"drive_info", "select Q:", "idle"}},
        FailureCase{"ShortHeaderHasNoDrive",
                    crlf({"0/", "512", "2048", "60", "100"}),
                    {"drive_info", "select ", "idle"}},
        FailureCase{"HeaderFigureOutOfRange",
                    crlf({"0/D:", "512", "2147483648", "60", "100"}),
                    {"events", "idle"}},
        FailureCase{"ClusterOutOfRange",
                    kHeader + crlf({"1:\\a", "1", "5", "-2147483649"}),
                    {"bmp 1 5", "idle"}},
        FailureCase{"SizeOutOfRange",
                    kHeader + crlf({"1:\\a", "9223372036854775808"}),
                    {"text 1:\\a", "idle"}},
        // 2^31 whole clusters of 2048 bytes: past the 32-bit count of whole clusters.
        FailureCase{"EntryOfTooManyWholeClusters",
                    kHeader + crlf({"1:\\a", "4398046511104"}),
                    {"text 1:\\a", "idle"}},
        FailureCase{"NoSizedEntry",
                    kHeader + crlf({"1:\\d\\", "0", "5"}),
                    {"bmp 1 5", "table", "summary", "idle"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DisplayFailureCase {
    const char* call;
    bool other_exception;
};

class DisplayFailures : public MapLoaderTest,
                        public testing::WithParamInterface<DisplayFailureCase> {};

// A painter's or panel's own limits end the load through the same path.
TEST_P(DisplayFailures, EndTheLoadThroughTheFailurePath) {
    display.throw_on = GetParam().call;
    display.throw_other = GetParam().other_exception;
    const std::string path = load(kHeader + crlf({"1:\\a", "1", "5", "6"}));
    ASSERT_GE(display.log.size(), 3u);
    expect_failure_message(display.log.back(), path);
    EXPECT_EQ(display.log[display.log.size() - 2], "idle");
    EXPECT_EQ(display.log[display.log.size() - 3].substr(0, display.throw_on.size()),
              display.throw_on);
    EXPECT_EQ(display.count("beep"), 0u);
    EXPECT_FALSE(loader.running());
}

INSTANTIATE_TEST_SUITE_P(
    MapLoader, DisplayFailures,
    testing::Values(DisplayFailureCase{"drive_info", false}, DisplayFailureCase{"setup_map", false},
                    DisplayFailureCase{"mark_map_end", false}, DisplayFailureCase{"bmp", false},
                    DisplayFailureCase{"table", false}, DisplayFailureCase{"summary", false},
                    DisplayFailureCase{"bmp", true}),
    [](const auto& info) {
        return std::string(info.param.call) + (info.param.other_exception ? "Other" : "");
    });

// An entry's size reads the same in every form a field can give it, plain digits or
// not, on a line of its own or followed by numbers on the same line.
TEST_F(MapLoaderTest, SizesReadTheSameInEveryForm) {
    const struct {
        const char* size;
        double bytes;
    } cases[] = {{"3000", 3000},
                 {"0003000", 3000},
                 {" 3000", 3000},
                 {"3000 ", 3000},
                 {"\"3000\"", 3000},
                 {"&HBB8", 3000},
                 {"3E3", 3000},
                 {"3000.4", 3000},
                 {"123456789", 123456789},
                 {"1234567890", 1234567890},
                 {"4294967295", 4294967295.0}};
    for (const auto& c : cases) {
        for (const char* after : {"\r\n5\r\n", ",5,6\r\n", "\r\n"}) {
            SCOPED_TRACE(std::string(c.size) + " then " + after);
            load(kHeader + "1:\\a\r\n" + c.size + after);
            ASSERT_FALSE(failed());
            EXPECT_EQ(state.stats.file_len_total, c.bytes);
            EXPECT_EQ(state.stats.file_count, 1.0f);
        }
    }
}

struct LargeSizeCase {
    const char* name;
    const char* size;
    double bytes;
    int bin;
};

class LargeSizes : public MapLoaderTest, public testing::WithParamInterface<LargeSizeCase> {};

// Sizes of 32,768 whole clusters and more, and FAT32 sizes past 2^31, are ordinary files.
TEST_P(LargeSizes, LoadIntoTheFillStatistics) {
    load(kHeader + crlf({"1:\\a", GetParam().size, "5"}));
    ASSERT_FALSE(failed()) << GetParam().size;
    EXPECT_EQ(state.stats.file_len_total, GetParam().bytes);
    EXPECT_EQ(state.stats.file_count, 1.0f);
    EXPECT_EQ(state.stats.fill_hist[static_cast<std::size_t>(GetParam().bin)], 1);
}

INSTANTIATE_TEST_SUITE_P(
    MapLoader, LargeSizes,
    testing::Values(LargeSizeCase{"WholeClusters32767", "67106816", 67106816, 10},
                    LargeSizeCase{"WholeClusters32768", "67108864", 67108864, 10},
                    LargeSizeCase{"WholeClusters32768AndAByte", "67108865", 67108865, 9},
                    LargeSizeCase{"TwoGiB", "2147483648", 2147483648.0, 10},
                    LargeSizeCase{"ThreeGiB", "3221225472", 3221225472.0, 10},
                    // One byte short of 2^32 allocated: the single-precision ratio is 1.
                    LargeSizeCase{"FourGiBLessOne", "4294967295", 4294967295.0, 10},
                    LargeSizeCase{"FourGiBLessOneInHex", "&HFFFFFFFF", 4294967295.0, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapLoaderTest, SizedEntryLoadsOnceAnEarlierLoadSetTheClusterLength) {
    load(kHeader + crlf({"1:\\a", "1", "5"}));
    load(crlf({"1:\\b", "100", "6"}));
    EXPECT_FALSE(failed());
    EXPECT_EQ(state.stats.file_count, 1.0f);
}

TEST_F(MapLoaderTest, FailureKeepsWhatWasCounted) {
    load(kHeader + crlf({"1:\\a", "1", "5", "6", "2:\\b"}));
    EXPECT_TRUE(failed());
    EXPECT_EQ(row(1), (Row{0, 1, 1, 0, 2}));
    EXPECT_EQ(display.count("table"), 0u);
}

TEST_F(MapLoaderTest, TellsWhetherTheLoadReadAHeaderRecord) {
    load(kHeader + crlf({"1:\\a", "1", "5"}));
    EXPECT_TRUE(loader.header_read());
    load(crlf({"1:\\a", "1", "6"}));  // the next load reads none
    EXPECT_FALSE(loader.header_read());
    load(crlf({"0/C:", "512"}));  // cut off before its figures: read all the same
    EXPECT_TRUE(failed());
    EXPECT_TRUE(loader.header_read());
    EXPECT_EQ(state.drive.map_drive, "C:");
    EXPECT_EQ(state.drive.sector_len, 512);
    EXPECT_EQ(state.drive.cluster_len, 2048);  // the previous header's, as still held
}

// Only a regular file is read: a FIFO would block the load until a writer came and
// /dev/zero would never end, so both fail at once, as a missing file or a folder does.
TEST_F(MapLoaderTest, MissingOrNonRegularFileFails) {
    const std::string fifo = dir.file("fifo.mxt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, const char*> cases[] = {
        {dir.file("absent.mxt"), "ファイルがありません"},
        {dir.path(), "通常のファイルではありません"},
        {fifo, "通常のファイルではありません"},
        {"/dev/zero", "通常のファイルではありません"},
    };
    for (const auto& [path, reason] : cases) {
        display.log.clear();
        loader.disp_map(path);
        EXPECT_EQ(display.log, (Log{"busy", "initial", "idle",
                                    "message File Nmae " + path + " 読み込みエラー\n" + reason}));
    }
}

// A huge file of zeros is one field past the field limit: it fails after reading that
// much, not after reading the whole file.
TEST_F(MapLoaderTest, HugeSparseFileFailsAtItsFirstField) {
    const std::string path = dir.write("sparse.mxt", "");
    ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 40), 0);
    loader.disp_map(path);
    EXPECT_EQ(display.log, (Log{"busy", "initial", "events", "idle",
                                "message File Nmae " + path + " 読み込みエラー\n" +
                                    "1 行目: 長すぎるフィールドがあります"}));
}

// Events run while the reader looks ahead through the file to decide its encoding, so
// the window repaints and Quit works from the first byte read of any load.
TEST_F(MapLoaderTest, ProcessesEventsWhileTheEncodingIsDecided) {
    std::string map = kHeader + crlf({"1:\\文書", "1"});
    while (map.size() < 1024 * 1024) map += "5\r\n";
    MapLoader eager{state, display, display, display, std::chrono::nanoseconds(0)};
    display.log.clear();
    eager.disp_map(dir.write("long.mxt", map));
    EXPECT_FALSE(failed());
    const auto first_drawn = std::find(display.log.begin(), display.log.end(), "drive_info");
    ASSERT_NE(first_drawn, display.log.end());
    const auto before = std::count(display.log.begin(), first_drawn, std::string("events"));
    EXPECT_GE(before, 15) << "once per 64 KiB chunk read ahead";
}

}  // namespace
}  // namespace mirelt
