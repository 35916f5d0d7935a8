// The real scanner on a real FAT image, started from the scan dialog, its map loaded
// through the real loader into a recording display.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "launch/scan_console.h"
#include "launch/scan_dialog.h"
#include "mapdata/map_loader.h"
#include "tests/launch/console_closer.h"
#include "tests/launch/scan_test_support.h"
#include "tests/support/child.h"
#include "tests/support/program_dir.h"
#include "tests/support/recording_display.h"

namespace mirelt {
namespace {

namespace fs = std::filesystem;

// What a load showed, read back from the recording display's log: the entries in
// order, the drives selected and each cluster drawn with the entry it belongs to.
struct Shown {
    // Keeps the two numbers of a "bmp" log entry in their logged order, the first narrowed to 16
    // bits, together with the text entry that came before it.
    struct Cell {
        std::int16_t np;
        std::int32_t mp;
        int entry;  // index into entries
    };
    std::vector<std::string> entries, drives;
    std::vector<Cell> cells;
};

// Splits each log entry at its first blank into a name and the rest, and keeps the "text",
// "select" and "bmp" entries. The log order carries meaning: a cell belongs to the latest text
// logged before it, so reordering the log would give cells to the wrong entry.
Shown shown_by(const test::RecordingDisplay& display) {
    Shown shown;
    for (const std::string& e : display.log) {
        const std::size_t space = e.find(' ');
        const std::string name = e.substr(0, space);
        // A name without arguments must be handled apart: npos + 1 wraps to 0, and substr would
        // return the whole entry as its own argument.
        const std::string rest = space == std::string::npos ? "" : e.substr(space + 1);
        if (name == "text") {
            shown.entries.push_back(rest);
        } else if (name == "select") {
            shown.drives.push_back(rest);
        } else if (name == "bmp") {
            const std::size_t gap = rest.find(' ');
            // After two texts, "bmp 3 17" becomes {3, 17, 1}. A cell logged before the first text
            // gets the entry -1, which matches no index.
            shown.cells.push_back({static_cast<std::int16_t>(std::stoi(rest.substr(0, gap))),
                                   std::stoi(rest.substr(gap + 1)), int(shown.entries.size()) - 1});
        }
    }
    return shown;
}

using test::run_tool;

// Takes the first path that exists, since distributions install the same tool in different
// directories. When none exists the first candidate is returned, so that the caller still has a
// definite path to run. The list must not be empty.
std::string find_tool(const std::vector<std::string>& candidates) {
    for (const std::string& c : candidates)
        if (fs::exists(c)) return c;
    return candidates.front();
}

// Finds the first entry that ends with tail, so "README.TXT" also matches a name logged with text
// in front of it. Returns -1 when none does. The size test comes first because the subtraction
// would wrap for an entry shorter than tail.
int entry_index(const Shown& display, const std::string& tail) {
    for (std::size_t i = 0; i < display.entries.size(); ++i) {
        const std::string& e = display.entries[i];
        if (e.size() >= tail.size() && e.compare(e.size() - tail.size(), tail.size(), tail) == 0)
            return int(i);
    }
    return -1;
}

// The scan dialog for drive `drive` of app_dir, loading into a recording display.
struct ScanWithLoader {
    ScanWithLoader(const std::string& app_dir, const std::string& drive)
        : state(with_drive(app_dir, drive)),
          display(state, {"X:"}),
          loader(state, display, display, display),
          dialog(state, hooks()) {}

    // Makes the state complete before the display, the loader and the dialog are built on it, so
    // their constructors already find the directory and the drive.
    static AppState with_drive(const std::string& app_dir, const std::string& drive) {
        AppState state;
        state.texts.app_dir = app_dir;
        state.texts.cur_drive = drive;
        return state;
    }
    // The callbacks capture this, so the object must stay at its address as long as the dialog can
    // call them. They touch the members when called, not while the hooks are being built.
    ScanHooks hooks() {
        ScanHooks hooks;
        hooks.clear_figures = [this] { display.clear_figures(); };
        hooks.disp_map = [this](const std::string& path) { loader.disp_map(path); };
        hooks.message_box = [this](const std::string& text) { messages.push_back(text); };
        return hooks;
    }

    // The declaration order is the construction order. The state comes first because the display,
    // the loader and the dialog are handed it, and the dialog comes last, so it is destroyed
    // before the objects its callbacks reach.
    AppState state;
    test::RecordingDisplay display;
    MapLoader loader;
    std::vector<std::string> messages;
    ScanDialog dialog;
};

// Goes the whole way from a freshly made image to the drawn map: mkfs and the mtools fill the
// floppy, the dialog runs the scanner, and the loader's calls are read back from the display's
// log. The expected numbers follow from the file sizes chosen here.
TEST(RealScan, ScansAFat12ImageAndLoadsItsMap) {
    test::TempDir tmp("realscan");
    const std::string app_dir = test::ProgramDir(tmp.file("Program Dir"), {MIRELT7_PATH}).path();

    // 1.44 MB floppy with two-sector (1024-byte) clusters: README.TXT takes 3 clusters,
    // the directory SUB one and SUB\DATA.BIN 5.
    const std::string image = tmp.path() + "/floppy.img";
    // The option -C creates the image file itself, 1440 blocks of 1024 bytes long. 512-byte
    // sectors, two to a cluster, give the 1024-byte clusters on which the counts below rest.
    run_tool({find_tool({"/usr/sbin/mkfs.fat", "/sbin/mkfs.fat"}), "-C", "-F", "12", "-S", "512",
              "-s", "2", "-n", "SCANTEST", image, "1440"});
    test::write_file(tmp.path() + "/README.TXT", std::string(3000, 'r'));
    test::write_file(tmp.path() + "/DATA.BIN", std::string(5000, 'd'));
    run_tool({"/usr/bin/mcopy", "-i", image, tmp.path() + "/README.TXT", "::/README.TXT"});
    run_tool({"/usr/bin/mmd", "-i", image, "::/SUB"});
    run_tool({"/usr/bin/mcopy", "-i", image, tmp.path() + "/DATA.BIN", "::/SUB/DATA.BIN"});
    // Ties the drive letter to the image. The path is quoted because it may hold blanks, and the
    // scan asks for "X:" although the letter is in lower case here.
    test::write_file(app_dir + "/mtools.conf", "drive x: file=\"" + image + "\"\n");

    ScanWithLoader scan(app_dir, "X:");
    AppState& state = scan.state;
    test::RecordingDisplay& display = scan.display;
    ScanDialog& dialog = scan.dialog;
    const std::vector<std::string>& dialog_messages = scan.messages;

    dialog.open();
    dialog.findChild<QCheckBox*>("Check3")->setChecked(true);
    // The reader must exist before the click: the click returns only when the scan is over and the
    // console closed, so whatever closes the console has to run from inside that wait.
    test::ConsoleCloser reader;
    dialog.findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(reader.stayed, 1) << "with an option ticked the output stays to be read";
    EXPECT_EQ(reader.title, "ドライブ X: を検索中");
    EXPECT_TRUE(reader.output_shown);

    // The streamed front() is evaluated only when the assertion fails, that is when there is a
    // message, so an empty vector is not accessed.
    ASSERT_TRUE(dialog_messages.empty()) << dialog_messages.front();
    ASSERT_TRUE(display.messages.empty()) << display.messages.front();
    EXPECT_TRUE(test::exists(app_dir + "/Mirelt_X.mxt"));
    const Shown shown = shown_by(display);
    EXPECT_EQ(shown.drives, std::vector<std::string>{"X:"});
    EXPECT_EQ(display.count("summary"), 1u);
    EXPECT_EQ(state.drive.map_drive, "X:");
    EXPECT_EQ(state.drive.sector_len, 512);
    EXPECT_EQ(state.drive.cluster_len, 1024);

    // 3000 bytes round up to 3 clusters of 1024, the directory takes 1 and 5000 bytes round up to
    // 5. The drive's figures, the number of cells and the number of distinct clusters must each
    // give 9, so a cluster drawn twice or left out shows up.
    constexpr int kUsed = 3 + 1 + 5;
    EXPECT_EQ(state.drive.total_clusters - state.drive.free_clusters, kUsed);
    EXPECT_EQ(int(shown.cells.size()), kUsed);
    std::set<std::int32_t> distinct;
    for (const auto& cell : shown.cells) {
        distinct.insert(cell.mp);
        // FAT numbers its data clusters from 2, so the highest valid number is the cluster count
        // plus 1.
        EXPECT_GE(cell.mp, 2);
        EXPECT_LE(cell.mp, state.drive.total_clusters + 1);
    }
    EXPECT_EQ(int(distinct.size()), kUsed);

    const int readme = entry_index(shown, "README.TXT");
    const int data = entry_index(shown, "DATA.BIN");
    ASSERT_GE(readme, 0);
    ASSERT_GE(data, 0);
    // Counts the cells that shown_by gave to one entry, which checks the ownership of clusters and
    // not just their total.
    auto cells_of = [&](int entry) {
        return std::count_if(shown.cells.begin(), shown.cells.end(),
                             [&](const auto& c) { return c.entry == entry; });
    };
    EXPECT_EQ(cells_of(readme), 3);
    EXPECT_EQ(cells_of(data), 5);
    // The total is in file bytes: 8000, not the 8192 that the files' eight clusters hold, and the
    // directory adds nothing.
    EXPECT_EQ(state.stats.file_len_total, 3000.0 + 5000.0);
}

// With no option ticked the console shows the scanner's progress lines: the dialog gives
// way to it, and a warning brings the output into view and keeps the console open.
TEST(RealScan, TheConsoleShowsTheScannersProgress) {
    test::TempDir tmp("realscan");
    const std::string app_dir = tmp.subdir("app");
    fs::copy_file(MIRELT7_PATH, app_dir + "/mirelt7");
    ::chmod((app_dir + "/mirelt7").c_str(), 0755);
    const std::string image = tmp.path() + "/stick.img";
    run_tool(
        {find_tool({"/usr/sbin/mkfs.fat", "/sbin/mkfs.fat"}), "-C", "-F", "16", image, "16384"});
    const std::string files = tmp.subdir("many");
    // Each one-byte file takes a cluster of its own, so there are many entries and chains to count
    // although little data is copied.
    for (int i = 0; i < 300; ++i) test::write_file(files + "/F" + std::to_string(i) + ".TXT", "x");
    run_tool({"/usr/bin/mcopy", "-s", "-i", image, files, "::/"});
    // A stick that holds less than its volume: the scanner warns and goes on.
    fs::resize_file(image, 8 << 20);
    test::write_file(app_dir + "/mtools.conf", "drive x: file=\"" + image + "\"\n");

    // The drive is in lower case here, and the name of the suggested log file below keeps it so.
    ScanWithLoader scan(app_dir, "x:");
    ScanDialog& dialog = scan.dialog;
    dialog.open();
    bool dialog_seen_with_console = false;
    QTimer look;
    // Runs inside the event loop that the click below keeps going and samples the windows every 5
    // ms. One sample with both the console and the dialog visible is enough to set the flag for
    // good.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ScanConsole*>(w) && w->isVisible() && dialog.isVisible())
                dialog_seen_with_console = true;
    });
    look.start(5);
    test::ConsoleCloser reader;
    dialog.findChild<QPushButton*>("Command1")->click();

    ASSERT_EQ(reader.stayed, 1) << "the warning keeps the console open";
    EXPECT_EQ(reader.title, "ドライブ X: を検索中");
    EXPECT_TRUE(reader.output_shown) << "the warning is shown";
    EXPECT_NE(reader.shown.indexOf("the image is truncated"), -1) << reader.shown.toStdString();
    // The directory and its 300 files, all the clusters the drive uses.
    EXPECT_TRUE(
        QRegularExpression(R"(^完了  エントリ 301  クラスタ ([\d,]+) / \1  経過 0:\d\d\.\d$)")
            .match(reader.status)
            .hasMatch())
        << reader.status.toStdString();
    EXPECT_TRUE(reader.bar_full);
    EXPECT_EQ(reader.save_path.toStdString(), app_dir + "/Mirelt_x.log") << "beside the map";
    EXPECT_FALSE(dialog_seen_with_console);
    EXPECT_FALSE(dialog.isVisible());
    // The warning did not turn the scan into a failure: the map was still loaded, and once.
    EXPECT_EQ(scan.display.count("summary"), 1u);
}

}  // namespace
}  // namespace mirelt
