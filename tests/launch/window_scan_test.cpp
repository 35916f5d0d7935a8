// The whole scan in the real main window: a copied mirelt7 scans a mkfs.fat image named
// in its program directory's mtools.conf, and what the window then shows must equal
// what a copied mirelt-report prints for the map that scan wrote.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <string>
#include <vector>

#include "display/controls.h"
#include "display/picture_box.h"
#include "drives/drive_list.h"
#include "launch/scan_dialog.h"
#include "shell/main_window.h"
#include "shell/menu_commands.h"
#include "shell/window_menus.h"
#include "tests/launch/console_closer.h"
#include "tests/launch/scan_test_support.h"
#include "tests/support/child.h"
#include "tests/support/program_dir.h"
#include "tests/support/report_output.h"
#include "tests/support/unprivileged_child.h"

namespace mirelt {
namespace {

using test::run_tool;

// A FAT16 image with directories four levels deep, a Japanese long name, a name with a
// comma, and a file fragmented around a deleted one: path numbers 0 to 3, contiguous
// and non-contiguous files, directories and files in the table.
void make_image(const std::string& work, const std::string& image) {
    const std::string& img = image;
    // -C creates the image file, here 8192 KiB. One sector per cluster keeps clusters at 512
    // bytes, so even these small files span several clusters and can be fragmented.
    run_tool({"/sbin/mkfs.fat", "-C", "-F", "16", "-s", "1", "-n", "WINSCAN", img, "8192"});
    const std::string& w = work;
    // In 512-byte clusters the sizes come to 2 for small.txt, 6 for gap.bin, 3 for after.bin and
    // 18 for big.dat. The gap must stay smaller than big.dat, or that file would fit into it
    // whole.
    test::write_file(work + "/small.txt", std::string(700, 's'));
    test::write_file(work + "/gap.bin", std::string(3000, 'g'));
    test::write_file(work + "/after.bin", std::string(1500, 'a'));
    test::write_file(work + "/big.dat", std::string(9000, 'b'));
    const std::string mmd = "/usr/bin/mmd", mcopy = "/usr/bin/mcopy", mdel = "/usr/bin/mdel";
    // Parents come before their children, as each directory is made inside one that must already
    // exist.
    run_tool({mmd, "-i", img, "::/DOCS", "::/DOCS/深い階層", "::/DOCS/深い階層/L3"});
    run_tool({mcopy, "-i", img, w + "/small.txt", "::/ROOT.TXT"});
    run_tool({mcopy, "-i", img, w + "/gap.bin", "::/DOCS/GAP.BIN"});
    run_tool({mcopy, "-i", img, w + "/after.bin", "::/DOCS/AFTER.BIN"});
    // Deleting has to wait until AFTER.BIN is in place behind GAP.BIN. Done earlier, AFTER.BIN
    // could take the freed clusters and nothing would split the big file, which now puts 6
    // clusters in the gap and 12 beyond.
    run_tool({mdel, "-i", img, "::/DOCS/GAP.BIN"});
    // Fills the gap GAP.BIN left and goes on past AFTER.BIN: two fragments.
    run_tool({mcopy, "-i", img, w + "/big.dat", "::/DOCS/深い階層/断片, 化した.dat"});
    // The image ends with four files (ROOT.TXT, AFTER.BIN, the fragmented one and LEAF.TXT) and
    // three directories. The tests check these counts, so a change here must be carried over to
    // them.
    run_tool({mcopy, "-i", img, w + "/small.txt", "::/DOCS/深い階層/L3/LEAF.TXT"});
}

// A box has either a single-line or a multi-line widget. A null line selects multi, which must
// then be set.
std::string widget_text(const TextBox& box) {
    return box.line ? box.line->text().toStdString() : box.multi->toPlainText().toStdString();
}

// Removes CR and LF only from the end, however many there are; breaks inside the text stay.
std::string without_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The real system's drive table, read for the program directory app_dir.
FormEnvironment window_environment(const std::string& app_dir) {
    FormEnvironment env;
    env.screen_pixels = QSize(1024, 768);
    // 15 twips per pixel is 96 dots per inch, as an inch has 1440 twips.
    env.twips_per_pixel = 15;
    env.app_dir = app_dir;
    return env;
}

TEST(WindowScan, WindowShowsWhatTheReportPrintsForTheFreshMap) {
    test::TempDir tmp("winscan");
    // Only the path is kept from the temporary ProgramDir; both programs lie in that directory,
    // side by side with the configuration written below.
    const std::string app_dir =
        test::ProgramDir(tmp.file("Program Dir"), {MIRELT7_PATH, MIRELT_REPORT_PATH}).path();
    const std::string image = tmp.path() + "/fat16.img";
    // A fatal assertion inside a called function ends only that function, so the wrapper is needed
    // to stop this test as well.
    ASSERT_NO_FATAL_FAILURE(make_image(tmp.subdir("files"), image));
    // Must be written before the window is built, because q: is looked up in its drive list right
    // afterwards.
    test::write_file(app_dir + "/mtools.conf", "drive q: file=\"" + image + "\"\n");

    MainWindow window(window_environment(app_dir));
    std::vector<std::string> messages;
    window.set_message_sink([&](const std::string& text) { messages.push_back(text); });

    QComboBox* drive2 = window.widgets().drive2;
    // Matches the start of the entry, so text after the drive name does no harm. findText gives -1
    // when no entry fits.
    const int q = drive2->findText("q:", Qt::MatchStartsWith);
    ASSERT_GE(q, 0) << "the program directory's mtools.conf gives drive q:";
    drive2->setCurrentIndex(q);
    ASSERT_EQ(window.state().texts.cur_drive, "Q:") << "drive change takes it in upper case";

    QAction* scan = window.menuBar()->findChild<QAction*>("serchItem0");
    ASSERT_NE(scan, nullptr);
    ASSERT_EQ(window.menus().scan_dialog(), nullptr) << "made on first use";
    scan->trigger();
    ScanDialog* dialog = window.menus().scan_dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    dialog->findChild<QCheckBox*>("Check3")->setChecked(true);
    // Has to exist before the click: the scan runs inside click(), and no later line could act
    // while it is going on. The read-only test leaves Check3 alone and needs no closer.
    test::ConsoleCloser reader;
    dialog->findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(reader.stayed, 1);

    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_FALSE(dialog->isVisible());
    const std::string map_path = app_dir + "/Mirelt_Q.mxt";
    ASSERT_TRUE(test::exists(map_path));

    // The report program reads the very map file the window's scan wrote, so both sides start from
    // the same data. Its error output is captured to explain a bad status.
    const test::ChildOutcome report = test::run_child(
        {app_dir + "/mirelt-report", map_path}, {.stderr_to = test::ChildOptions::Stderr::capture});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string& out = report.out;
    const test::ReportOutput lines(out);

    // The report must have read the same drive and a map with content, or the
    // comparisons below would agree on nothing.
    const std::vector<std::string> drive = lines.fields("drive");
    ASSERT_EQ(drive.size(), 5u) << out;
    EXPECT_EQ(drive[0], "Q:");
    EXPECT_EQ(drive[1], "512");
    const std::vector<std::string> frame5 = lines.fields("Frame5");
    ASSERT_EQ(frame5.size(), 1u) << out;
    // GAP.BIN was deleted from the image and must not be counted; with it the number would be 5.
    EXPECT_NE(frame5[0].find("ﾌｧｲﾙ数 = 4)"), std::string::npos) << out;
    // Row 7 holds the totals: column 0 counts directories, column 1 files and column 3 breaks in
    // chains. Two fragments make one break.
    const std::vector<std::string> totals = lines.fields("table", {"7"});
    ASSERT_EQ(totals.size(), 5u) << out;
    EXPECT_EQ(totals[0], "3") << "DOCS, 深い階層 and L3";
    EXPECT_EQ(totals[1], "4");
    EXPECT_EQ(totals[3], "1") << "the one break in the fragmented file's chain";
    const std::vector<std::string> picture4 = lines.fields("Picture4");
    ASSERT_EQ(picture4.size(), 1u) << out;

    // at(0) throws if the report has no caption line, which fails the test instead of reading past
    // the end.
    EXPECT_EQ(window.windowTitle().toStdString(), lines.fields("caption").at(0));
    const FormWidgets& w = window.widgets();
    // Driven by the table of text boxes: the number gives both the report's key and the index of
    // the widget. Boxes not marked as reported have no line to compare with and are skipped.
    for (const TextBoxRow& box : kTextBoxes) {
        if (!box.reported) continue;
        const int n = box.number;
        const std::string key = text_box_name(n);
        const std::vector<std::string> text = lines.fields(key);
        ASSERT_EQ(text.size(), 1u) << key << " in\n" << out;
        std::string shown = widget_text(w.text[static_cast<std::size_t>(n)]);
        // The text shown in box 9 may end in a line break, which the report's field does not
        // carry.
        if (n == 9) shown = without_line_end(shown);
        EXPECT_EQ(shown, text[0]) << key;
    }
    // Two empty texts would also have compared equal in the loop, so one box is checked for real
    // content.
    EXPECT_FALSE(lines.fields("Text2").at(0).empty());
    EXPECT_EQ(w.frame[5]->title().toStdString(), frame5[0]);
    const auto& printed = window.picture(4).surface().printed();
    ASSERT_FALSE(printed.empty());
    // The picture's surface keeps the texts printed on it; the last one is what the report gives
    // for Picture4.
    EXPECT_EQ(printed.back(), picture4[0]);

    const auto& table = window.state().stats.cat_table;
    // Rows 0 to 7 include the totals row. Numbers are turned into text rather than the report's
    // text into numbers, so a malformed field shows up as a difference.
    for (int row = 0; row <= 7; ++row) {
        const std::vector<std::string>& fields = lines.fields("table", {std::to_string(row)});
        ASSERT_EQ(fields.size(), std::size_t{kCatCols}) << row;
        for (int col = 0; col < kCatCols; ++col)
            EXPECT_EQ(std::to_string(table[std::size_t(row)][std::size_t(col)]),
                      fields[std::size_t(col)])
                << "row " << row << " column " << col;
    }
    std::vector<std::string> hist;
    for (const std::int32_t bin : window.state().stats.fill_hist)
        hist.push_back(std::to_string(bin));
    // Comparing whole vectors checks the number of bins as well as each value.
    EXPECT_EQ(hist, lines.fields("hist"));

    // Opened again (which clears the displays), it is the same dialog, hidden and shown,
    // with its box still ticked.
    scan->trigger();
    EXPECT_EQ(window.menus().scan_dialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->findChild<QCheckBox*>("Check3")->isChecked());
}

// Installed, the program directory belongs to root and the user may not write there:
// the scan's map and the picture go into the user's data folder, made on first use,
// while the scanner still comes from the program directory.
// A user who takes the proposed BMP name and confirms it.
struct AcceptingDialogs : UserDialogs {
    std::string proposed;
    std::vector<std::string> messages;
    std::string open_file(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::string input_box(const std::string&, const std::string&,
                          const std::string& default_answer) override {
        // Kept so that the test can check which path was proposed, as well as where the file ended
        // up.
        proposed = default_answer;
        return default_answer;
    }
    bool ask_yes_no(const std::string&, const std::string&) override { return true; }
    void message_box(const std::string& text) override { messages.push_back(text); }
};

// Carries the program directory to the child process and also tells the two runs of the test
// apart: unset in the parent, set in the child.
constexpr const char* kProgramDirVariable = "MIRELT_TEST_READ_ONLY_PROGRAM_DIR";

void make_reachable(const std::string& path, mode_t mode) {
    // chmod ignores the umask, so the mode is exact. The unprivileged child needs search
    // permission on the directories leading to its files and read permission on the files.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// 検索 clears the window; 中止 in the dialog brings the map shown before back.
TEST(WindowScan, CancellingTheDialogShowsTheMapOfBeforeAgain) {
    test::TempDir tmp("cancel");
    // This map lists two files, README.TXT and SPLIT.BIN, which is where the count of 2 expected
    // in the caption comes from.
    const std::string map = tmp.write("Mirelt_C.mxt", test::known_map("C:"));
    const std::string image = tmp.path() + "/floppy.img";
    run_tool({"/sbin/mkfs.fat", "-C", "-F", "12", image, "1440"});
    test::write_file(tmp.path() + "/mtools.conf", "drive c: file=\"" + image + "\"\n");
    MainWindow window(window_environment(tmp.path()));
    std::vector<std::string> messages;
    window.set_message_sink([&](const std::string& text) { messages.push_back(text); });
    window.disp_map(map);
    ASSERT_TRUE(messages.empty()) << messages.front();
    // Remembered before the menu command clears the window, to be compared again after the cancel.
    const std::string frame5 = window.controls().frame5_caption();
    ASSERT_NE(frame5.find("ﾌｧｲﾙ数 = 2)"), std::string::npos) << frame5;
    EXPECT_EQ(window.shown_map(), map);

    window.menuBar()->findChild<QAction*>("serchItem0")->trigger();
    ScanDialog* dialog = window.menus().scan_dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible()) << (messages.empty() ? "" : messages.front());
    // These two checks give the end of the test its meaning: without a real clearing, the old path
    // and caption would match even if cancelling restored nothing.
    EXPECT_EQ(window.shown_map(), "");
    EXPECT_NE(window.controls().frame5_caption(), frame5) << "cleared";

    dialog->findChild<QPushButton*>("Command2")->click();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(window.shown_map(), map);
    EXPECT_EQ(window.controls().frame5_caption(), frame5);
}

TEST(WindowScan, ReadOnlyProgramDirectoryWritesIntoTheUsersDataFolder) {
    // The test runs twice. Without the variable it prepares a root-owned directory and starts
    // itself again as an unprivileged user; with it, the part after the if block runs.
    const char* given = std::getenv(kProgramDirVariable);
    if (!given) {
        // Only root can own the directory and then drop to another user. Root itself would not be
        // stopped by the permissions, so the scan cannot be tested in this process.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a root-owned program directory";
        test::TempDir tmp("readonly");
        make_reachable(tmp.path(), 0755);
        const std::string app_dir = tmp.subdir("bin");
        make_reachable(app_dir, 0755);
        test::ProgramDir(app_dir).add(MIRELT7_PATH);
        const std::string image = tmp.path() + "/fat16.img";
        ASSERT_NO_FATAL_FAILURE(make_image(tmp.subdir("files"), image));
        make_reachable(image, 0644);
        test::write_file(app_dir + "/mtools.conf", "drive q: file=\"" + image + "\"\n");
        make_reachable(app_dir + "/mtools.conf", 0644);

        // The name must stay equal to this test's suite and name, because it selects the test the
        // child is to run.
        test::run_unprivileged("WindowScan.ReadOnlyProgramDirectoryWritesIntoTheUsersDataFolder",
                               [&](QProcessEnvironment& env, const QString& home) {
                                   env.insert(kProgramDirVariable, QString::fromStdString(app_dir));
                                   // Puts the data folder under the child's own home, so the path
                                   // expected below is known and starts out absent.
                                   env.insert("XDG_DATA_HOME", home + "/data");
                               });
        // Looked at from the parent once the child has run: neither the map nor the picture may
        // have landed beside the scanner.
        EXPECT_FALSE(test::exists(app_dir + "/Mirelt_Q.mxt"));
        EXPECT_FALSE(test::exists(app_dir + "/Drive_Q.bmp"));
        return;
    }

    // As nobody.
    const std::string app_dir = given;
    // Guards the setup: if the directory were writable, the rest would not show that the data
    // folder is used because it has to be.
    ASSERT_NE(::access(app_dir.c_str(), W_OK), 0) << "the program directory must be read-only";
    const std::string data_dir = std::string(std::getenv("XDG_DATA_HOME")) + "/mirelt95";
    // The folder must be absent before the window is built, or the later check that starting does
    // not create it would prove nothing.
    ASSERT_FALSE(test::exists(data_dir));

    MainWindow window(window_environment(app_dir));
    std::vector<std::string> messages;
    window.set_message_sink([&](const std::string& text) { messages.push_back(text); });
    EXPECT_EQ(window.state().texts.data_dir, data_dir);
    EXPECT_FALSE(test::exists(data_dir)) << "made on first use, not at start";

    QComboBox* drive2 = window.widgets().drive2;
    const int q = drive2->findText("q:", Qt::MatchStartsWith);
    ASSERT_GE(q, 0);
    drive2->setCurrentIndex(q);
    window.menuBar()->findChild<QAction*>("dmodeItem2")->trigger();  // keep the picture
    window.menuBar()->findChild<QAction*>("serchItem0")->trigger();
    ScanDialog* dialog = window.menus().scan_dialog();
    ASSERT_NE(dialog, nullptr);
    // The click returns when the scan is over, so the map and the window can be checked at once.
    dialog->findChild<QPushButton*>("Command1")->click();
    ASSERT_TRUE(messages.empty()) << messages.front();

    const std::string map_path = data_dir + "/Mirelt_Q.mxt";
    ASSERT_TRUE(test::exists(map_path));
    EXPECT_EQ(window.state().texts.map_path, map_path);
    // rfind with position 0 tests for a prefix. The command line must begin with the scanner in
    // the program directory, although the map goes to the data folder.
    EXPECT_EQ(window.state().texts.cmd_line.rfind(app_dir + "/mirelt7 ", 0), 0u)
        << window.state().texts.cmd_line;
    EXPECT_EQ(window.windowTitle().toStdString(), "ドライブ Q:");
    EXPECT_NE(window.controls().frame5_caption().find("ﾌｧｲﾙ数 = 4)"), std::string::npos)
        << window.controls().frame5_caption();
    struct stat st {};
    ASSERT_EQ(::stat(data_dir.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. 0700 gives access to the owner
    // alone; a folder made with 0755 would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the user's own";

    AcceptingDialogs dialogs;
    const std::string bmp = data_dir + "/Drive_Q.bmp";
    // Saves the picture drawn by the scan above, which is why the display mode was chosen before
    // it started.
    ASSERT_EQ(save_map_picture(window.state(), dialogs, window.picture(1).surface().image()),
              BmpSaveResult::saved);
    EXPECT_EQ(dialogs.proposed, bmp) << "proposed in the data folder";
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    // A BMP file begins with the letters BM, so this shows that an image was written and not just
    // an empty file.
    EXPECT_EQ(test::read_file(bmp).substr(0, 2), "BM");
}

}  // namespace
}  // namespace mirelt
