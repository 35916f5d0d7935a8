// The real scanner on a real FAT image, started from the scan dialog, its map loaded
// through the real loader into a recording display.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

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
    struct Cell {
        std::int16_t np;
        std::int32_t mp;
        int entry;  // index into entries
    };
    std::vector<std::string> entries, drives;
    std::vector<Cell> cells;
};

Shown shown_by(const test::RecordingDisplay& display) {
    Shown shown;
    for (const std::string& e : display.log) {
        const std::size_t space = e.find(' ');
        const std::string name = e.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : e.substr(space + 1);
        if (name == "text") {
            shown.entries.push_back(rest);
        } else if (name == "select") {
            shown.drives.push_back(rest);
        } else if (name == "bmp") {
            const std::size_t gap = rest.find(' ');
            shown.cells.push_back({static_cast<std::int16_t>(std::stoi(rest.substr(0, gap))),
                                   std::stoi(rest.substr(gap + 1)), int(shown.entries.size()) - 1});
        }
    }
    return shown;
}

using test::run_tool;

std::string find_tool(const std::vector<std::string>& candidates) {
    for (const std::string& c : candidates)
        if (fs::exists(c)) return c;
    return candidates.front();
}

int entry_index(const Shown& display, const std::string& tail) {
    for (std::size_t i = 0; i < display.entries.size(); ++i) {
        const std::string& e = display.entries[i];
        if (e.size() >= tail.size() && e.compare(e.size() - tail.size(), tail.size(), tail) == 0)
            return int(i);
    }
    return -1;
}

TEST(RealScan, ScansAFat12ImageAndLoadsItsMap) {
    test::TempDir tmp("realscan");
    const std::string app_dir = test::ProgramDir(tmp.file("Program Dir"), {MIRELT7_PATH}).path();

    // 1.44 MB floppy with two-sector (1024-byte) clusters: README.TXT takes 3 clusters,
    // the directory SUB one and SUB\DATA.BIN 5.
    const std::string image = tmp.path() + "/floppy.img";
    run_tool({find_tool({"/usr/sbin/mkfs.fat", "/sbin/mkfs.fat"}), "-C", "-F", "12", "-S", "512",
              "-s", "2", "-n", "SCANTEST", image, "1440"});
    test::write_file(tmp.path() + "/README.TXT", std::string(3000, 'r'));
    test::write_file(tmp.path() + "/DATA.BIN", std::string(5000, 'd'));
    run_tool({"/usr/bin/mcopy", "-i", image, tmp.path() + "/README.TXT", "::/README.TXT"});
    run_tool({"/usr/bin/mmd", "-i", image, "::/SUB"});
    run_tool({"/usr/bin/mcopy", "-i", image, tmp.path() + "/DATA.BIN", "::/SUB/DATA.BIN"});
    test::write_file(app_dir + "/mtools.conf", "drive x: file=\"" + image + "\"\n");

    AppState state;
    state.texts.app_dir = app_dir;
    state.texts.cur_drive = "X:";
    test::RecordingDisplay display(state, {"X:"});
    MapLoader loader(state, display, display, display);
    std::vector<std::string> dialog_messages;
    ScanHooks hooks;
    hooks.initial = [&] { display.initial(); };
    hooks.disp_map = [&](const std::string& path) { loader.disp_map(path); };
    hooks.message_box = [&](const std::string& text) { dialog_messages.push_back(text); };
    ScanDialog dialog(state, hooks);

    dialog.open();
    dialog.findChild<QCheckBox*>("Check3")->setChecked(true);
    test::ConsoleCloser reader;
    dialog.findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(reader.stayed, 1) << "with an option ticked the output stays to be read";

    ASSERT_TRUE(dialog_messages.empty()) << dialog_messages.front();
    ASSERT_TRUE(display.messages.empty()) << display.messages.front();
    EXPECT_TRUE(test::exists(app_dir + "/Mirelt_X.mxt"));
    const Shown shown = shown_by(display);
    EXPECT_EQ(shown.drives, std::vector<std::string>{"X:"});
    EXPECT_EQ(display.count("summary"), 1u);
    EXPECT_EQ(state.drive.map_drive, "X:");
    EXPECT_EQ(state.drive.sector_len, 512);
    EXPECT_EQ(state.drive.cluster_len, 1024);

    constexpr int kUsed = 3 + 1 + 5;
    EXPECT_EQ(state.drive.total_clusters - state.drive.free_clusters, kUsed);
    EXPECT_EQ(int(shown.cells.size()), kUsed);
    std::set<std::int32_t> distinct;
    for (const auto& cell : shown.cells) {
        distinct.insert(cell.mp);
        EXPECT_GE(cell.mp, 2);
        EXPECT_LE(cell.mp, state.drive.total_clusters + 1);
    }
    EXPECT_EQ(int(distinct.size()), kUsed);

    const int readme = entry_index(shown, "README.TXT");
    const int data = entry_index(shown, "DATA.BIN");
    ASSERT_GE(readme, 0);
    ASSERT_GE(data, 0);
    auto cells_of = [&](int entry) {
        return std::count_if(shown.cells.begin(), shown.cells.end(),
                             [&](const auto& c) { return c.entry == entry; });
    };
    EXPECT_EQ(cells_of(readme), 3);
    EXPECT_EQ(cells_of(data), 5);
    EXPECT_EQ(state.stats.file_len_total, 3000.0 + 5000.0);
}

}  // namespace
}  // namespace mirelt
