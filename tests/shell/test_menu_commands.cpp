// The menu commands with scripted dialogs: open, display mode, BMP saving, about, quit.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/image_surface.h"
#include "display/map_painter.h"
#include "display/offscreen_controls.h"
#include "launch/scan_dialog.h"
#include "shell/main_window.h"
#include "shell/menu_commands.h"
#include "shell/window_menus.h"
#include "tests/shell/test_menu_scripted_dialogs.h"
#include "tests/support/qt_paths.h"
#include "tests/support/unprivileged_child.h"

namespace mirelt {
namespace {

using test::ScriptedDialogs;

// The main window's side of the commands: recorded calls and a real Picture1.
class MenuCommandsTest : public ::testing::Test {
  protected:
    // The targets are filled in before the handler is made from them, and the menu is connected
    // last. A triggered entry then runs through the real handler and ends in these callbacks,
    // which note an event or hand out an offscreen picture.
    MenuCommandsTest() {
        state.texts.app_dir = dir.path();
        targets.clear_figures = [this] { events.push_back("initial"); };
        targets.disp_map = [this](const std::string& path) {
            events.push_back("disp_map " + path);
            // Sampled inside the callback, because the entry is enabled again by the time the
            // trigger returns.
            load_menu_enabled = menu.dsp_clust()->isEnabled();
        };
        targets.open_scan_dialog = [this] { events.push_back("scan dialog"); };
        targets.picture1 = [this]() -> Surface& { return controls.picture(1); };
        targets.picture1_image = [this]() -> const QImage& { return controls.image(1).image(); };
        targets.quit = [this] { events.push_back("quit"); };
        handler = std::make_unique<MenuCommandHandler>(state, menu, dialogs, targets, nullptr);
        menu.connect_commands(*handler);
    }

    // The ASSERT leaves only this helper, not the calling test: an unknown name is recorded as a
    // failure and the test goes on without the trigger.
    void trigger(const char* name) {
        QAction* action = bar.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }

    // A small map with one cell of path number 3 (blue) at cluster 33: (4, 7)-(7, 9).
    void paint_known_cell() {
        // The drive letter also goes into the proposed picture name, so tests that call this
        // helper expect Drive_C.bmp. The map has to be set up before a cell is painted on it.
        state.drive.map_drive = "C:";
        state.drive.total_clusters = 100;
        MapPainter painter(state, controls);
        painter.setup_map();
        painter.set_bmp(3, 33);
    }

    test::TempDir dir;
    AppState state;
    OffscreenControls controls{1024, 768};
    QMenuBar bar;
    MenuBar menu{bar};
    ScriptedDialogs dialogs;
    MenuTargets targets;
    // Declared after the state, menu, dialogs and targets it is built from, so it is destroyed
    // before them.
    std::unique_ptr<MenuCommandHandler> handler;
    std::vector<std::string> events;
    // Starts as true, so the test that expects false also fails when disp_map was not called at
    // all.
    bool load_menu_enabled = true;
};

TEST_F(MenuCommandsTest, OpenClearsThenLoadsTheChosenFile) {
    const std::string map = dir.file("Mirelt_C.MXT");
    dialogs.file_answers = {map};
    trigger("dsp_clust");
    // The order counts: the displays are cleared first, then the chosen file is loaded.
    EXPECT_EQ(events, (std::vector<std::string>{"initial", "disp_map " + map}));
    ASSERT_EQ(dialogs.kinds(), std::vector<std::string>{"open_file"});
    EXPECT_EQ(dialogs.calls[0].text, "テキストファイル(*.MXT)|*.mxt");
    EXPECT_EQ(dialogs.calls[0].default_answer, "");
    // No map has been opened yet in this test, so the dialog begins in the program directory.
    EXPECT_EQ(dialogs.calls[0].start_dir, state.texts.app_dir) << "where scans write maps";
    EXPECT_FALSE(load_menu_enabled) << "dsp_clust is disabled while its load runs";
    EXPECT_TRUE(menu.dsp_clust()->isEnabled());
    EXPECT_TRUE(menu.serch_item(0)->isEnabled());
}

TEST_F(MenuCommandsTest, OpenStartsWhereTheLastMapWasFound) {
    // A second folder, different from the program directory, so that a remembered folder can be
    // told from the default one.
    test::TempDir elsewhere;
    const std::string map = elsewhere.file("old.mxt");
    // One answer is used up by each dialog; an empty one stands for a cancelled dialog.
    dialogs.file_answers = {map, "", ""};
    trigger("dsp_clust");
    trigger("dsp_clust");  // cancelled: the folder stays
    trigger("dsp_clust");
    ASSERT_EQ(dialogs.calls.size(), 3u);
    // The second call shows that the folder of the chosen map was remembered, the third that
    // cancelling the second did not change it.
    EXPECT_EQ(dialogs.calls[1].start_dir, elsewhere.path());
    EXPECT_EQ(dialogs.calls[2].start_dir, elsewhere.path());
}

TEST_F(MenuCommandsTest, CancelledOpenLeavesTheDisplaysCleared) {
    dialogs.file_answers = {""};
    trigger("dsp_clust");
    // The clearing does not depend on a file being chosen, and without one disp_map is not called.
    EXPECT_EQ(events, std::vector<std::string>{"initial"});
    EXPECT_TRUE(menu.dsp_clust()->isEnabled());
}

TEST_F(MenuCommandsTest, ScanAndQuitReachTheirTargets) {
    trigger("serchItem0");
    trigger("serchItem2");
    EXPECT_EQ(events, (std::vector<std::string>{"scan dialog", "quit"}));
}

TEST_F(MenuCommandsTest, DisplayModeSwitchesBothWaysAndBack) {
    Surface& picture1 = controls.picture(1);
    // Puts the surface into the state that belongs to the mode the menu starts in, so the first
    // step is a real change.
    picture1.set_persistent(false);
    struct Step {
        const char* entry;
        bool persistent;
    };
    // The steps go both ways and also repeat each mode once, so choosing the current mode again
    // must change nothing.
    for (const Step& s :
         {Step{"dmodeItem2", true}, Step{"dmodeItem0", false}, Step{"dmodeItem2", true},
          Step{"dmodeItem2", true}, Step{"dmodeItem0", false}, Step{"dmodeItem0", false}}) {
        trigger(s.entry);
        // The surface's flag, the visibility of save_bmp and the two check marks must move
        // together at every step.
        EXPECT_EQ(picture1.persistent(), s.persistent) << s.entry;
        EXPECT_EQ(menu.save_bmp()->isVisible(), s.persistent) << s.entry;
        EXPECT_EQ(menu.dmode_item(2)->isChecked(), s.persistent) << s.entry;
        EXPECT_EQ(menu.dmode_item(0)->isChecked(), !s.persistent) << s.entry;
    }
}

TEST_F(MenuCommandsTest, OtherDisplayModeIndexesDoNothing) {
    Surface& picture1 = controls.picture(1);
    // Begins in mode 2, where the picture is persistent, so an index wrongly handled like 0 would
    // be noticed.
    set_display_mode(2, menu, picture1);
    // Index 1 is the separator between the two modes; 3, -1 and 6 lie outside the list.
    for (int index : {1, 3, -1, 6}) {
        set_display_mode(index, menu, picture1);
        EXPECT_TRUE(picture1.persistent()) << index;
        EXPECT_TRUE(menu.save_bmp()->isVisible()) << index;
        EXPECT_TRUE(menu.dmode_item(2)->isChecked()) << index;
    }
}

TEST_F(MenuCommandsTest, ProposedNameUsesProgramDirectoryAndDriveLetter) {
    state.texts.app_dir = "/opt/mirelt";
    // Without a drive the letter is simply left out and the underscore stays.
    EXPECT_EQ(proposed_bmp_name(state), "/opt/mirelt/Drive_.bmp") << "no header loaded yet";
    state.drive.map_drive = "d:";
    // The letter is taken over in its own case and without the colon: "d:" gives Drive_d.bmp.
    EXPECT_EQ(proposed_bmp_name(state), "/opt/mirelt/Drive_d.bmp");
    state.texts.app_dir = "C:";
    state.drive.map_drive = "E:";
    // A program directory that is only a drive name is joined with a slash like any other.
    EXPECT_EQ(proposed_bmp_name(state), "C:/Drive_E.bmp");
}

// A program directory the user may not write to: the user's data folder takes its
// place for the open dialog's first folder and the proposed picture, and is made when
// first used.
TEST_F(MenuCommandsTest, TheUsersDataFolderStandsInForAReadOnlyProgramDirectory) {
    state.texts.app_dir = "/usr/bin";
    state.texts.data_dir = dir.file("data/mirelt95");
    const QString data = QString::fromStdString(state.texts.data_dir);
    // The data folder takes over in the proposed name although it has not been made yet.
    EXPECT_EQ(proposed_bmp_name(state), state.texts.data_dir + "/Drive_.bmp");

    dialogs.file_answers = {""};
    trigger("dsp_clust");
    ASSERT_EQ(dialogs.kinds(), std::vector<std::string>{"open_file"});
    EXPECT_EQ(dialogs.calls[0].start_dir, state.texts.data_dir);
    EXPECT_TRUE(QDir(data).exists()) << "made for the dialog to open in";

    // Removed again so that the save below has to make the folder itself and cannot use the one
    // left by the open dialog.
    ASSERT_TRUE(QDir(data).removeRecursively());
    paint_known_cell();
    // Old calls are dropped so that calls[0] is the input box of this save.
    dialogs.calls.clear();
    dialogs.input_answers = {"relative.bmp"};
    dialogs.yes_no_answers = {true};
    EXPECT_EQ(save_map_picture(state, dialogs, controls.image(1).image()), BmpSaveResult::saved);
    EXPECT_EQ(dialogs.calls[0].default_answer, state.texts.data_dir + "/Drive_C.bmp");
    EXPECT_TRUE(QFile::exists(QDir(data).filePath("relative.bmp")))
        << "a relative name lands in the data folder, made again";

    // A data folder that cannot be made gives one message naming it, and no file.
    state.texts.data_dir = dir.file("data/mirelt95/relative.bmp/sub");
    // The folder asked for lies below relative.bmp, which the save above left as a plain file, so
    // no folder can be made there whatever the user's rights are.
    dialogs.calls.clear();
    dialogs.input_answers = {"x.bmp"};
    dialogs.yes_no_answers = {true};
    // The failure comes after the user has said yes, so it has to be reported as failed, not as
    // declined.
    EXPECT_EQ(save_map_picture(state, dialogs, controls.image(1).image()), BmpSaveResult::failed);
    ASSERT_EQ(dialogs.kinds().back(), "message_box");
    EXPECT_NE(dialogs.calls.back().text.find(state.texts.data_dir), std::string::npos)
        << dialogs.calls.back().text;
}

TEST_F(MenuCommandsTest, SavesThePictureAsA24BitBmp) {
    paint_known_cell();
    // Saving is hidden in the starting mode and a hidden entry does not trigger, so the display
    // mode is switched first.
    trigger("dmodeItem2");
    const std::string proposed = dir.file("Drive_C.bmp");
    dialogs.input_answers = {proposed};
    dialogs.yes_no_answers = {true};
    trigger("save_bmp");

    ASSERT_EQ(dialogs.kinds(), (std::vector<std::string>{"input_box", "ask_yes_no"}));
    EXPECT_EQ(dialogs.calls[0].text, "ＢＭＰファイル名を入力");
    EXPECT_EQ(dialogs.calls[0].title, "Input BMP File Name");
    EXPECT_EQ(dialogs.calls[0].default_answer, proposed);
    EXPECT_EQ(dialogs.calls[1].text, proposed + "で保管します。");
    EXPECT_EQ(dialogs.calls[1].title, "実行確認");
    // The answer from the input box is also left in work_str.
    EXPECT_EQ(state.texts.work_str, proposed);

    QFile file(QString::fromStdString(proposed));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A BMP begins with a 14-byte file header and a 40-byte info header, 54 bytes together. The
    // check stops the test here before the byte at offset 28 is read from a file that is too
    // short.
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    // The bit depth is at offset 14 in the info header, which itself starts at 14, hence 28. It is
    // a little-endian 16-bit value, so 24 fits in this first byte.
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24) << "bits per pixel";

    const ImageSurface& picture1 = controls.image(1);
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(proposed), "BMP"));
    EXPECT_EQ(saved.size(), picture1.image().size());
    // The point (5, 8) is in map units and lies inside the cell (4, 7)-(7, 9); the surface
    // converts it to pixels, so the check does not depend on the picture's scale.
    const int x = picture1.to_px_x(5), y = picture1.to_px_y(8);  // inside cluster 33's cell
    EXPECT_EQ(saved.pixelColor(x, y), QColor(0, 0, 255));
    EXPECT_EQ(saved.pixelColor(picture1.to_px_x(5), picture1.to_px_y(3)), QColor(0, 0, 0))
        << "the free cluster 1 stays black";
}

TEST_F(MenuCommandsTest, ShortAnswersAskNothingAndSaveNothing) {
    paint_known_cell();
    // Characters count, not bytes: three Japanese characters are a short answer.
    for (const char* answer : {"", "a", "abc", "あいう", "C:\\"}) {
        // Cleared for every answer so that the expected single input box belongs to this round
        // alone.
        dialogs.calls.clear();
        dialogs.input_answers = {answer};
        EXPECT_EQ(save_map_picture(state, dialogs, controls.image(1).image()),
                  BmpSaveResult::not_asked)
            << answer;
        // The confirmation is not reached: an answer of three characters or fewer ends the command
        // right after the input box.
        EXPECT_EQ(dialogs.kinds(), std::vector<std::string>{"input_box"}) << answer;
        // This holds for an empty answer too, which wipes what was there before.
        EXPECT_EQ(state.texts.work_str, answer) << "the answer replaces work_str";
    }
    // The folder is also the program directory, where relative names are saved, so even a file
    // made from an answer like "abc" would show up here.
    EXPECT_TRUE(QDir(test::qt_path(dir)).isEmpty());
}

TEST_F(MenuCommandsTest, FourCharacterAnswerIsAskedAndDeclinedSavesNothing) {
    paint_known_cell();
    // Four characters but six bytes, since "あ" takes three bytes in UTF-8. It is the shortest
    // length that gets a confirmation question.
    dialogs.input_answers = {"あ.bm"};
    dialogs.yes_no_answers = {false};
    EXPECT_EQ(save_map_picture(state, dialogs, controls.image(1).image()), BmpSaveResult::declined);
    // Declining ends the command quietly, with no message box after the question.
    EXPECT_EQ(dialogs.kinds(), (std::vector<std::string>{"input_box", "ask_yes_no"}));
    EXPECT_EQ(dialogs.calls[1].text, "あ.bmで保管します。");
    EXPECT_TRUE(QDir(test::qt_path(dir)).isEmpty());
}

TEST_F(MenuCommandsTest, RelativeNameIsSavedInTheProgramDirectory) {
    paint_known_cell();
    // The working directory is moved here, so a save that went by it instead of the program
    // directory would leave a file in this folder.
    test::TempDir elsewhere;
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(test::qt_path(elsewhere)));
    dialogs.input_answers = {"マップ.bmp"};
    dialogs.yes_no_answers = {true};
    // The result is kept so that the old working directory is back before any expectation is
    // checked and before the temporary folder goes away.
    const BmpSaveResult result = save_map_picture(state, dialogs, controls.image(1).image());
    QDir::setCurrent(cwd);
    EXPECT_EQ(result, BmpSaveResult::saved);
    // work_str keeps the name as it was typed; the full path is built only for the save.
    EXPECT_EQ(state.texts.work_str, "マップ.bmp");
    EXPECT_TRUE(QFile::exists(test::qt_file(dir, "マップ.bmp")));
    EXPECT_TRUE(QDir(test::qt_path(elsewhere)).isEmpty());
}

TEST_F(MenuCommandsTest, UnwritablePathGivesAMessageNamingTheFileAndTheWindowGoesOn) {
    paint_known_cell();
    const std::string blocker = dir.file("a-file");
    {
        // The inner block closes the file before its path is used as if it were a folder.
        QFile f(QString::fromStdString(blocker));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Three ways to fail: the folder does not exist, a plain file stands where the folder should
    // be, and the target is itself a folder. The first two give the user the same reason.
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("no-such-folder/map.bmp"), "保存先のフォルダがありません"},
        {blocker + "/map.bmp", "保存先のフォルダがありません"},
        {dir.path(), "同じ名前のフォルダがあります"},
    };
    for (const auto& [bad, reason] : cases) {
        dialogs.calls.clear();
        dialogs.input_answers = {bad};
        dialogs.yes_no_answers = {true};
        EXPECT_EQ(save_map_picture(state, dialogs, controls.image(1).image()),
                  BmpSaveResult::failed)
            << bad;
        ASSERT_EQ(dialogs.kinds(),
                  (std::vector<std::string>{"input_box", "ask_yes_no", "message_box"}));
        // The message must carry both the full path and the reason, so the user can tell which
        // name was refused and why.
        EXPECT_NE(dialogs.calls[2].text.find(bad), std::string::npos) << dialogs.calls[2].text;
        EXPECT_NE(dialogs.calls[2].text.find(reason), std::string::npos) << dialogs.calls[2].text;
    }
    // Still usable: the next command works.
    const std::string good = dir.file("good.bmp");
    // The failures above must leave nothing behind that hinders a later save with the same state
    // and dialogs.
    dialogs.input_answers = {good};
    dialogs.yes_no_answers = {true};
    EXPECT_EQ(save_map_picture(state, dialogs, controls.image(1).image()), BmpSaveResult::saved);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(good)));
}

TEST_F(MenuCommandsTest, WriteProtectedFolderGivesTheMessage) {
    // Permission bits do not hold root back, so under root the test runs itself again in an
    // unprivileged child and leaves the checking to it. The string has to stay equal to this
    // test's own name.
    if (geteuid() == 0) {
        test::run_unprivileged("MenuCommandsTest.WriteProtectedFolderGivesTheMessage");
        return;
    }
    paint_known_cell();
    const QString locked = test::qt_file(dir, "locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    // Read and execute without write: the folder can be found and entered, but no new file can be
    // made in it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const std::string bad = QDir(locked).filePath("map.bmp").toStdString();
    dialogs.input_answers = {bad};
    dialogs.yes_no_answers = {true};
    EXPECT_EQ(save_map_picture(state, dialogs, controls.image(1).image()), BmpSaveResult::failed);
    // Write permission is given back before the ASSERT below, which could leave the test early.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(dialogs.kinds().back(), "message_box");
    EXPECT_NE(dialogs.calls.back().text.find(bad), std::string::npos);
    EXPECT_NE(dialogs.calls.back().text.find("権限がありません"), std::string::npos);

    // A write-protected older picture stays as it was.
    const QString old_file = test::qt_file(dir, "old.bmp");
    {
        // The block closes the file, so "old" is on disk before the file is made read-only.
        QFile f(old_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // This time the folder is writable and only the file is protected, which has to lead to a
    // different reason in the message.
    ASSERT_TRUE(QFile::setPermissions(old_file, QFile::ReadOwner));
    dialogs.input_answers = {old_file.toStdString()};
    dialogs.yes_no_answers = {true};
    EXPECT_EQ(save_map_picture(state, dialogs, controls.image(1).image()), BmpSaveResult::failed);
    EXPECT_NE(dialogs.calls.back().text.find("書き込み禁止"), std::string::npos);
    QFile f(old_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The content must survive, so the refused save may not have emptied or replaced the file
    // first.
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

TEST_F(MenuCommandsTest, AboutBoxIsCreatedOnFirstUseAndShownNotModal) {
    // No box exists until the menu entry is used for the first time.
    EXPECT_EQ(handler->about_box(), nullptr);
    trigger("helpItem6");
    AboutBox* box = handler->about_box();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    // The button hides the box without destroying it, so the pointer stays good for the second
    // showing.
    box->command1()->click();
    EXPECT_FALSE(box->isVisible());
    trigger("helpItem6");
    EXPECT_EQ(handler->about_box(), box) << "shown again, not made again";
    EXPECT_TRUE(box->isVisible());
}

TEST_F(MenuCommandsTest, HelpCommandsWithoutAHelpFileGiveOneMessageEach) {
    // The program directory is an empty temporary folder, so there is no help file to find.
    // Clearing the calls in each round proves one message per entry, not three in total.
    for (const char* entry : {"helpItem0", "helpItem2", "helpItem4"}) {
        dialogs.calls.clear();
        trigger(entry);
        ASSERT_EQ(dialogs.kinds(), std::vector<std::string>{"message_box"}) << entry;
        EXPECT_NE(dialogs.calls[0].text.find(dir.file("MIRELT95.HLP")), std::string::npos)
            << dialogs.calls[0].text;
    }
}

// The real window: every load, from the scan dialog's "実行" or from the open command,
// keeps the commands that start a load disabled until it ends, here by failing (the
// failure's message comes while the load still runs).
class WindowLoadTest : public ::testing::Test {
  protected:
    struct Seen {
        // One record per message, with the states of the commands as they were when the message
        // came.
        std::string message;
        // command1 is also false when there is no scan dialog at all, so it says something only in
        // a test that has opened one.
        bool serch0, dsp_clust, command1;
    };

    WindowLoadTest() {
        // A stand-in scanner that writes a map the loader rejects.
        app.write("mirelt7", "#!/bin/sh\nprintf 'not a map' > \"$3\"\n");
        // The scanner is started as a program, so the script needs the execute bit. It writes its
        // text to the path it gets as third argument.
        QFile::setPermissions(test::qt_file(app, "mirelt7"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A fixed screen size and scale keep the window independent of the machine the test runs
        // on.
        FormEnvironment env;
        env.screen_pixels = QSize(1024, 768);
        env.twips_per_pixel = 15;
        env.app_dir = app.path();
        // A single made-up drive C whose device is /dev/null, so no real disk is touched.
        Drive c;
        c.letter = 'C';
        c.file = "/dev/null";
        c.mount_point = "/";
        env.drives = std::vector<Drive>{c};
        window = std::make_unique<MainWindow>(env);
        // The states are read in the same call that delivers the message, because they change back
        // as soon as the load has ended.
        window->set_message_sink([this](const std::string& m) {
            ScanDialog* dialog = window->menus().scan_dialog();
            seen.push_back({m, action("serchItem0")->isEnabled(), action("dsp_clust")->isEnabled(),
                            dialog && dialog->findChild<QPushButton*>("Command1")->isEnabled()});
        });
    }

    // Callers use the result without a check, so the name has to be the object name of an existing
    // entry.
    QAction* action(const char* name) {
        return window->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
    }

    void expect_all_enabled() {
        EXPECT_TRUE(action("serchItem0")->isEnabled());
        EXPECT_TRUE(action("dsp_clust")->isEnabled());
        EXPECT_TRUE(action("serchItem2")->isEnabled());
        // The dialog exists only after the scan entry was used, so its button is checked only
        // then.
        ScanDialog* dialog = window->menus().scan_dialog();
        if (dialog) {
            EXPECT_TRUE(dialog->findChild<QPushButton*>("Command1")->isEnabled());
        }
    }

    // Declared before the window, so the program directory outlives the window that uses it.
    test::TempDir app;
    std::unique_ptr<MainWindow> window;
    std::vector<Seen> seen;
};

TEST_F(WindowLoadTest, ScanDialogLoadDisablesTheLoadCommandsUntilItEnds) {
    // This only opens the dialog; no load runs yet, so everything must still be enabled.
    action("serchItem0")->trigger();
    ScanDialog* dialog = window->menus().scan_dialog();
    ASSERT_NE(dialog, nullptr);
    expect_all_enabled();
    // The click returns after the scan and the load of its map are over, so the message can be
    // checked on the next line.
    dialog->findChild<QPushButton*>("Command1")->click();
    ASSERT_EQ(seen.size(), 1u) << "the rejected map's message";
    EXPECT_FALSE(seen[0].serch0);
    EXPECT_FALSE(seen[0].dsp_clust);
    expect_all_enabled();
}

TEST_F(WindowLoadTest, OpenCommandLoadAlsoDisablesTheOpenScanDialogsRun) {
    // The dialog stays open during the whole test, so that its run button can be watched while
    // another command loads.
    action("serchItem0")->trigger();
    ASSERT_NE(window->menus().scan_dialog(), nullptr);
    ASSERT_TRUE(window->menus().scan_dialog()->isVisible());
    const std::string broken = app.write("broken.mxt", "not a map");
    // Answers the open dialog; any other dialog that comes up (a warning of the file
    // dialog, a message box) is noted and closed, and after a while even the open dialog
    // is, so that a fault fails the test instead of leaving it waiting.
    std::vector<std::string> unexpected;
    bool answered = false;
    QElapsedTimer waited;
    // Measures the time limit of 20,000 ms after which even the open dialog is closed.
    waited.start();
    QTimer answer;
    // Triggering the open command blocks until its dialog is closed, so the answer has to come
    // from a timer that fires inside the dialog's own event loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            // The scan dialog is meant to be open and must not be taken for an unexpected one.
            if (!dialog || !dialog->isVisible() || dialog == window->menus().scan_dialog())
                continue;
            auto* file_dialog = qobject_cast<QFileDialog*>(dialog);
            if (file_dialog && !answered) {
                // Set before the dialog is accepted, since the timer can fire again while that is
                // going on and must not answer twice.
                answered = true;
                // selectFile leaves the name field alone while it has the focus.
                auto* name = file_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(QString::fromStdString(broken));
                dialog->accept();
            } else if (!file_dialog || waited.elapsed() > 20000) {
                auto* box = qobject_cast<QMessageBox*>(dialog);
                // The class name and the text are kept so that a failure tells which dialog got in
                // the way.
                unexpected.push_back(dialog->metaObject()->className() + std::string(": ") +
                                     (box ? box->text() : dialog->windowTitle()).toStdString());
                dialog->reject();
            }
        }
    });
    answer.start(10);
    // Returns only when the dialog is closed and the load has ended; until then the timer does the
    // work.
    action("dsp_clust")->trigger();
    answer.stop();
    EXPECT_TRUE(answered);
    // The message part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    ASSERT_EQ(seen.size(), 1u) << "the rejected map's message";
    EXPECT_FALSE(seen[0].serch0);
    EXPECT_FALSE(seen[0].dsp_clust);
    EXPECT_FALSE(seen[0].command1) << "a scan now would bring a map the load refuses";
    expect_all_enabled();
}

// Quit ends the process even from inside a load that runs the event loop itself. The
// child is this test program again, running only the scenario below.
constexpr const char* kQuitChildVariable = "MIRELT_TEST_QUIT_CHILD";

TEST(QuitDuringLoad, ChildScenario) {
    // In a normal run the variable is not set and the scenario is skipped, because a working quit
    // would end the whole test program.
    if (!std::getenv(kQuitChildVariable)) GTEST_SKIP() << "run by QuitDuringLoad.EndsAtOnce";
    AppState state;
    QMenuBar bar;
    MenuBar menu(bar);
    ScriptedDialogs dialogs;
    // The path is never opened: disp_map below is replaced by a loop that only plays a long load.
    dialogs.file_answers = {"/nonexistent/map.mxt"};
    MenuTargets targets;
    targets.clear_figures = [] {};
    targets.disp_map = [&](const std::string&) {
        std::puts("load running");
        // Flushed at once, so the parent sees the line however the process ends.
        std::fflush(stdout);
        // Fires from the processEvents call below, so the quit arrives while the load is still on
        // the stack.
        QTimer::singleShot(50, &bar, [&] { menu.serch_item(2)->trigger(); });
        QElapsedTimer clock;
        // The loop takes no notice of a quit request. A quit that only asked the event loop to
        // stop would let it run its 20 seconds and print "load finished".
        clock.start();
        while (clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::puts("load finished");
    };
    MenuCommandHandler handler(state, menu, dialogs, targets, nullptr);
    menu.connect_commands(handler);
    menu.dsp_clust()->trigger();
    FAIL() << "quit did not end the program";
}

TEST(QuitDuringLoad, EndsAtOnce) {
    // Keeps the child from starting children of its own.
    if (std::getenv(kQuitChildVariable)) GTEST_SKIP();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kQuitChildVariable), QStringLiteral("1"));
    // The child needs no display this way.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=QuitDuringLoad.ChildScenario")});
    ASSERT_TRUE(child.waitForStarted());
    // The limit of 60 seconds is well above the child's 20, so a quit that fails shows up in the
    // output and not as a timeout.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    // Proves that the scenario really ran; a skipped child would also lack the line "load
    // finished" and exit with 0.
    EXPECT_TRUE(out.contains("load running")) << out.toStdString();
    EXPECT_FALSE(out.contains("load finished")) << out.toStdString();
    // NormalExit rules out a crash, and code 0 rules out a failed expectation in the child.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}

// The same in the real window: the loader lets the event loop run at its first turn,
// where the menu shows the load commands disabled and quit, or closing the window, ends
// the program.
constexpr const char* kWindowQuitChildVariable = "MIRELT_TEST_WINDOW_QUIT_CHILD";
// "close" closes the window; any other value, or none, uses the quit entry of the menu.
constexpr const char* kWindowQuitByVariable = "MIRELT_TEST_WINDOW_QUIT_BY";
constexpr const char* kWindowQuitAfterVariable = "MIRELT_TEST_WINDOW_QUIT_AFTER";

TEST(QuitDuringWindowLoad, ChildScenario) {
    // The variable does two jobs: it marks the process as the child and carries the folder that
    // holds the map.
    const char* dir = std::getenv(kWindowQuitChildVariable);
    if (!dir) GTEST_SKIP() << "run by QuitDuringWindowLoad.EndsAtOnce";
    FormEnvironment env;
    env.screen_pixels = QSize(1024, 768);
    env.twips_per_pixel = 15;
    env.app_dir = std::string(dir);
    env.drives = std::vector<Drive>{};
    MainWindow window(env);
    auto action = [&](const char* name) {
        return window.menuBar()->findChild<QAction*>(QString::fromLatin1(name));
    };
    // At the first turn of the event loop, or on a large map at the first turn after that
    // many clusters were read.
    const char* after = std::getenv(kWindowQuitAfterVariable);
    // Without the variable the limit is 0, so the first turn of the event loop already qualifies.
    const std::size_t listings = after ? std::stoul(after) : 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, &window, [&] {
        // Too early: the timer keeps running and looks again at the next turn.
        if (window.state().owners.listing_count() < listings) return;
        // Stopped first, so the quit is asked for only once even if the loop turns again.
        turn.stop();
        // The parent searches for this line word for word, so the two texts have to be changed
        // together.
        std::printf("during load: scan %d open %d quit %d\n", action("serchItem0")->isEnabled(),
                    action("dsp_clust")->isEnabled(), action("serchItem2")->isEnabled());
        std::printf("clusters read: %zu\n", window.state().owners.listing_count());
        // The quit below may end the process at once, so both lines are sent out before it.
        std::fflush(stdout);
        const char* by = std::getenv(kWindowQuitByVariable);
        if (by && std::string(by) == "close") {
            window.close();  // the window's close box, with no handler of a test's
        } else {
            action("serchItem2")->trigger();
        }
    });
    // An interval of 0 fires at every turn of the event loop. Nothing here turns the loop before
    // disp_map, so the first shot comes from inside the load.
    turn.start(0);
    window.show();
    window.menus().disp_map(std::string(dir) + "/Mirelt_D.mxt");
    // Reached only when the load returned, which means that the quit did not end the process.
    std::puts("load finished");
    FAIL() << "quit did not end the program";
}

struct WindowQuit {
    std::string out;
    // The starting values count as failure: a child that does not start or does not finish in time
    // returns them unchanged, and the caller's expectations on the exit then fail.
    int exit_code = -1;
    bool normal_exit = false;
};

// Runs the scenario above in a new process of this same program. by selects the way to quit; after
// is the number of clusters to wait for, and null leaves its variable unset.
WindowQuit quit_window_load(const QString& dir, const char* by, const char* after = nullptr) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kWindowQuitChildVariable), dir);
    env.insert(QString::fromLatin1(kWindowQuitByVariable), QString::fromLatin1(by));
    if (after)
        env.insert(QString::fromLatin1(kWindowQuitAfterVariable), QString::fromLatin1(after));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=QuitDuringWindowLoad.ChildScenario")});
    WindowQuit quit;
    if (!child.waitForStarted() || !child.waitForFinished(60000)) return quit;
    quit.out = child.readAllStandardOutput().toStdString();
    quit.exit_code = child.exitCode();
    quit.normal_exit = child.exitStatus() == QProcess::NormalExit;
    return quit;
}

TEST(QuitDuringWindowLoad, EndsAtOnce) {
    if (std::getenv(kWindowQuitChildVariable)) GTEST_SKIP();
    test::TempDir dir;
    {
        // The block closes the file, so the child finds the complete map on disk.
        QFile map(test::qt_file(dir, "Mirelt_D.mxt"));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write("0/D:\\\r\n512\r\n2048\r\n990\r\n1000\r\n1:\\A.TXT\r\n9000\r\n");
        // Ten cluster numbers, 2 to 11, one per line.
        for (int c = 2; c < 12; ++c) map.write(QByteArray::number(c) + "\r\n");
    }
    // Each way of quitting gets its own process, as the first quit ends the one it runs in.
    for (const char* by : {"menu", "close"}) {
        SCOPED_TRACE(by);
        const WindowQuit quit = quit_window_load(test::qt_path(dir), by);
        // During the load the two commands that start one are off, and quit is on.
        EXPECT_NE(quit.out.find("during load: scan 0 open 0 quit 1"), std::string::npos)
            << quit.out;
        EXPECT_EQ(quit.out.find("load finished"), std::string::npos) << quit.out;
        EXPECT_TRUE(quit.normal_exit);
        EXPECT_EQ(quit.exit_code, 0) << quit.out;
    }
}

TEST(QuitDuringWindowLoad, EndsAtOnceInTheMiddleOfALargeMap) {
    if (std::getenv(kWindowQuitChildVariable)) GTEST_SKIP();
    // A 256 GiB drive's map: 64 million clusters, 4 million of them listed (40 MB), in
    // 4,000 files of 1,000 clusters spread over the drive.
    test::TempDir dir;
    // 4,000 files of 1,000 clusters make the 4,000,000 listed clusters that the last check uses as
    // its upper limit.
    constexpr int kFiles = 4000, kClustersEach = 1000;
    {
        QFile map(test::qt_file(dir, "Mirelt_D.mxt"));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write("0/D:\\\r\n512\r\n4096\r\n60000000\r\n64000000\r\n");
        QByteArray chunk;
        for (int f = 0; f < kFiles; ++f) {
            // The size fits the listing: 1,000 clusters of 4,096 bytes are 4,096,000 bytes.
            chunk += "1:\\F" + QByteArray::number(f) + ".BIN\r\n4096000\r\n";
            // File 0 gets clusters 2 to 1001, file 1 gets 16002 to 17001, and the last one, 3999,
            // ends at 63985001, still below the drive's 64,000,000.
            const int first = 2 + f * 16000;
            for (int c = first; c < first + kClustersEach; ++c)
                chunk += QByteArray::number(c) + "\r\n";
            // Written out whenever more than 1 MiB has gathered, so the 40 MB are neither held in
            // memory at once nor written line by line. The ASSERT stops the test on a short write,
            // such as on a full disk.
            if (chunk.size() > (1 << 20)) {
                ASSERT_EQ(map.write(chunk), chunk.size());
                chunk.clear();
            }
        }
        // Writes what was left over after the last full chunk.
        ASSERT_EQ(map.write(chunk), chunk.size());
    }
    // Waits for 1,000,000 clusters, a quarter of the list, so the quit falls well inside the load.
    const WindowQuit quit = quit_window_load(test::qt_path(dir), "menu", "1000000");
    EXPECT_NE(quit.out.find("during load: scan 0 open 0 quit 1"), std::string::npos) << quit.out;
    EXPECT_EQ(quit.out.find("load finished"), std::string::npos) << quit.out;
    // The quit came while the load was in its middle, not after it.
    const std::size_t at = quit.out.find("clusters read: ");
    ASSERT_NE(at, std::string::npos) << quit.out;
    // The text "clusters read: " is 15 characters long, so the number starts at that offset; stoul
    // stops at the end of the line.
    const std::size_t read = std::stoul(quit.out.substr(at + 15));
    // The count may be above the limit, because it is looked at only when the event loop gets a
    // turn, but it must stay below the full 4,000,000.
    EXPECT_GE(read, 1000000u);
    EXPECT_LT(read, std::size_t{kFiles} * kClustersEach);
    EXPECT_TRUE(quit.normal_exit);
    EXPECT_EQ(quit.exit_code, 0) << quit.out;
}

}  // namespace
}  // namespace mirelt
