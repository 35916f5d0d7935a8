// Form2 on the offscreen platform with a stand-in scanner in a temporary program
// directory: its controls, opening, keys, the scan with each option sum, the failures
// that must load nothing, and the live console while the scanner runs.

#include "launch/scan_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launch/exec_wait.h"
#include "launch/scan_console.h"
#include "launch/scan_messages.h"
#include "tests/launch/console_closer.h"
#include "tests/launch/scan_test_support.h"
#include "tests/support/failure_text.h"

namespace mirelt {
namespace {

using test::StandIn;
using test::TempDir;

// The main window's stand-in: counts its repaints and the clicks on its one button.
class OwnerWindow : public QWidget {
  public:
    // The button is a child and goes with the window. Clicks are counted by its signal, so the
    // counter moves only when a click has really reached the button.
    OwnerWindow() : button(new QPushButton("menu", this)) {
        resize(400, 300);
        button->setGeometry(10, 10, 100, 30);
        connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    QPushButton* button;
    int paints = 0;
    int clicks = 0;

  protected:
    // Counting here lets a test prove that the window was repainted while a scan was running, not
    // just that an update was requested.
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkCyan);
    }
};

// Through the window system, where a modal window blocks it (a click sent to the
// widget itself would not be).
void click_through_window_system(OwnerWindow& owner) {
    // The position is in window coordinates; the button's geometry fits directly because the
    // button is an immediate child of the window.
    QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, owner.button->geometry().center());
}

// Returns null when there is no console or it is hidden, so callers test the result first. It is
// called mostly from timers, while the dialog is waiting for a scan and the test itself cannot
// look.
ScanConsole* visible_console() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* console = qobject_cast<ScanConsole*>(w); console && console->isVisible())
            return console;
    return nullptr;
}

class ScanDialogTest : public testing::Test {
  protected:
    // Builds the dialog with callbacks that write a log instead of clearing or loading anything.
    // The entries of calls have a prefix per kind and keep their order, which the tests use to
    // tell what happened first. The owner is shown beforehand so that it has a window handle to
    // click on.
    void SetUp() override {
        state.texts.app_dir = tmp.path();
        state.texts.cur_drive = "C:";
        owner.show();
        ScanHooks hooks;
        hooks.clear_figures = [this] {
            // Stores the caption as it is at this moment, so that a test can tell whether the
            // clearing came before or after the dialog set its new title.
            calls.push_back("initial:" + dialog_caption());
            shown.clear();
        };
        hooks.shown_map = [this] { return shown; };
        hooks.disp_map = [this](const std::string& path) {
            calls.push_back("disp_map:" + path);
            // Without track_shown the dialog keeps seeing an empty path, so it has no earlier map
            // to bring back and the tests about other matters are not disturbed by an extra load.
            if (track_shown) shown = path;
            // Read at the moment of the load, since that is when the map has to be complete; a
            // later scan in the same test may overwrite the file.
            loaded.push_back(test::exists(path) ? test::read_file(path) : "<missing>");
        };
        hooks.message_box = [this](const std::string& text) { calls.push_back("message:" + text); };
        dialog = std::make_unique<ScanDialog>(state, std::move(hooks), &owner);
    }

    void TearDown() override {
        // Consoles are deleted later; let that happen inside the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::string dialog_caption() const {
        // There is no dialog yet while it is being constructed, and a callback could ask for the
        // caption then.
        return dialog ? dialog->windowTitle().toStdString() : std::string();
    }

    template <typename T>
    T* control(const char* name) {
        T* w = dialog->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Ticks the boxes from an option sum: bit 1 is Check1, bit 2 Check2 and bit 4 Check3, so 5
    // ticks the first and the last.
    void set_checks(int bits) {
        control<QCheckBox>("Check1")->setChecked(bits & 1);
        control<QCheckBox>("Check2")->setChecked(bits & 2);
        control<QCheckBox>("Check3")->setChecked(bits & 4);
    }

    // Clicks synchronously. For Command1 this returns only after the scan, the console and the
    // load are done, so timers and a ConsoleCloser that act during the scan must be set up before
    // it.
    void press(const char* name) { control<QPushButton>(name)->click(); }

    std::vector<std::string> messages() const {
        std::vector<std::string> found;
        // Keeps the entries that start with the prefix and cuts off its eight characters.
        for (const std::string& c : calls)
            if (c.rfind("message:", 0) == 0) found.push_back(c.substr(8));
        return found;
    }
    int loads() const {
        return int(std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
            return c.rfind("disp_map:", 0) == 0;
        }));
    }

    TempDir tmp;
    AppState state;
    // The map the window shows, as far as the dialog's calls tell; kept up to date by
    // the loads only when track_shown.
    std::string shown;
    bool track_shown = false;
    std::vector<std::string> calls;
    std::vector<std::string> loaded;
    OwnerWindow owner;
    // Declared last so that it is destroyed first: the dialog leaves its parent before the owner
    // would delete its children, and its callbacks do not outlive the members they use.
    std::unique_ptr<ScanDialog> dialog;
};

// Converts twips, 1440 to the inch, into pixels rounded to the nearest. At 96 dpi, 2844 twips are
// 189.6 and give 190 pixels.
int px(int twips, int dpi) {
    return int(std::lround(twips * dpi / 1440.0));
}

TEST_F(ScanDialogTest, ControlsCaptionsAndPlacements) {
    EXPECT_EQ(dialog->objectName(), "Form2");
    EXPECT_EQ(dialog->windowTitle(), "Mirelt95");
    EXPECT_FALSE(dialog->isVisible());

    struct Expected {
        const char* name;
        QString caption;
        int left, top, width, height;
    };
    const int dx = dialog->logicalDpiX(), dy = dialog->logicalDpiY();
    // Converts the four values one by one, as the horizontal and the vertical resolution may
    // differ. The result is relative to the parent, so the check boxes are placed within Frame1
    // and the buttons within the dialog. At 96 dpi the left edge of Check1 is 14.4, hence 14.
    auto place = [&](const Expected& e) {
        return QRect(px(e.left, dx), px(e.top, dy), px(e.width, dx), px(e.height, dy));
    };
    for (const Expected& e : {Expected{"Check1", "ファイル名表示", 216, 264, 1788, 276},
                              Expected{"Check2", "クラスタ連鎖表示", 216, 576, 1764, 300},
                              Expected{"Check3", "ドライブ緒元表示", 216, 936, 1860, 300}}) {
        auto* box = control<QCheckBox>(e.name);
        EXPECT_EQ(box->text(), e.caption);
        EXPECT_EQ(box->geometry(), place(e));
        EXPECT_EQ(box->parentWidget()->objectName(), "Frame1");
        EXPECT_FALSE(box->isChecked());
    }
    for (const Expected& e : {Expected{"Command1", "実行", 576, 2112, 708, 420},
                              Expected{"Command2", "中止", 1632, 2112, 660, 444}}) {
        auto* button = control<QPushButton>(e.name);
        EXPECT_EQ(button->text(), e.caption);
        EXPECT_EQ(button->geometry(), place(e));
        // A QDialog makes its push buttons react to Enter unless this is off; the keyboard test
        // below depends on it.
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
    }
    auto* frame = control<QGroupBox>("Frame1");
    EXPECT_EQ(frame->title(), "検索表示条件");
    EXPECT_EQ(frame->geometry(), place({"Frame1", "", 216, 672, 2460, 1356}));

    auto* text1 = control<QLineEdit>("Text1");
    EXPECT_EQ(text1->geometry(), place({"Text1", "", 264, 144, 2484, 396}));
    EXPECT_FALSE(text1->hasFrame());
    EXPECT_EQ(text1->palette().color(QPalette::Base), QColor(192, 192, 192));
    EXPECT_EQ(text1->font().pointSize(), 12);

    // Every control fits the client area.
    EXPECT_EQ(dialog->size(), QSize(px(2844, dx), px(2676, dy)));
    // Direct children only, because a geometry is relative to the parent: the boxes in Frame1
    // cannot be compared with the dialog's rectangle.
    for (QWidget* w : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(dialog->rect().contains(w->geometry())) << w->objectName().toStdString();

    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_NE(dialog->minimumSize(), dialog->maximumSize()) << "sizable";
}

// Shown in a frame, the design size is the outer size, but the controls stay whole and
// the caption has the room of a title bar.
TEST_F(ScanDialogTest, FramedTheControlsAndTheCaptionStayWhole) {
    dialog->open();
    QCoreApplication::processEvents();
    const int dx = dialog->logicalDpiX(), dy = dialog->logicalDpiY();
    // The distance between the outer and the inner corner gives the left border and the title
    // bar's height. Right and bottom are left at 0 because the checks below use the top alone.
    const QMargins frame(dialog->geometry().left() - dialog->frameGeometry().left(),
                         dialog->geometry().top() - dialog->frameGeometry().top(), 0, 0);
    ASSERT_GT(frame.top(), 0) << "the offscreen platform frames windows too";
    EXPECT_GE(dialog->frameGeometry().width(), px(2844, dx));
    EXPECT_GE(dialog->frameGeometry().height(), px(2676, dy));
    EXPECT_LE(dialog->frameGeometry().height(), px(2676, dy) + frame.top() * 2)
        << "no more than the controls need";
    for (QWidget* w : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(dialog->rect().contains(w->geometry())) << w->objectName().toStdString();
    // A bold caption is wider than the same text in the dialog's font, so measuring it in bold
    // asks for more room rather than less.
    QFont bold = dialog->font();
    bold.setBold(true);
    EXPECT_GT(dialog->frameGeometry().width(),
              QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 4 * frame.top());
}

TEST_F(ScanDialogTest, OpensAtItsDesignPlace) {
    dialog->open();
    const int dx = dialog->logicalDpiX(), dy = dialog->logicalDpiY();
    const QRect area = dialog->screen()->availableGeometry();
    // The exact position is expected only where the whole dialog fits at it, so this is required
    // first. At 96 dpi the offset from the corner of the free area is 397 by 146 pixels.
    ASSERT_TRUE(
        area.contains(QRect(area.topLeft() + QPoint(px(5952, dx), px(2184, dy)), dialog->size())))
        << "the offscreen screen holds the whole dialog";
    EXPECT_EQ(dialog->pos(), area.topLeft() + QPoint(px(5952, dx), px(2184, dy)));
}

TEST_F(ScanDialogTest, RunIsDisabledWhileAMapLoads) {
    test::place_stand_in(tmp.path(), StandIn{});
    dialog->open();
    dialog->set_load_running(true);
    EXPECT_FALSE(control<QPushButton>("Command1")->isEnabled());
    // Calls the handler directly, past the disabled button, to show that the handler itself also
    // refuses while a map is loading.
    dialog->command1_click();
    EXPECT_FALSE(test::exists(tmp.path() + "/Mirelt_C.mxt")) << "no scan started";
    EXPECT_EQ(loads(), 0);
    EXPECT_TRUE(dialog->isVisible());
    dialog->set_load_running(false);
    // The same button works again once the load has ended, so the refusal left nothing behind that
    // blocks later scans.
    press("Command1");
    EXPECT_EQ(loads(), 1);
}

TEST_F(ScanDialogTest, TabOrderRunsFromTheCheckBoxesToTheButtonsThenText1) {
    std::vector<std::string> order;
    QWidget* w = control<QCheckBox>("Check1");
    // Seven names are the six controls and Check1 again, which proves that the chain closes. The
    // limit of 20 steps ends the loop if a control is missing, and widgets without a name or a tab
    // stop are passed over.
    for (int i = 0; i < 20 && order.size() < 7; ++i, w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus && !w->objectName().isEmpty())
            order.push_back(w->objectName().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"Check1", "Check2", "Check3", "Command1", "Command2",
                                               "Text1", "Check1"}));
    EXPECT_FALSE(control<QGroupBox>("Frame1")->focusPolicy() & Qt::TabFocus);
}

TEST_F(ScanDialogTest, OpeningClearsThenShowsTheDriveUpperCaseNotModal) {
    // Lower case on purpose: the title and Text1 show the drive in upper case, while the scan
    // itself uses the letter as given.
    state.texts.cur_drive = "c:";
    dialog->open();
    // clear_figures ran before the caption was set.
    ASSERT_FALSE(calls.empty());
    // The title still being the initial one proves the order, since the callback recorded it
    // before open() changed it.
    EXPECT_EQ(calls.front(), "initial:Mirelt95");
    EXPECT_EQ(dialog->windowTitle(), "検索ドライブ  C:");
    EXPECT_EQ(control<QLineEdit>("Text1")->text(), "検索ドライブ  C:");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(dialog->focusWidget(), control<QCheckBox>("Check1"));
    // The main window stays usable.
    click_through_window_system(owner);
    EXPECT_EQ(owner.clicks, 1);
}

TEST_F(ScanDialogTest, CheckBoxesKeepTheirStateBetweenOpenings) {
    dialog->open();
    set_checks(5);
    press("Command2");
    EXPECT_FALSE(dialog->isVisible());
    state.texts.cur_drive = "D:";
    dialog->open();
    EXPECT_TRUE(control<QCheckBox>("Check1")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("Check2")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("Check3")->isChecked());
    EXPECT_EQ(dialog->windowTitle(), "検索ドライブ  D:");
    EXPECT_EQ(dialog->focusWidget(), control<QCheckBox>("Check1"));
}

TEST_F(ScanDialogTest, CancelOnlyHides) {
    test::place_stand_in(tmp.path(), StandIn{});
    dialog->open();
    // Opening already logs a clearing; without this the check for an empty log could not speak for
    // the button alone.
    calls.clear();
    press("Command2");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(test::exists(tmp.path() + "/record.txt"));
}

TEST_F(ScanDialogTest, EnterAndEscDoNothingUnlessAButtonHasTheFocus) {
    test::place_stand_in(tmp.path(), StandIn{});
    dialog->open();
    // A plain QDialog closes on Escape and passes Enter to a default button. Here neither key may
    // do anything while a check box or Text1 has the focus.
    QTest::keyClick(control<QCheckBox>("Check1"), Qt::Key_Return);
    QTest::keyClick(control<QCheckBox>("Check1"), Qt::Key_Escape);
    QTest::keyClick(control<QLineEdit>("Text1"), Qt::Key_Enter);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(test::exists(tmp.path() + "/record.txt"));

    // With a button focused, Return presses it, but Escape still does nothing; the order of the
    // two keys matters because Return hides the dialog.
    control<QPushButton>("Command2")->setFocus();
    QTest::keyClick(control<QPushButton>("Command2"), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(control<QPushButton>("Command2"), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(test::exists(tmp.path() + "/record.txt"));
}

TEST_F(ScanDialogTest, RunScansWithTheCheckedOptionsAndLoadsTheFreshMap) {
    const std::string map_path = tmp.path() + "/Mirelt_C.mxt";
    test::place_stand_in(tmp.path(), StandIn{});
    // Runs all eight option sums through one dialog, so a setting or a result left over from the
    // round before would show up as well.
    for (int bits = 0; bits < 8; ++bits) {
        SCOPED_TRACE(bits);
        calls.clear();
        loaded.clear();
        dialog->open();
        set_checks(bits);
        test::ConsoleCloser reader;
        press("Command1");
        // Ticked options print output the console keeps until the user closes it.
        EXPECT_EQ(reader.stayed, bits != 0 ? 1 : 0);

        const test::Record record = test::read_record(tmp.path());
        // The first three arguments are the drive, the option sum and the map path. The progress
        // option is added at launch, with descriptor 3, the first one after standard error.
        EXPECT_EQ(record.args, (std::vector<std::string>{"C:", std::to_string(bits), map_path,
                                                         "--progress-fd", "3"}));
        EXPECT_TRUE(record.env.empty());
        EXPECT_TRUE(record.own_group);
        EXPECT_FALSE(dialog->isVisible());
        // The load is the last thing logged, so nothing was cleared or reported after it.
        EXPECT_EQ(calls.back(), "disp_map:" + map_path);
        EXPECT_EQ(loads(), 1);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0], test::known_map("C:"));
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(state.texts.map_path, map_path);
        // The stored command line must include the progress option too, so that it matches what
        // was really run.
        EXPECT_EQ(state.texts.cmd_line, tmp.path() + "/mirelt7 C: " + std::to_string(bits) + " " +
                                            map_path + " --progress-fd 3");
    }
}

TEST_F(ScanDialogTest, LowerCaseDriveAndBlankInTheProgramDirectory) {
    const std::string app_dir = tmp.subdir("My Tools");
    state.texts.app_dir = app_dir;
    state.texts.cur_drive = "c:";
    test::place_stand_in(app_dir, StandIn{});
    dialog->open();
    EXPECT_EQ(dialog->windowTitle(), "検索ドライブ  C:");
    set_checks(7);
    test::ConsoleCloser reader;
    press("Command1");

    // The file name keeps the lower-case letter although the title shows "C:", so drives written
    // in different case get different map names.
    const std::string map_path = app_dir + "/Mirelt_c.mxt";
    const test::Record record = test::read_record(app_dir);
    EXPECT_EQ(record.args, (std::vector<std::string>{"c:", "7", map_path, "--progress-fd", "3"}));
    EXPECT_EQ(record.program, app_dir + "/mirelt7");
    EXPECT_TRUE(record.env.empty());
    EXPECT_TRUE(record.own_group);
    EXPECT_EQ(calls.back(), "disp_map:" + map_path);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], test::known_map("c:"));
    // Only the words that contain the blank are quoted: the program and the map path, but not the
    // drive or the number.
    EXPECT_EQ(state.texts.cmd_line,
              "'" + app_dir + "/mirelt7' c: 7 '" + app_dir + "/Mirelt_c.mxt' --progress-fd 3");
}

TEST_F(ScanDialogTest, AFailedScanLoadsNothingAndLeavesTheOlderMap) {
    struct Case {
        const char* what;
        bool place_scanner;
        StandIn behaviour;
        std::string expected_line;  // in the message
    };
    StandIn failing;
    failing.exit_code = 4;
    // The failing scanner must not touch the map, otherwise the comparison with the older contents
    // could not hold.
    failing.write_map = false;
    failing.stderr_text = "reading FAT\nmirelt7: C: /img/c.img: not a FAT volume: no FAT\n";
    // The reasons in Japanese; the scanner's line keeps its drive and file.
    const std::vector<Case> cases = {
        {"missing scanner", false, {}, "mirelt7 を起動できません: ファイルがありません"},
        {"non-zero exit", true, failing,
         "\nmirelt7: C: /img/c.img: FAT ボリュームではありません (ブートセクタの値が FAT のもの"
         "ではありません)"},
    };
    const std::string map_path = tmp.path() + "/Mirelt_C.mxt";
    const std::string older = "0/C:\r\n512\r\n512\r\n1\r\n2\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears away the scanner of an earlier round, so that the first case really has none. A
        // file that does not exist is no problem here, as the result is ignored.
        std::remove((tmp.path() + "/mirelt7").c_str());
        if (c.place_scanner) test::place_stand_in(tmp.path(), c.behaviour);
        // Put back in each round, so that each failure is tested against an intact older map.
        test::write_file(map_path, older);
        calls.clear();
        dialog->open();
        press("Command1");

        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(loads(), 0);
        // This local list of messages hides the fixture's member of the same name, which holds a
        // map path.
        const std::vector<std::string> shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("C:"), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find(c.expected_line), std::string::npos) << shown[0];
        EXPECT_EQ(test::read_file(map_path), older);
    }
}

// 検索 cleared the window; whatever ends without a fresh map brings back the map shown
// before, unless the window shows another by then or showed none.
TEST_F(ScanDialogTest, WithoutAFreshMapTheMapOfBeforeComesBack) {
    // Needed here because the dialog decides by the map shown: the callback empties the path on
    // opening and the load fills it again.
    track_shown = true;
    StandIn failing;
    failing.exit_code = 1;
    failing.write_map = false;
    StandIn slow;
    // This scanner waits for a file that the test does not create, so the cancel is what ends it.
    slow.wait_for_go = true;
    struct Case {
        const char* what;
        std::string before;
        std::function<void()> act;
        // Whether the map of before must be loaded again: yes when the window is still empty at
        // the end, no when it shows another map or had none.
        bool reloaded;
    };
    const std::string older = tmp.path() + "/older/Mirelt_D.mxt";
    const std::vector<Case> cases = {
        {"中止", older, [&] { press("Command2"); }, true},
        {"close box", older, [&] { dialog->close(); }, true},
        {"failed scan", older,
         [&] {
             test::place_stand_in(tmp.path(), failing);
             press("Command1");
         },
         true},
        {"cancelled scan", older,
         [&] {
             test::place_stand_in(tmp.path(), slow);
             // Armed before the press, because the press does not return until the scan has ended;
             // the timer fires in the event loop running meanwhile.
             QTimer::singleShot(50, [] {
                 if (ScanConsole* console = visible_console()) console->cancel_button()->click();
             });
             press("Command1");
         },
         true},
        {"another map loaded meanwhile", older,
         [&] {
             // Stands for a load that happened past the dialog. The window is no longer empty, and
             // bringing back the older map would replace what the user has just opened.
             shown = tmp.path() + "/other.mxt";
             press("Command2");
         },
         false},
        {"nothing shown before", "", [&] { press("Command2"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown = c.before;
        calls.clear();
        dialog->open();
        // By now the shown path is already empty. Remembering it again would overwrite the older
        // map's path with nothing, and the reload expected below would not come.
        dialog->open();  // pressed again: the window is cleared already
        EXPECT_TRUE(shown.empty());
        c.act();
        EXPECT_FALSE(dialog->isVisible());
        if (c.reloaded) {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back(), "disp_map:" + older);
            // Exactly one load although the dialog was opened twice, so the second opening did not
            // queue another.
            EXPECT_EQ(loads(), 1);
        } else {
            EXPECT_EQ(loads(), 0);
        }
    }

    // A fresh map is the one shown, and nothing else is loaded after it.
    test::place_stand_in(tmp.path(), StandIn{});
    // A success has to drop the remembered map, or the later press of Command2 would load the
    // older one over the fresh one.
    shown = older;
    calls.clear();
    dialog->open();
    press("Command1");
    EXPECT_EQ(loads(), 1);
    EXPECT_EQ(calls.back(), "disp_map:" + tmp.path() + "/Mirelt_C.mxt");
    press("Command2");
    EXPECT_EQ(loads(), 1) << "closing the dialog later brings back nothing";
}

TEST_F(ScanDialogTest, NoDriveSelectedStartsNothing) {
    state.texts.cur_drive.clear();
    test::place_stand_in(tmp.path(), StandIn{});
    dialog->open();
    press("Command1");
    EXPECT_EQ(messages(), std::vector<std::string>{no_drive_message()});
    EXPECT_EQ(loads(), 0);
    EXPECT_FALSE(test::exists(tmp.path() + "/record.txt"));
}

// While the scanner runs: its output is live in the console, the main window keeps
// repainting but takes no clicks (not even later), and the console goes at the end.
TEST_F(ScanDialogTest, ConsoleShowsOutputLiveWhileTheWindowRepaintsWithoutInput) {
    StandIn slow;
    // Keeps the scanner running until the file "go" appears, so the checks below happen during the
    // scan for certain.
    slow.wait_for_go = true;
    slow.stdout_text = "ファイル名 \\DOCS\\README.TXT\n";
    slow.stderr_text = "warning: slow drive\n";
    test::place_stand_in(tmp.path(), slow);

    bool saw_output = false, was_modal = false, busy = false, repainted = false;
    // The value -1 means that the repaint and the click have not been requested yet.
    int paints_before = -1, ticks = 0;
    QTimer poll;
    poll.setInterval(10);
    // Works in steps over several ticks. It waits until both streams are visible in the console,
    // then asks the owner for a repaint and clicks it. On a later tick it looks for the repaint
    // and writes "go" to release the scanner.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++ticks;
        ScanConsole* console = visible_console();
        // After 1500 ticks of 10 ms, about 15 seconds, the scanner is released anyway, so a
        // failure ends in failed checks and not in a test that hangs.
        if (!console || ticks > 1500) {
            if (ticks > 1500) test::write_file(tmp.path() + "/go", "");
            return;
        }
        const QString text = console->text();
        if (!text.contains("README.TXT") || !text.contains("warning: slow drive")) return;
        saw_output = true;
        was_modal = QApplication::activeModalWidget() == console;
        busy = QApplication::overrideCursor() != nullptr;
        if (paints_before < 0) {
            // The count is taken before the update is requested, so a higher count later means
            // that a paint came after this point.
            paints_before = owner.paints;
            owner.update();
            click_through_window_system(owner);
            // Returns to the event loop, because the paint requested above can only happen there
            // and not within this callback.
            return;
        }
        repainted = owner.paints > paints_before;
        if (repainted) test::write_file(tmp.path() + "/go", "");
    });
    poll.start();
    dialog->open();
    test::ConsoleCloser reader;  // the warning keeps the console up at the end
    press("Command1");
    poll.stop();
    EXPECT_EQ(reader.stayed, 1);

    EXPECT_TRUE(saw_output);
    EXPECT_TRUE(was_modal);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(repainted);
    EXPECT_EQ(loads(), 1);
    // Gives a click that was merely held back the chance to arrive now, when the window takes
    // input again, so that the count below covers it.
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.clicks, 0) << "a click during the scan must not be replayed";
    EXPECT_EQ(visible_console(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Carries out the pending deletions at once, so the two checks after it can tell a console
    // that is gone from one that is just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog->findChildren<ScanConsole*>().isEmpty());
    EXPECT_TRUE(owner.findChildren<ScanConsole*>().isEmpty());
}

// A scanner that would run for a minute, with a child of its own in its group.
void place_sleeping_scanner(const std::string& dir) {
    const std::string path = dir + "/mirelt7";
    // The script starts a child in the background, writes the child's number and then its own, and
    // waits. Both processes stay alive for a minute unless they are ended, which gives the cancel
    // two to end.
    test::write_file(path, "#!/bin/sh\n/bin/sleep 60 &\necho $! > '" + dir +
                               "/child.pid'\necho $$ > '" + dir + "/scanner.pid'\nwait\n");
    ::chmod(path.c_str(), 0755);
}

// Gone, or a zombie no one has reaped yet: either way it runs no more.
bool process_ended(pid_t pid) {
    // The first line reads like "1234 (sleep) Z ...". The name may itself contain a bracket, so
    // the last one is searched, and the state letter stands two characters after it. A process
    // that is gone has no such file and counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto paren = line.rfind(')');
    return paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] == 'Z';
}

// "中止", Esc and the close box each end the scanner's whole process group, wait for
// it, load nothing, keep the older map and say the scan was cancelled.
TEST_F(ScanDialogTest, CancelEndsTheScannersGroupAndLoadsNothing) {
    // Each way gets the console from the poll below, so the same scan and the same checks serve
    // all three.
    const std::vector<std::pair<const char*, std::function<void(ScanConsole*)>>> ways = {
        {"中止", [](ScanConsole* c) { c->cancel_button()->click(); }},
        {"Esc", [](ScanConsole* c) { QTest::keyClick(c, Qt::Key_Escape); }},
        {"close box", [](ScanConsole* c) { c->close(); }},
    };
    place_sleeping_scanner(tmp.path());
    const std::string map_path = tmp.path() + "/Mirelt_C.mxt";
    const std::string older = "0/C:\r\n512\r\n512\r\n1\r\n2\r\n";
    for (const auto& way_and_cancel : ways) {
        // Named copies: a lambda below captures them, which clang-tidy's clang 14 does not
        // allow of structured bindings.
        const char* const way = way_and_cancel.first;
        const auto& cancel = way_and_cancel.second;
        SCOPED_TRACE(way);
        // Numbers left from the round before would make the poll cancel too early and watch
        // processes that have already ended.
        std::remove((tmp.path() + "/child.pid").c_str());
        std::remove((tmp.path() + "/scanner.pid").c_str());
        test::write_file(map_path, older);
        calls.clear();
        pid_t scanner = 0, child = 0;
        bool was_cancelled_as_asked = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            ScanConsole* console = visible_console();
            if (!console || !test::exists(tmp.path() + "/child.pid") ||
                !test::exists(tmp.path() + "/scanner.pid"))
                return;
            scanner = std::stoi(test::read_file(tmp.path() + "/scanner.pid"));
            child = std::stoi(test::read_file(tmp.path() + "/child.pid"));
            // Taken just before the cancel: if either process had ended by itself, the checks
            // after it would prove nothing.
            was_cancelled_as_asked = !process_ended(scanner) && !process_ended(child);
            // Stopped first, so that the timer cannot fire again and cancel twice if events are
            // handled during the cancel.
            poll.stop();
            cancel(console);
        });
        poll.start();
        dialog->open();
        set_checks(7);  // even with options ticked a cancelled console does not stay
        press("Command1");

        EXPECT_TRUE(was_cancelled_as_asked) << "both ran until cancelled";
        ASSERT_GT(scanner, 0);
        // Checked at once, because the press waits for the scanner. The scanner's child is no
        // child of this program, so its end may become visible a little later and gets up to five
        // seconds.
        EXPECT_TRUE(process_ended(scanner));
        EXPECT_TRUE(QTest::qWaitFor([&] { return process_ended(child); }, 5000))
            << "the scanner's own child ends with its group";
        EXPECT_EQ(loads(), 0);
        EXPECT_EQ(messages(), std::vector<std::string>{scan_cancelled_message("C:")});
        EXPECT_EQ(test::read_file(map_path), older);
        EXPECT_EQ(visible_console(), nullptr);
        // The busy cursor set for the scan must be taken back on the cancelled path as well as
        // after a normal end.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// Warnings keep the console up with its text, selectable and savable; the map loads
// only once the user has closed it.
TEST_F(ScanDialogTest, ConsoleStaysWithWarningsAndTheLoadWaitsForItsClose) {
    StandIn warning;
    warning.stderr_text = "mirelt7: warning: cluster 0x1F2 is shared by two files\n";
    test::place_stand_in(tmp.path(), warning);
    const std::string saved = tmp.path() + "/output.txt";
    // The starting values are ones that the checks reject, so the test fails if the poll never
    // finds a console that stays.
    int loads_while_open = -1;
    std::string save_error = "not saved";
    bool selectable = false, cancel_hidden = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ScanConsole* console = visible_console();
        // Visible is not enough: the buttons and the text are examined after the scan has ended,
        // when the console is waiting for the user.
        if (!console || !console->staying()) return;
        poll.stop();
        loads_while_open = loads();
        auto* view = console->findChild<QPlainTextEdit*>("ScanConsoleText");
        selectable = view && view->isReadOnly() &&
                     (view->textInteractionFlags() & Qt::TextSelectableByMouse);
        cancel_hidden = !console->cancel_button()->isVisible() &&
                        console->save_button()->isVisible() &&
                        console->close_button()->text() == "閉じる";
        save_error = test::failure_text(console->save_to(QString::fromStdString(saved)));
        // Last, because it ends the wait inside the press, and the load follows from there;
        // whatever describes the open console must be collected before it.
        console->close_button()->click();
    });
    poll.start();
    dialog->open();
    set_checks(0);
    press("Command1");

    EXPECT_EQ(loads_while_open, 0);
    EXPECT_TRUE(selectable);
    EXPECT_TRUE(cancel_hidden);
    EXPECT_EQ(save_error, "");
    // The two streams come through two pipes: their order is the order they arrived in.
    const std::string text = test::read_file(saved);
    EXPECT_NE(text.find("scanning\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mirelt7: warning: cluster 0x1F2 is shared by two files\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(loads(), 1);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(visible_console(), nullptr);
}

// start_scanner returns at once and the console still follows
// the scanner to its end; a failed start shows no console at all.
TEST_F(ScanDialogTest, StartScannerReturnsAtOnceAndAFailedRunShowsNoConsole) {
    StandIn slow;
    slow.wait_for_go = true;
    test::place_stand_in(tmp.path(), slow);
    const std::string map_path = tmp.path() + "/Mirelt_C.mxt";
    const std::vector<std::string> argv{tmp.path() + "/mirelt7", "C:", "0", map_path};
    // The scanner is still waiting for "go", so a return at this point proves that the call did
    // not wait. The result tells only that the start succeeded.
    const Result<ExecResult> started = start_scanner({argv, map_path, command_line(argv)}, &owner);
    EXPECT_TRUE(started.ok());
    EXPECT_FALSE(test::exists(tmp.path() + "/go"));
    EXPECT_NE(visible_console(), nullptr);
    // In contrast to a scan run from the dialog, this console does not block the other windows.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    test::write_file(tmp.path() + "/go", "");
    // The event loop must run here: with no one waiting in a call, it alone lets the console
    // follow the scanner to its end and disappear.
    EXPECT_TRUE(QTest::qWaitFor([] { return visible_console() == nullptr; }, 20000));
    EXPECT_EQ(test::read_file(map_path), test::known_map("C:"));

    const std::vector<std::string> missing{tmp.path() + "/nothing-here"};
    // The program does not exist, so the error comes back as the result, with its reason in
    // Japanese. Neither a console nor a busy cursor may remain from the attempt.
    const Result<ExecResult> failed = run_scanner({missing, "", command_line(missing)}, &owner);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "ファイルがありません");
    EXPECT_EQ(visible_console(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace mirelt
