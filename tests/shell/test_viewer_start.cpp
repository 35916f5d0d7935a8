// The viewer as it starts: its command line, a map named there loaded in the real
// window, and the drive list read again while it runs.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/viewer_arguments.h"
#include "app/viewer_start.h"
#include "drives/drive_catalog.h"
#include "drives/drive_list.h"
#include "drives/mount_watcher.h"
#include "launch/scan_dialog.h"
#include "shell/main_window.h"
#include "shell/window_menus.h"
#include "tests/support/child.h"
#include "tests/support/qt_paths.h"

namespace mirelt {
namespace {

using Action = ViewerArguments::Action;

void write_text(const QString& path, const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

TEST(ViewerArguments, HelpVersionMapAndMistakes) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::string map_file;
        std::string error_part;
        std::string image_file = "";
    };
    const Case cases[] = {
        {{}, Action::run, "", ""},
        {{"/maps/Mirelt_D.mxt"}, Action::run, "/maps/Mirelt_D.mxt", ""},
        {{"OLD.MXT"}, Action::run, "OLD.MXT", ""},
        {{"--", "-dash.mxt"}, Action::run, "-dash.mxt", ""},
        {{"--help"}, Action::help, "", ""},
        {{"-h"}, Action::help, "", ""},
        {{"--version"}, Action::version, "", ""},
        // Help and version win over anything else on the line.
        {{"map.mxt", "--bogus", "--version"}, Action::version, "", ""},
        // After "--" a name is a file, even one that looks like an option.
        {{"--", "--help"}, Action::run, "", "", "--help"},
        {{"--bogus"}, Action::usage_error, "", "--bogus"},
        {{"a.mxt", "b.mxt"}, Action::usage_error, "", "one map"},
        {{"a.mxt", "stick.img"}, Action::usage_error, "", "one map"},
        // Any other file is a disk image to add; the window says why when it is none.
        {{"stick.img"}, Action::run, "", "", "stick.img"},
        {{"mxt"}, Action::run, "", "", "mxt"},
    };
    for (const Case& c : cases) {
        const ViewerArguments a = parse_viewer_arguments(c.args);
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(a.action, c.action) << shown;
        EXPECT_EQ(a.map_file, c.map_file) << shown;
        EXPECT_EQ(a.image_file, c.image_file) << shown;
        if (c.error_part.empty())
            EXPECT_EQ(a.error, "") << shown;
        else
            EXPECT_NE(a.error.find(c.error_part), std::string::npos) << shown << ": " << a.error;
    }
    // Without the name, the header record makes a map, as it does for the file type.
    test::TempDir dir;
    const QString named_nothing = test::qt_file(dir, "scan-of-d");
    const QString not_a_map = test::qt_file(dir, "notes");
    write_text(named_nothing, "0/D:\\\r\n512,2048,7459,8167\r\n");
    write_text(not_a_map, "0 D:\r\n");
    EXPECT_EQ(parse_viewer_arguments({named_nothing.toStdString()}).map_file,
              named_nothing.toStdString());
    EXPECT_EQ(parse_viewer_arguments({not_a_map.toStdString()}).image_file,
              not_a_map.toStdString());

    EXPECT_EQ(viewer_version(), "Mirelt95 1.3\n");
    EXPECT_EQ(viewer_usage().rfind("usage: mirelt95", 0), 0u);
}

TEST(ViewerArguments, QtsOwnOptionsAreLeftToQt) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {{"-platform", "offscreen", "a.mxt"}, {"a.mxt"}},
        {{"--platform", "xcb", "-style", "fusion", "--bogus"}, {"--bogus"}},
        {{"-style=fusion", "-reverse", "--stylesheet=x.qss", "img"}, {"img"}},
        {{"-qmljsdebugger=port:1234", "-widgetcount"}, {}},
        {{"--styles", "-platformx", "-"}, {"--styles", "-platformx", "-"}},
        // After "--" everything is a name, Qt's option names too.
        {{"--", "-style", "x"}, {"--", "-style", "x"}},
        {{"-platform"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(without_qt_options(c.args), c.kept) << c.args.front();
    }
}

// The real program with no window system at all (no DISPLAY, no QT_QPA_PLATFORM): its
// own arguments are answered before Qt would need one.
TEST(ViewerArguments, AnsweredWithoutAWindowSystem) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_start;
        std::string err_start;
    };
    const Case cases[] = {
        {{"--bogus"}, 2, "", "mirelt95: unknown option --bogus\nusage: mirelt95"},
        {{"-platform", "xcb", "-x"}, 2, "", "mirelt95: unknown option -x\n"},
        {{"a.mxt", "b.img"}, 2, "", "mirelt95: only one map file or disk image"},
        {{"--help"}, 0, "usage: mirelt95", ""},
        {{"-style", "fusion", "--version"}, 0, "Mirelt95 1.3\n", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{MIRELT95_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        test::ChildOptions options;
        options.empty_environment = true;
        options.stderr_to = test::ChildOptions::Stderr::capture;
        const test::ChildOutcome run = test::run_child(argv, options);
        EXPECT_EQ(run.status, c.status) << c.args.front() << ": " << run.err;
        EXPECT_EQ(run.out.rfind(c.out_start, 0), 0u) << c.args.front() << ": " << run.out;
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << c.args.front() << ": " << run.err;
        if (c.out_start.empty()) {
            EXPECT_EQ(run.out, "") << c.args.front();
        }
        if (c.err_start.empty()) {
            EXPECT_EQ(run.err, "") << c.args.front();
        }
    }
}

std::string text_of(MainWindow& w, int n) {
    return w.controls().text(n);
}

// A program directory whose mtools.conf names drive D:, the drive of the sample map.
struct ProgramDir {
    test::TempDir dir;
    std::string path() const { return dir.path(); }
    QString file(const char* name) const { return test::qt_file(dir, name); }
    FormEnvironment environment() const {
        FormEnvironment env;
        env.screen_pixels = QSize(1024, 768);
        env.twips_per_pixel = 15;
        env.app_dir = path();
        env.drive_sources = DriveSources{{file("mtools.conf").toStdString()}, ""};
        return env;
    }
};

bool wait_for(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QTest::qWait(20);
    return done();
}

TEST(StartViewer, AMapOnTheCommandLineLoadsInTheRealWindowAtOnce) {
    ProgramDir prog;
    const QString image = prog.file("d.img");
    write_text(image, "image");
    write_text(prog.file("mtools.conf"), "drive d: file=\"" + image.toStdString() + "\"\n");
    ViewerArguments args;
    args.map_file = MIRELT_SAMPLE_MAP;
    const auto window = start_viewer(args, prog.environment());
    std::vector<std::string> messages;
    window->set_message_sink([&](const std::string& m) { messages.push_back(m); });
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMaximized());
    ASSERT_TRUE(wait_for([&] { return !text_of(*window, 14).ends_with("= "); }))
        << text_of(*window, 14);
    EXPECT_TRUE(messages.empty()) << messages.front();
    // The sample's figures, as the window shows them after a load.
    EXPECT_EQ(window->windowTitle().toStdString(), "ドライブ D:");
    EXPECT_EQ(text_of(*window, 8), "ドライブ全容量(ﾊﾞｲﾄ) = 16,726,016");
    EXPECT_EQ(text_of(*window, 14), "ファイル長総計(ﾊﾞｲﾄ) = 1,379,692");
    EXPECT_EQ(window->controls().frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 = 37)");
    EXPECT_EQ(window->state().stats.cat_table[7][4], 705);
    // The load is over: the commands that start one work again.
    EXPECT_FALSE(window->menus().menu().load_running());
}

TEST(StartViewer, AMissingMapGivesTheLoadersMessage) {
    ProgramDir prog;
    ViewerArguments args;
    args.map_file = prog.file("gone.mxt").toStdString();
    const auto window = start_viewer(args, prog.environment());
    std::vector<std::string> messages;
    window->set_message_sink([&](const std::string& m) { messages.push_back(m); });
    ASSERT_TRUE(wait_for([&] { return !messages.empty(); }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(args.map_file), std::string::npos) << messages[0];
}

TEST(StartViewer, WithoutAMapNothingLoads) {
    ProgramDir prog;
    const auto window = start_viewer({}, prog.environment());
    std::vector<std::string> messages;
    window->set_message_sink([&](const std::string& m) { messages.push_back(m); });
    QTest::qWait(50);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window->controls().frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 =   )");
}

// The drive list follows the configuration while the viewer runs.
class DriveRefresh : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"q.img", "r.img"}) write_text(prog.file(name), "image");
        configure({'q'});
        window = std::make_unique<MainWindow>(prog.environment());
        window->set_message_sink([this](const std::string& m) { messages.push_back(m); });
    }
    void configure(const std::vector<char>& letters) {
        std::string conf;
        for (char l : letters)
            conf += std::string("drive ") + l + ": file=\"" +
                    prog.file(l == 'q' ? "q.img" : "r.img").toStdString() + "\"\n";
        write_text(prog.file("mtools.conf"), conf);
    }
    QStringList items() const {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i) out << list()->itemText(i).left(2);
        return out;
    }
    DriveList* list() const { return window->widgets().drive2; }
    // The table is read on a worker; `wait`: until its new table is in the list.
    void open_list(bool wait = true) {
        list()->showPopup();
        list()->hidePopup();
        if (wait) {
            ASSERT_TRUE(wait_for([this] { return !window->catalog().reading(); }));
        }
    }

    ProgramDir prog;
    std::unique_ptr<MainWindow> window;
    std::vector<std::string> messages;
};

TEST_F(DriveRefresh, OpeningTheListShowsNewDrivesAndKeepsTheSelection) {
    ASSERT_EQ(items(), QStringList{"q:"});
    ASSERT_EQ(window->state().texts.cur_drive, "Q:");
    configure({'q', 'r'});
    EXPECT_EQ(items(), QStringList{"q:"}) << "not read again before the list opens";
    open_list();
    EXPECT_EQ(items(), (QStringList{"q:", "r:"}));
    EXPECT_EQ(list()->currentText().left(2), "q:");
    EXPECT_EQ(window->state().texts.cur_drive, "Q:");
    EXPECT_EQ(window->windowTitle().toStdString(), "ドライブ Q:");

    // The selected drive moves in the list when one comes before it.
    list()->setCurrentIndex(1);
    ASSERT_EQ(window->state().texts.cur_drive, "R:");
    configure({'r'});
    open_list();
    EXPECT_EQ(items(), QStringList{"r:"});
    EXPECT_EQ(list()->currentText().left(2), "r:");
    EXPECT_EQ(window->state().texts.cur_drive, "R:");
}

TEST_F(DriveRefresh, ADriveThatHasGoneIsNoLongerSelected) {
    configure({'r'});
    open_list();
    EXPECT_EQ(items(), QStringList{"r:"});
    EXPECT_EQ(list()->currentIndex(), -1);
    EXPECT_EQ(window->state().texts.cur_drive, "");
    EXPECT_EQ(window->windowTitle().toStdString(), "Mirelt");
}

TEST_F(DriveRefresh, OpeningTheScanDialogReadsTheTableAgain) {
    configure({'r'});
    window->menuBar()->findChild<QAction*>("serchItem0")->trigger();
    ScanDialog* dialog = window->menus().scan_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(items(), QStringList{"r:"});
    // The drive it would scan has gone: it says so instead of scanning.
    EXPECT_EQ(dialog->windowTitle().toStdString(), "検索ドライブ  ");
    dialog->command1_click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("選択されていません"), std::string::npos) << messages[0];
    dialog->hide();
}

// A map whose drive is not in the list loads all the same: the list gains that drive as
// a map only, selected, until a reading of the list finds it unselected.
TEST_F(DriveRefresh, AMapOfADriveThatIsNotHereLoadsAsAMapOnlyDrive) {
    struct Case {
        const char* header;
        bool loads;
        QStringList items;  // the list after the load
        const char* caption;
    };
    const Case cases[] = {
        {"0/D:\\", true, {"d: [マップのみ]", "q: [q.img]"}, "ドライブ D:"},
        {"0/d:\\", true, {"d: [マップのみ]", "q: [q.img]"}, "ドライブ d:"},
        {"0/Z:\\", true, {"q: [q.img]", "z: [マップのみ]"}, "ドライブ Z:"},
        {"0/Q:\\", true, {"q: [q.img]"}, "ドライブ Q:"},
        // Not a letter and a colon: the load fails as before and the list stays.
        {"0/1:\\", false, {"q: [q.img]"}, "ドライブ Q:"},
        {"0/DX\\", false, {"q: [q.img]"}, "ドライブ Q:"},
        {"0/D\\", false, {"q: [q.img]"}, "ドライブ Q:"},
        {"0/\xc3\xa9:\\", false, {"q: [q.img]"}, "ドライブ Q:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        messages.clear();
        window = std::make_unique<MainWindow>(prog.environment());
        window->set_message_sink([this](const std::string& m) { messages.push_back(m); });
        const QString map = prog.file("map.mxt");
        write_text(map, std::string(c.header) +
                            "\r\n512\r\n2048\r\n10\r\n100\r\n1:\\A.TXT\r\n3000\r\n3\r\n4\r\n");
        window->disp_map(map.toStdString());
        QStringList shown;
        for (int i = 0; i < list()->count(); ++i) shown << list()->itemText(i);
        EXPECT_EQ(shown, c.items);
        EXPECT_EQ(window->windowTitle().toStdString(), c.caption);
        if (c.loads) {
            EXPECT_TRUE(messages.empty()) << messages.front();
            EXPECT_EQ(list()->currentText(), c.items[c.header[2] == 'Z' ? 1 : 0])
                << "the map's drive is selected";
            EXPECT_EQ(window->state().stats.cat_table[7][4], 2);
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(
                messages[0].starts_with("File Nmae " + map.toStdString() + " 読み込みエラー\n"))
                << messages[0];
            EXPECT_EQ(list()->currentText().left(2), "q:");
        }
    }
}

TEST_F(DriveRefresh, AMapOnlyDriveStaysWhileSelectedAndCannotBeScanned) {
    // The scan dialog is open on Q: when the map of D: is loaded.
    window->menuBar()->findChild<QAction*>("serchItem0")->trigger();
    ScanDialog* dialog = window->menus().scan_dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    window->disp_map(MIRELT_SAMPLE_MAP);
    ASSERT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(list()->currentText().toStdString(), "d: [マップのみ]");
    const std::string not_connected =
        "ドライブ D: は接続されていないため検索できません (読み込んだマップのドライブです)。";

    // 実行 in the open dialog and 検索 both say so in one message, and nothing is cleared.
    dialog->command1_click();
    ASSERT_EQ(messages, std::vector<std::string>{not_connected});
    EXPECT_FALSE(dialog->isVisible());
    window->menuBar()->findChild<QAction*>("serchItem0")->trigger();
    EXPECT_EQ(messages, (std::vector<std::string>{not_connected, not_connected}));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(window->state().stats.cat_table[7][4], 705) << "the map stays on the screen";
    EXPECT_FALSE(QFile::exists(prog.file("Mirelt_D.mxt")));

    // Selected, it stays through readings of the list; unselected, the next one drops it.
    open_list();
    EXPECT_EQ(items(), (QStringList{"d:", "q:"}));
    EXPECT_EQ(list()->currentText().left(2), "d:");
    EXPECT_EQ(window->windowTitle().toStdString(), "ドライブ D:");
    list()->setCurrentIndex(1);
    EXPECT_EQ(items(), (QStringList{"d:", "q:"})) << "not before the next reading";
    open_list();
    EXPECT_EQ(items(), QStringList{"q:"});
    EXPECT_EQ(window->state().texts.cur_drive, "Q:");

    // When the drive comes while its map-only entry is selected, the real one takes over.
    window->disp_map(MIRELT_SAMPLE_MAP);
    write_text(prog.file("d.img"), "image");
    write_text(prog.file("mtools.conf"), "drive d: file=\"" + prog.file("d.img").toStdString() +
                                             "\"\ndrive q: file=\"" +
                                             prog.file("q.img").toStdString() + "\"\n");
    open_list();
    EXPECT_EQ(list()->currentText().toStdString(), "d: [d.img]");
}

// Holds the readings on the worker (not those on the window's thread) until let go. Each
// reads the files before it waits, so one let go late brings an old table.
struct ReadGate {
    std::mutex mutex;
    std::condition_variable moved;
    bool held = false;
    int started = 0;  // readings on the worker that reached the gate
    int done = 0;     // and passed it
    const std::thread::id window_thread = std::this_thread::get_id();

    static DriveTableBuilder builder(const std::shared_ptr<ReadGate>& gate) {
        return [gate](const DriveSources& sources) {
            std::vector<Drive> table = build_drive_table(sources);
            if (std::this_thread::get_id() == gate->window_thread) return table;
            std::unique_lock lock(gate->mutex);
            ++gate->started;
            gate->moved.wait(lock, [&] { return !gate->held; });
            ++gate->done;
            return table;
        };
    }
    void hold() {
        const std::lock_guard lock(mutex);
        held = true;
    }
    void let_go() {
        {
            const std::lock_guard lock(mutex);
            held = false;
        }
        moved.notify_all();
    }
    int count(const int ReadGate::*which) {
        const std::lock_guard lock(mutex);
        return this->*which;
    }
};

class HeldReading : public DriveRefresh {
  protected:
    void SetUp() override {
        DriveRefresh::SetUp();
        FormEnvironment env = prog.environment();
        env.drive_table_builder = ReadGate::builder(gate);
        window = std::make_unique<MainWindow>(env);
        window->set_message_sink([this](const std::string& m) { messages.push_back(m); });
    }
    void TearDown() override { gate->let_go(); }
    // Opens the list while the gate holds, until the worker's reading waits at it.
    void read_held() {
        gate->hold();
        const int before = gate->count(&ReadGate::started);
        open_list(false);
        ASSERT_TRUE(wait_for([&] { return gate->count(&ReadGate::started) == before + 1; }));
        ASSERT_TRUE(window->catalog().reading());
    }

    std::shared_ptr<ReadGate> gate = std::make_shared<ReadGate>();
};

TEST_F(HeldReading, TheWindowGoesOnWhileTheTableIsReadAndShowsItOnceIn) {
    // The start reads on the window's thread: the drive is selected at once.
    ASSERT_EQ(items(), QStringList{"q:"});
    ASSERT_EQ(window->state().texts.cur_drive, "Q:");
    configure({'q', 'r'});
    read_held();

    // A timer fires meanwhile, and the list keeps what it showed.
    bool fired = false;
    QTimer::singleShot(10, window.get(), [&] { fired = true; });
    EXPECT_TRUE(wait_for([&] { return fired; }));
    EXPECT_EQ(items(), QStringList{"q:"});
    EXPECT_EQ(list()->currentText().left(2), "q:");

    // Asked twice more meanwhile (the list, the mounts): read once more after it.
    open_list(false);
    emit window->catalog().changed();
    QTest::qWait(20);
    EXPECT_EQ(gate->count(&ReadGate::started), 1) << "one reading at a time";
    gate->let_go();
    ASSERT_TRUE(wait_for([&] { return !window->catalog().reading(); }));
    EXPECT_EQ(gate->count(&ReadGate::done), 2);
    EXPECT_EQ(items(), (QStringList{"q:", "r:"}));
    EXPECT_EQ(list()->currentText().left(2), "q:");
    EXPECT_EQ(window->state().texts.cur_drive, "Q:");
    EXPECT_EQ(window->windowTitle().toStdString(), "ドライブ Q:");
}

// The table comes while the list is open: the open list highlights the selected drive.
TEST_F(HeldReading, AnOpenListKeepsTheSelectedDriveHighlighted) {
    struct Case {
        std::vector<char> letters;  // the configuration while the list is open
        QStringList items;
        int highlighted;
    };
    const Case cases[] = {
        {{'q'}, {"q:"}, 0},
        {{'q', 'r'}, {"q:", "r:"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.join(' ').toStdString());
        configure({'q'});
        window->refresh_drives();
        gate->hold();
        configure(c.letters);
        list()->showPopup();
        ASSERT_TRUE(wait_for([&] { return gate->count(&ReadGate::started) > 0; }));
        ASSERT_TRUE(list()->view()->isVisible());
        gate->let_go();
        ASSERT_TRUE(wait_for([&] { return !window->catalog().reading(); }));
        EXPECT_EQ(items(), c.items);
        EXPECT_EQ(list()->view()->currentIndex().row(), c.highlighted);
        list()->hidePopup();
        const std::lock_guard lock(gate->mutex);
        gate->started = 0;
    }
}

TEST_F(HeldReading, AReadingOnTheWindowsThreadWinsOverAnOlderOneOnTheWorker) {
    configure({'q', 'r'});
    read_held();  // has read q: and r:
    configure({'r'});
    // The scan dialog needs the table as it is now: it reads on the window's thread.
    window->menuBar()->findChild<QAction*>("serchItem0")->trigger();
    ASSERT_NE(window->menus().scan_dialog(), nullptr);
    window->menus().scan_dialog()->hide();
    ASSERT_EQ(items(), QStringList{"r:"});
    gate->let_go();
    ASSERT_TRUE(wait_for([&] { return !window->catalog().reading(); }));
    EXPECT_EQ(gate->count(&ReadGate::done), 1);
    EXPECT_EQ(items(), QStringList{"r:"}) << "the worker's older table is dropped";
}

TEST_F(HeldReading, AWindowClosedDuringAReadingIsNotReachedByIt) {
    configure({'q', 'r'});
    read_held();
    window.reset();
    gate->let_go();
    ASSERT_TRUE(wait_for([&] { return gate->count(&ReadGate::done) == 1; }));
    QTest::qWait(50);  // the worker's answer, had it been posted, arrives here
}

TEST_F(DriveRefresh, AFixedTableStaysAsItIs) {
    FormEnvironment env = prog.environment();
    env.drives = std::vector<Drive>{};
    MainWindow fixed(env);
    fixed.widgets().drive2->showPopup();
    fixed.widgets().drive2->hidePopup();
    EXPECT_EQ(fixed.widgets().drive2->count(), 0);
}

// Mounting anything changes the mount table; only root can do it here.
TEST(MountWatcherTest, TellsWhenAFilesystemIsMounted) {
    MountWatcher watcher("/proc/self/mounts");
    ASSERT_TRUE(watcher.watching());
    QSignalSpy changed(&watcher, &MountWatcher::changed);
    QTest::qWait(100);
    EXPECT_EQ(changed.count(), 0) << "quiet while nothing changes";
    test::TempDir dir;
    const QByteArray target = QByteArray::fromStdString(dir.path());
    if (::mount("mirelt-test", target.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    const bool seen = changed.wait(5000);
    ::umount(target.constData());
    EXPECT_TRUE(seen);
    EXPECT_FALSE(MountWatcher("").watching());
    EXPECT_FALSE(MountWatcher(dir.file("none")).watching());
}

}  // namespace
}  // namespace mirelt
