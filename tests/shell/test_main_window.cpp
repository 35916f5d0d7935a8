/*
 * Builds real main windows from made-up drive lists, screen sizes and program directories, and
 * checks what they show and hold. An environment goes into a Window, whose hooks record messages
 * and closes; a test then acts through the window's methods or child widgets and compares the
 * state, the control texts, the picture surfaces or a rendered image. Widgets are looked up by
 * object name, so those names are part of what is tested. Later tests load small map files written
 * to a temporary directory, one good and two that fail, and follow the messages to the box and to
 * standard error.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <iostream>
#include <sstream>

#include "display/offscreen_controls.h"
#include "mapdata/load_failure.h"
#include "shell/main_window.h"
#include "shell/window_render.h"
#include "tests/shell/form_environment.h"
#include "tests/support/drives.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

using test::drive;

// The default program directory lies under "/" but not under "/work/demo", so tests that need D:
// selected at the start pass a directory below that mount.
FormEnvironment environment(std::vector<Drive> drives, std::string app_dir = "/opt/mirelt",
                            QSize screen = QSize(1024, 768)) {
    return test::form_environment(std::move(drives), screen, std::move(app_dir));
}

// A main window whose close box and message box report back instead of acting.
struct Window {
    // Both hooks capture this, so the object has to stay where it was built. They are set once the
    // main window exists, so messages holds only what is reported after construction.
    explicit Window(FormEnvironment env) : w(std::move(env)) {
        // Without this sink a message opens a modal box that waits for an answer, and a test that
        // provokes a failure would hang.
        w.set_message_sink([this](const std::string& m) { messages.push_back(m); });
        w.set_close_handler([this] { ++closes; });
    }
    QComboBox* drive2() { return w.findChild<QComboBox*>("Drive2"); }
    MainWindow w;
    std::vector<std::string> messages;
    int closes = 0;
};

// The mounts are nested: "/" holds any absolute path, while "/work/demo" holds only part of them,
// so a program below the second lies on both.
std::vector<Drive> two_drives() {
    return {drive('C', "/", "SYSTEM"), drive('D', "/work/demo", "DEMO16")};
}

// Both mounts hold /work/demo/build/bin, and the deeper one must win although C: is listed first.
// The trailing slash is dropped from the stored directory. The state spells the drive in upper
// case, the list in lower case with the label in brackets.
TEST(Startup, SelectsTheDriveWhoseMountHoldsTheProgram) {
    Window win(environment(two_drives(), "/work/demo/build/bin/"));
    EXPECT_EQ(win.w.state().texts.app_dir, "/work/demo/build/bin");
    EXPECT_EQ(win.w.state().texts.cur_drive, "D:");
    EXPECT_EQ(win.w.windowTitle().toStdString(), "ドライブ D:");
    ASSERT_NE(win.drive2(), nullptr);
    EXPECT_EQ(win.drive2()->currentText().toStdString(), "d: [DEMO16]");
    ASSERT_EQ(win.drive2()->count(), 2);
    EXPECT_EQ(win.drive2()->itemText(0).toStdString(), "c: [SYSTEM]");
}

// A: has no mount and /opt/mirelt is not below /work/demo, so neither drive matches and list order
// decides.
TEST(Startup, TakesTheFirstDriveWhenNoMountHoldsTheProgram) {
    Window win(environment({drive('A', "", "FLOPPY"), drive('D', "/work/demo", "DEMO16")}));
    EXPECT_EQ(win.w.state().texts.cur_drive, "A:");
    EXPECT_EQ(win.w.windowTitle().toStdString(), "ドライブ A:");
}

// An index of -1 is how Qt reports a combo box with nothing selected.
TEST(Startup, WithoutDrivesTheCaptionStaysMirelt) {
    Window win(environment({}));
    EXPECT_EQ(win.w.state().texts.cur_drive, "");
    EXPECT_EQ(win.w.windowTitle().toStdString(), "Mirelt");
    EXPECT_EQ(win.drive2()->currentIndex(), -1);
}

TEST(Startup, ClearsEveryDisplayAndSetsTheMenuState) {
    Window win(environment(two_drives()));
    EXPECT_EQ(win.w.controls().text(2), "セクタ長 = ");
    EXPECT_EQ(win.w.controls().text(12), "(       )");
    EXPECT_EQ(win.w.controls().text(10), "");
    EXPECT_EQ(win.w.controls().frame5_caption(), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 =   )");
    EXPECT_EQ(win.w.controls().text(9), "クラスタ数一覧表\n");
    // The category table's fixed scale is set: band 1 (green) spans y 20 to 30 of 90.
    const ImageSurface& table = win.w.picture(2).surface();
    // The table is 1005 units wide, so unit 1005 must fall on the surface's right edge whatever
    // its pixel width.
    EXPECT_EQ(table.to_px_x(1005), table.width_px());
    // The sample at y 25 is the middle of the band, clear of edges that scaling may shift. The
    // mask drops the alpha byte, leaving plain RGB to compare.
    EXPECT_EQ(table.image().pixel(table.to_px_x(10), table.to_px_y(25)) & 0xffffff, 0x00ff00u);
    EXPECT_FALSE(win.w.picture(1).surface().persistent());
    EXPECT_TRUE(win.w.picture(3).surface().persistent());
    EXPECT_NE(win.w.menuBar(), nullptr);
    EXPECT_FALSE(win.w.menuBar()->actions().isEmpty());
}

TEST(Startup, ControlsHaveTheirNamesAndLayoutPlaces) {
    Window win(environment(two_drives()));
    const WindowLayout& l = win.w.layout();
    // Walks the layout itself, so a control added there is checked without touching this test; it
    // must exist under its layout name, at its place converted at 15 twips per pixel.
    for (const auto& [name, p] : l.controls) {
        QWidget* widget = win.w.findChild<QWidget*>(QString::fromStdString(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->geometry(),
                  QRect(twips_to_pixels(p.left, 15), twips_to_pixels(p.top, 15),
                        twips_to_pixels(p.width, 15), twips_to_pixels(p.height, 15)))
            << name;
        const std::string parent = widget->parentWidget()->objectName().toStdString();
        // An empty parent in the layout means the control sits directly on the client area, whose
        // object name is Form1Client.
        EXPECT_EQ(parent, p.parent.empty() ? "Form1Client" : p.parent) << name;
    }
    // The captions are compared exactly as displayed, unusual spelling included.
    EXPECT_EQ(win.w.findChild<QGroupBox*>("Frame4")->title().toStdString(), "File/Path Name");
    EXPECT_EQ(win.w.findChild<QGroupBox*>("Frame2")->title().toStdString(), "Drive Infomation-1");
    EXPECT_EQ(win.w.findChild<QGroupBox*>("Frame1")->palette().color(QPalette::WindowText),
              QColor(255, 255, 255));
    EXPECT_EQ(win.w.findChild<QGroupBox*>("Frame3")->palette().color(QPalette::WindowText),
              QColor(255, 255, 0));
    auto* text9 = win.w.findChild<QTextEdit*>("Text9");
    EXPECT_TRUE(text9->font().bold());
    EXPECT_DOUBLE_EQ(text9->font().pointSizeF(), 10.2);
    EXPECT_EQ(text9->palette().color(QPalette::Text), QColor(255, 255, 0));
    // The window is never shown here, so isVisible() would be false for any child. isVisibleTo()
    // asks whether the box would appear if the window did.
    EXPECT_FALSE(win.w.findChild<QTextEdit*>("Text15")->isVisibleTo(&win.w));
}

TEST(Startup, NarrowScreenHidesText9) {
    Window win(environment(two_drives(), "/opt/mirelt", QSize(640, 480)));
    EXPECT_FALSE(win.w.findChild<QWidget*>("Text9")->isVisibleTo(&win.w));
    EXPECT_EQ(win.w.findChild<QWidget*>("Frame1")->y(), twips_to_pixels(24, 15));
    // 480 pixels at 15 twips each make 7200.
    EXPECT_EQ(win.w.controls().screen_height_twips(), 7200);
}

// Offscreen tools and tests draw on OffscreenControls: its surfaces must start as the
// window's do, or what they render differs from what the viewer shows.
TEST(Startup, OffscreenControlsMatchTheWindowsSurfaces) {
    // The narrow 640x480 screen is included because the layout differs there, as the hidden Text9
    // shows.
    for (const QSize screen : {QSize(640, 480), QSize(1024, 768), QSize(1280, 1024)}) {
        Window win(environment({}, "/opt/mirelt", screen));
        OffscreenControls off(screen.width(), screen.height(), 15);
        AppState state;
        StatsPanel(state, off, {}).set_table_scale();  // as startup: it sizes the table's font
        for (int n = 1; n <= 7; ++n) {
            const ImageSurface& w = win.w.picture(n).surface();
            const ImageSurface& o = off.image(n);
            const std::string what = "Picture" + std::to_string(n) + " on " +
                                     std::to_string(screen.width()) + "x" +
                                     std::to_string(screen.height());
            EXPECT_EQ(o.width_px(), w.width_px()) << what;
            EXPECT_EQ(o.height_px(), w.height_px()) << what;
            EXPECT_EQ(o.background(), w.background()) << what;
            EXPECT_EQ(o.fore_color(), w.fore_color()) << what;
            EXPECT_EQ(o.persistent(), w.persistent()) << what;
            EXPECT_DOUBLE_EQ(o.font_size(), w.font_size()) << what;
        }
        EXPECT_EQ(off.screen_height_twips(), win.w.controls().screen_height_twips());
    }
}

TEST(Startup, WindowHasTheProgramIcon) {
    Window win(environment({}));
    EXPECT_FALSE(win.w.windowIcon().isNull());
    // A QIcon made from a file name can be non-null even if the file cannot be loaded; having
    // sizes shows that image data is really there.
    EXPECT_FALSE(win.w.windowIcon().availableSizes().isEmpty());
}

TEST(DriveChange, SetsCurDriveAndCaption) {
    Window win(environment(two_drives(), "/work/demo"));
    // The window starts on D:, so index 0 is a real change. Qt sends no index change signal when
    // the current index is set again.
    win.drive2()->setCurrentIndex(0);
    EXPECT_EQ(win.w.state().texts.cur_drive, "C:");
    EXPECT_EQ(win.w.windowTitle().toStdString(), "ドライブ C:");
}

TEST(WindowHost, SelectingANameThatIsNoDriveFailsAndKeepsTheSelection) {
    Window win(environment(two_drives(), "/work/demo"));
    // A digit, a letter without its colon, a trailing backslash, colons alone and an empty name:
    // each must be refused before the selection or the list is touched.
    for (const char* name : {"1:", "E", "E:\\", "::", ""}) {
        EXPECT_THROW(win.w.select_drive(name), LoadError) << name;
        EXPECT_EQ(win.w.state().texts.cur_drive, "D:");
        EXPECT_EQ(win.drive2()->count(), 2);
    }
    // A letter the table lacks is the drive of a map from elsewhere: listed as a map only.
    win.w.select_drive("E:");
    EXPECT_EQ(win.drive2()->currentText().toStdString(), "e: [マップのみ]");
    EXPECT_EQ(win.w.state().texts.cur_drive, "E:");
    // Lower case is accepted and finds the existing C: entry, and the state gets the upper-case
    // form.
    win.w.select_drive("c:");
    EXPECT_EQ(win.drive2()->currentIndex(), 0);
    EXPECT_EQ(win.w.state().texts.cur_drive, "C:");
}

TEST(WindowHost, BusyPointerIsTheHourglassUntilReset) {
    Window win(environment({}));
    win.w.set_busy_pointer(true);
    // An assertion, because the next line dereferences the cursor.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt keeps override cursors on a stack. If this call pushed a second one, the single reset
    // below would leave an hourglass behind.
    win.w.set_busy_pointer(true);  // not stacked
    win.w.set_busy_pointer(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WindowPanel, EntryTextGoesToText10) {
    Window win(environment({}));
    auto* box = win.w.findChild<QLineEdit*>("Text10");
    win.w.stats_panel().show_entry_text("1:\\DIR\\A.TXT");
    win.w.stats_panel().show_entry_text("1:\\DIR\\B.TXT");
    // The held text changes at once, before the event loop runs; the visible box catches up later.
    // Code that needs the current entry can therefore read the controls without waiting.
    EXPECT_EQ(win.w.controls().text(10), "1:\\DIR\\B.TXT");
    // The box shows the latest entry at the next turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text().toStdString(), "1:\\DIR\\B.TXT");
    // It shows a result: typing changes neither the box nor what it holds.
    QTest::keyClicks(box, "typed");
    EXPECT_EQ(box->text().toStdString(), "1:\\DIR\\B.TXT");
    EXPECT_EQ(win.w.controls().text(10), "1:\\DIR\\B.TXT");
}

// Without a sink the loader's message is a real message box: title "Mirelt95", the
// text, one OK button, modal over the window until it is answered.
TEST(WindowHost, MessageBoxHasTheTitleTheTextAndOnlyOk) {
    // Built directly, not through Window, whose sink would keep the box from opening.
    MainWindow w(environment({}));
    w.show();
    struct Seen {
        QString title, text;
        QList<QAbstractButton*> buttons;
        QString ok_text;
        bool modal = false;
    } seen;
    bool answered = false;
    QTimer answer;
    // message_box does not return until it is answered, so the answer has to come from a timer
    // running inside the box's own event loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks before the box is up find no modal widget and do nothing; the flag keeps a tick
        // after the answer from overwriting what was seen.
        if (!box || answered) return;
        answered = true;
        // The texts are copied while the box is alive. The button pointers may dangle once it
        // closes, so afterwards only their number is used.
        seen = {box->windowTitle(), box->text(), box->buttons(), {}, box->isModal()};
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            seen.ok_text = ok->text();
            ok->click();
        } else {
            // A box without an OK button is still closed, so the test fails on its checks and does
            // not hang.
            box->reject();
        }
    });
    // Must be started before the blocking call below.
    answer.start(10);
    w.message_box("File Nmae /tmp/x.mxt 読み込みエラー");
    answer.stop();
    // Fails if no modal box ever came up, in which case seen would hold only defaults.
    ASSERT_TRUE(answered);
    EXPECT_EQ(seen.title.toStdString(), "Mirelt95");
    EXPECT_EQ(seen.text.toStdString(), "File Nmae /tmp/x.mxt 読み込みエラー");
    EXPECT_EQ(seen.buttons.size(), 1);
    EXPECT_FALSE(seen.ok_text.isEmpty()) << "the one button is OK";
    EXPECT_TRUE(seen.modal);
}

TEST(MainWindow, ClosingTheWindowRunsTheCloseHandler) {
    Window win(environment({}));
    win.w.show();
    win.w.close();
    EXPECT_EQ(win.closes, 1);
}

// A small map: 1000 clusters, a directory tree of four entries.
const char kSampleMap[] =
    "0/D:\\\r\n512\r\n2048\r\n991\r\n1000\r\n"
    "0:\\DIR\\\r\n0\r\n2\r\n"
    "1:\\DIR\\A.TXT\r\n3000\r\n3\r\n4\r\n"
    "2:\\DIR\\SUB\\\r\n0\r\n5\r\n"
    "3:\\DIR\\SUB\\B.BIN\r\n10000\r\n6\r\n7\r\n8\r\n9\r\n10\r\n";

// Reads the rendered window at a point given in the picture's own units. The surface lies inside
// the box's border, so a flat border shifts the point by one pixel each way before it is mapped to
// the window.
QRgb window_pixel(const QImage& shot, MainWindow& w, int picture, double x, double y) {
    PictureBox& box = w.picture(picture);
    const ImageSurface& s = box.surface();
    const int border = box.border() == BorderStyle::flat_single ? 1 : 0;
    const QPoint at = box.mapTo(&w, QPoint(s.to_px_x(x) + border, s.to_px_y(y) + border));
    return shot.pixel(at) & 0xffffff;
}

TEST(Screenshot, LoadedMapShowsCellsInTheirColoursAndTheTableBands) {
    test::TempDir dir;
    const std::string map = dir.write("Mirelt_D.mxt", kSampleMap);
    Window win(environment(two_drives()));
    win.w.disp_map(map);
    ASSERT_TRUE(win.messages.empty()) << win.messages.front();
    EXPECT_EQ(win.w.windowTitle().toStdString(), "ドライブ D:");

    const QImage shot = render_window(win.w);
    ASSERT_EQ(shot.size(), win.w.size());
    // Cells of the small map: cluster n at ((n mod 32) × 4, (n \ 32) × 5 + 2).
    EXPECT_EQ(window_pixel(shot, win.w, 1, 9.5, 3), 0xff0000u) << "cluster 2, path 0";
    EXPECT_EQ(window_pixel(shot, win.w, 1, 13.5, 3), 0x00ff00u) << "cluster 3, path 1";
    EXPECT_EQ(window_pixel(shot, win.w, 1, 21.5, 3), 0xffff00u) << "cluster 5, path 2";
    EXPECT_EQ(window_pixel(shot, win.w, 1, 41.5, 3), 0x0000ffu) << "cluster 10, path 3";
    EXPECT_EQ(window_pixel(shot, win.w, 1, 45.5, 3), 0x000000u) << "cluster 11 is free";
    // This is the column of cluster 4, which A.TXT owns: green here would mean that the cell
    // reaches into the gap before the next row at y 7.
    EXPECT_EQ(window_pixel(shot, win.w, 1, 17.5, 5.5), 0x000000u) << "between rows";
    // Column 10 of row 31 is 31 × 32 + 10 = 1002. Numbering starts at 2, so the last of 1000
    // clusters is 1001 and the marker stands right after it.
    EXPECT_EQ(window_pixel(shot, win.w, 1, 41, 158), 0x008080u) << "end marker";
    // The table's bands: path 0 red, path 1 green, the totals row white.
    EXPECT_EQ(window_pixel(shot, win.w, 2, 10, 15), 0xff0000u);
    EXPECT_EQ(window_pixel(shot, win.w, 2, 10, 25), 0x00ff00u);
    EXPECT_EQ(window_pixel(shot, win.w, 2, 10, 75), 0x008080u);
    EXPECT_EQ(window_pixel(shot, win.w, 2, 92, 85), 0xffffffu) << "beside 合計";
    // The top ruler's thick tick at column 8, white on teal.
    EXPECT_EQ(window_pixel(shot, win.w, 3, 32, 90), 0xffffffu);
    // The box texts of the load.
    EXPECT_EQ(win.w.controls().text(2), "セクタ長 = 200H");
    EXPECT_EQ(win.w.controls().text(10), "");
}

TEST(Screenshot, FailedLoadShowsTheOneMessageAndRestoresThePointer) {
    test::TempDir dir;
    const std::string map = dir.write("x.mxt", "0/Q:\\\r\n512\r\n2048\r\n10\r\n100\r\n");
    Window win(environment(two_drives()));
    win.w.disp_map(map);
    ASSERT_EQ(win.messages.size(), 1u);
    // Only the start is compared: the file name and the line number are fixed here, the wording of
    // the reason is not.
    EXPECT_TRUE(win.messages[0].starts_with("File Nmae " + map + " 読み込みエラー\n5 行目: "))
        << win.messages[0];
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The drive figures were shown before the drive selection failed.
    EXPECT_EQ(win.w.controls().text(3), "クラスタ長 = 800H");
}

// Standard error read into a string while it lives.
class CapturedStderr {
  public:
    // Members are initialised in the order they are declared, so text_ must stay above old_: its
    // buffer has to exist when it is handed to std::cerr here.
    CapturedStderr() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    // Runs before text_ is destroyed, so std::cerr never points at a dead buffer.
    ~CapturedStderr() { std::cerr.rdbuf(old_); }
    // A copy would put the old buffer back a second time, possibly while another capture is
    // active.
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    std::string text() const { return text_.str(); }

  private:
    // Catches what is written through std::cerr only; output sent to the C stderr stream passes it
    // by.
    std::ostringstream text_;
    std::streambuf* old_;
};

// The message box names the file and the reason in Japanese; the reason as the map's
// reader gave it goes to standard error, and a load that succeeds writes nothing there.
TEST(Screenshot, FailedLoadWritesWhyToStandardError) {
    test::TempDir dir;
    const std::string bad = dir.write("bad.mxt", "0/1x\\\r\n512\r\n2048\r\n10\r\n100\r\n");
    const std::string good = dir.write("Mirelt_D.mxt", kSampleMap);
    Window win(environment(two_drives()));
    // Starts after the window is built, so nothing written during startup counts.
    CapturedStderr err;
    // The good map goes first: the captured text accumulates, so a line from it would also spoil
    // the exact comparison at the end.
    win.w.disp_map(good);
    EXPECT_EQ(err.text(), "");
    win.w.disp_map(bad);
    ASSERT_EQ(win.messages, std::vector<std::string>{"File Nmae " + bad + " 読み込みエラー\n" +
                                                     "1 行目: ドライブ名が正しくありません"});
    EXPECT_EQ(err.text(), "mirelt95: " + bad + ": line 1: no drive \"1x\"\n");
}

}  // namespace
}  // namespace mirelt
