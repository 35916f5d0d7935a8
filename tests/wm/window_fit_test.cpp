// The viewer started with a map under a real window manager: Xvfb with openbox, whose
// margins stand for a panel, at two screen sizes and at scale 2. The window manager adds
// its title bar after the window first shows and the panel's room changes after the load;
// each time the table's last row, Text14 and the bottom frames lie inside what the client
// shows, with no scroll bar. Skipped where Xvfb, openbox or xprop is not installed.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace mirelt::test {
namespace {

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// Reads the child's output up to the next empty line (one report), or "" at its end or
// after `seconds`.
std::string next_report(Child& child, int seconds) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (text.find("\n\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd fd{child.out_fd(), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char c;
        if (read(child.out_fd(), &c, 1) != 1) return {};
        text += c;
    }
    return text;
}

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

std::map<std::string, Box> parse_report(const std::string& text) {
    std::map<std::string, Box> boxes;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        Box b;
        std::istringstream(line.substr(tab + 1)) >> b.x >> b.y >> b.w >> b.h;
        boxes[line.substr(0, tab)] = b;
    }
    return boxes;
}

// Where openbox keeps the room of a panel at the screen's bottom edge.
std::string openbox_config(int bottom_margin) {
    return "<?xml version=\"1.0\"?>\n"
           "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
           "  <margins><top>0</top><bottom>" +
           std::to_string(bottom_margin) +
           "</bottom><left>0</left><right>0</right></margins>\n"
           "</openbox_config>\n";
}

// An X server of its own with openbox running on it.
class Desktop {
  public:
    Desktop(const std::string& screen, const std::string& config)
        : xvfb_({xvfb_path(), "-displayfd", "1", "-screen", "0", screen + "x24", "-nolisten", "tcp",
                 "-noreset"}) {
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c;
        pollfd fd{xvfb_.out_fd(), POLLIN, 0};
        while (poll(&fd, 1, 10000) > 0 && read(xvfb_.out_fd(), &c, 1) == 1 && c != '\n')
            number += c;
        display_ = ":" + number;
        wm_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/env", "DISPLAY=" + display_, find_program("openbox"),
                                     "--config-file", config});
    }

    static std::string xvfb_path() { return find_program("Xvfb"); }
    const std::string& display() const { return display_; }
    bool ready() const { return display_.size() > 1; }

    // Whether a window manager has announced itself on the root window.
    bool wait_for_window_manager() const {
        for (int i = 0; i < 100; ++i) {
            const ChildOutcome out =
                run_child({"/usr/bin/env", "DISPLAY=" + display_, find_program("xprop"), "-root",
                           "_NET_SUPPORTING_WM_CHECK"});
            if (out.out.find("window id") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    void reconfigure() const {
        run_child(
            {"/usr/bin/env", "DISPLAY=" + display_, find_program("openbox"), "--reconfigure"});
    }

  private:
    Child xvfb_;
    std::string display_;
    std::unique_ptr<Child> wm_;
};

struct Screen {
    const char* size;
    const char* scale;
};

void PrintTo(const Screen& screen, std::ostream* os) {
    *os << screen.size << " at scale " << screen.scale;
}

class WindowFitTest : public testing::TestWithParam<Screen> {};

void expect_fits(const std::map<std::string, Box>& boxes, const std::string& what) {
    ASSERT_EQ(boxes.count("viewport"), 1u) << what;
    const Box view = boxes.at("viewport");  // width, height in x, y
    EXPECT_EQ(boxes.at("scrollbars").x, 0) << what << ": horizontal scroll bar";
    EXPECT_EQ(boxes.at("scrollbars").y, 0) << what << ": vertical scroll bar";
    for (const char* name : {"Picture2", "Text14", "Frame3", "Frame5"}) {
        const Box b = boxes.at(name);
        EXPECT_GE(b.y, 0) << what << ": " << name;
        EXPECT_LE(b.y + b.h, view.y) << what << ": " << name << " cut at the bottom";
        EXPECT_LE(b.x + b.w, view.x) << what << ": " << name << " cut at the right";
    }
}

TEST_P(WindowFitTest, BottomRowInsideTheClientBeforeAndAfterThePanelChanges) {
    if (Desktop::xvfb_path().empty() || find_program("openbox").empty() ||
        find_program("xprop").empty())
        GTEST_SKIP() << "needs Xvfb, openbox and xprop";
    const Screen screen = GetParam();
    TempDir dir("window-fit");
    const std::string config = dir.write("rc.xml", openbox_config(32));
    Desktop desktop(screen.size, config);
    ASSERT_TRUE(desktop.ready()) << "Xvfb did not start";
    ASSERT_TRUE(desktop.wait_for_window_manager()) << "openbox did not start";

    Child probe({"/usr/bin/env", "DISPLAY=" + desktop.display(), "QT_QPA_PLATFORM=xcb",
                 std::string("QT_SCALE_FACTOR=") + screen.scale, WINDOW_FIT_PROBE, dir.path(),
                 MIRELT_SAMPLE_MAP});
    const std::string first = next_report(probe, 30);
    ASSERT_FALSE(first.empty()) << "the viewer did not settle with its map";
    const auto before = parse_report(first);
    expect_fits(before, std::string(screen.size) + " at start");

    // The panel grows after the load: the window manager makes the window shorter.
    write_file(config, openbox_config(120));
    desktop.reconfigure();
    const std::string second = next_report(probe, 30);
    ASSERT_FALSE(second.empty()) << "no new layout after the panel grew";
    const auto after = parse_report(second);
    EXPECT_LT(after.at("viewport").y, before.at("viewport").y);
    expect_fits(after, std::string(screen.size) + " after the panel grew");
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowFitTest,
                         testing::Values(Screen{"1024x768", "1"}, Screen{"1920x1080", "1"},
                                         Screen{"1920x1080", "2"}),
                         [](const testing::TestParamInfo<Screen>& info) {
                             std::string name =
                                 std::string(info.param.size) + "_scale" + info.param.scale;
                             return name;
                         });

}  // namespace
}  // namespace mirelt::test
