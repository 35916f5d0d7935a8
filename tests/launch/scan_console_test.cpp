// The console window on its own: decoding across chunk borders, the tail it keeps of a
// flood, the colours of the two streams, and its close box while the scan runs.

#include "launch/scan_console.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <functional>
#include <string>

#include "tests/support/failure_text.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

// Drives ScanConsole without a scanner: the tests hand it chunks through append, call flush to
// bring the text into the view and read back the text, the status or the widgets. They cover
// decoding, the limit on kept lines, colours, the close box and the progress display. A
// parameterised test at the end saves the text over different kinds of existing path and compares
// what lies there before and after.
TEST(ScanConsole, DecodesUtf8SplitAcrossChunksAndDropsCarriageReturns) {
    ScanConsole console("mirelt7", nullptr);
    const std::string text = "ファイル名 \\DOCS\\読んで.TXT\r\nクラスタ 2 3 4\r\n";
    // The Japanese characters take three bytes each in UTF-8, so steps of two cut through them,
    // and the decoder has to carry the rest over to the next chunk.
    for (std::size_t i = 0; i < text.size(); i += 2)
        console.append(OutputStream::out, std::string_view(text).substr(i, 2));
    console.flush();
    EXPECT_EQ(console.text().toStdString(), "ファイル名 \\DOCS\\読んで.TXT\nクラスタ 2 3 4\n");
}

TEST(ScanConsole, KeepsTheTailOfAFlood) {
    ScanConsole console("mirelt7", nullptr);
    std::string chunk;
    for (int line = 1; line <= 30000; ++line) {
        chunk += "line " + std::to_string(line) + "\n";
        // Sends a chunk once it passes 5000 bytes; the second condition sends the rest, without
        // which the last lines would be missing. The stream alternates with the line number, so
        // the limit must hold across both.
        if (chunk.size() > 5000 || line == 30000) {
            console.append(line % 3 ? OutputStream::out : OutputStream::err, chunk);
            chunk.clear();
        }
    }
    console.flush();
    const QStringList lines = console.text().split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), "line 30000");
    // At most 20000 lines are kept of the 30000, and the lower bound leaves room for a few lines
    // lost at the cut.
    EXPECT_LE(lines.size(), 20000);
    EXPECT_GE(lines.size(), 19990);
    // Consecutive: nothing lost inside the tail.
    const int first = lines.front().mid(5).toInt();
    // Skipping "line " gives the number of the first line kept; the others must follow it one by
    // one, which would fail on a dropped, repeated or reordered chunk.
    for (int i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], QString("line %1").arg(first + i));
}

TEST(ScanConsole, ShowsTheStreamsInTheirColoursOnBlack) {
    ScanConsole console("mirelt7", nullptr);
    console.append(OutputStream::out, "normal\n");
    console.append(OutputStream::err, "problem\n");
    console.flush();
    auto* view = console.findChild<QPlainTextEdit*>("ScanConsoleText");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->palette().color(QPalette::Base), QColor(Qt::black));
    // QFontInfo tells about the font really in use, which may differ from the one asked for.
    EXPECT_TRUE(QFontInfo(view->font()).fixedPitch());

    // The format at a cursor is that of the character before it, so the cursor steps past the
    // first character of the line before its colour is read.
    auto colour_at = [&](int block) {
        QTextCursor cursor(view->document()->findBlockByNumber(block));
        cursor.movePosition(QTextCursor::NextCharacter);
        return cursor.charFormat().foreground().color();
    };
    EXPECT_EQ(colour_at(0), QColor(204, 204, 204));
    EXPECT_EQ(colour_at(1), QColor(255, 128, 128));
}

TEST(ScanConsole, CloseBoxWaitsForTheEndOfTheScan) {
    ScanConsole console("mirelt7", nullptr);
    int cancels = 0;
    QObject::connect(&console, &ScanConsole::cancel_requested, [&] { ++cancels; });
    console.show();
    // close() returns false when the window refuses it. Before allow_close the close box is just a
    // request to cancel, and the window has to stay until the scan has really ended.
    EXPECT_FALSE(console.close());
    EXPECT_TRUE(console.isVisible());
    EXPECT_EQ(cancels, 1) << "the close box asks for the scan to be cancelled";
    EXPECT_EQ(console.cancel_button()->text(), "中止");
    console.allow_close();
    EXPECT_TRUE(console.close());
    EXPECT_FALSE(console.isVisible());
}

// With nothing to read yet the console is its progress: bar, status line and the time,
// which moves on while the scanner has no news; standard error brings the output in.
TEST(ScanConsole, ShowsTheProgressAndBringsTheOutputInForAWarning) {
    ScanConsole console("ドライブ D: を検索中", nullptr);
    console.hide_output_until_needed();
    console.show();
    EXPECT_FALSE(console.output_shown());
    EXPECT_LT(console.height(), 200) << "no empty black box";
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // share.
    EXPECT_EQ(console.progress_bar()->maximum(), 0) << "busy while the total is not known";
    EXPECT_TRUE(console.status().startsWith("FAT を読んでいます…  経過 0:00."))
        << console.status().toStdString();

    const QString before = console.status();
    // qWaitFor keeps the event loop running, which the console's clock needs to move.
    EXPECT_TRUE(QTest::qWaitFor([&] { return console.status() != before; }, 5000))
        << "the elapsed time moves without news";

    // The first report is cut in the middle and completed by the next chunk, which also begins
    // another line. That unfinished rest must not disturb the status, and no flush is needed for
    // progress.
    console.append(OutputStream::progress, "progress phase=tree entries=12345 clusters=250");
    console.append(OutputStream::progress, " used=1000 seconds=0.4\nprogress phase=tr");
    EXPECT_TRUE(console.status().startsWith("エントリ 12,345  クラスタ 250 / 1,000  経過 "))
        << console.status().toStdString();
    // 250 of 1000 is a quarter, compared in whole numbers so that the test does not depend on the
    // scale of the bar.
    EXPECT_EQ(console.progress_bar()->value() * 4, console.progress_bar()->maximum());
    EXPECT_TRUE(console.text().isEmpty()) << "progress lines are not output";

    console.append(OutputStream::out, "D: 2 entries\n");
    console.flush();
    EXPECT_FALSE(console.output_shown()) << "the summary alone is not worth the view";
    console.append(OutputStream::err, "mirelt7: warning: \\A.TXT: bad name\n");
    console.flush();
    EXPECT_TRUE(console.output_shown());
    EXPECT_GT(console.height(), 300);

    console.scan_ended(true);
    // The last report stood at a quarter, so the full bar comes from the successful end and not
    // from a progress line.
    EXPECT_EQ(console.progress_bar()->value(), console.progress_bar()->maximum());
    const QString ended = console.status();
    QTest::qWait(500);
    EXPECT_EQ(console.status(), ended) << "the clock stops with the scan";
}

// The console's 保存… replaces only a regular file, or a symbolic link itself: a link to
// one of the user's own files (planted in a shared folder) leaves that file as it was,
// and a FIFO or a device is never written to nor replaced.
struct SaveCase {
    const char* name;
    // Puts something at path before the save. The target is a second file in the same folder, to
    // which the link case points.
    std::function<void(const std::string& path, const std::string& target)> make;
    bool saved;
    // Creating a device node needs privileges, so that case is skipped for an ordinary user.
    bool root_only = false;
};

class ConsoleSave : public testing::TestWithParam<SaveCase> {};

TEST_P(ConsoleSave, ReplacesOnlyARegularFileOrALinkItself) {
    if (GetParam().root_only && ::geteuid() != 0) GTEST_SKIP() << "needs root";
    test::TempDir dir;
    const std::string path = dir.file("scan.txt");
    const std::string target = dir.write("notes.txt", "keep me");
    GetParam().make(path, target);
    // Zeroed because the call below finds nothing in the new-file case. The values are compared
    // only where the save is refused, and there something exists. Using lstat looks at a link
    // itself and not at what it points to.
    struct stat before {};
    ::lstat(path.c_str(), &before);
    ScanConsole console("mirelt7", nullptr);
    console.append(OutputStream::out, "C: 12 entries");
    console.flush();

    // An empty text means that the save succeeded; otherwise it is the message to show.
    const std::string why = test::failure_text(console.save_to(QString::fromStdString(path)));
    EXPECT_EQ(test::read_file(target), "keep me") << "a link's target is never written";
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    if (GetParam().saved) {
        EXPECT_EQ(why, "");
        EXPECT_TRUE(S_ISREG(after.st_mode));
        // The console's text had no newline at its end, and the saved file gets one.
        EXPECT_EQ(test::read_file(path), "C: 12 entries\n");
    } else {
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(std::count(why.begin(), why.end(), '\n'), 0) << "one message: " << why;
        // The mode holds the file type as well as the permissions, so a FIFO replaced by a regular
        // file would be noticed; the device number covers a node exchanged for another.
        EXPECT_EQ(after.st_mode, before.st_mode) << "what was there stays";
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ScanConsole, ConsoleSave,
    testing::Values(
        SaveCase{"NewFile", [](const std::string&, const std::string&) {}, true},
        SaveCase{"OlderFile",
                 [](const std::string& path, const std::string&) { test::write_file(path, "x"); },
                 true},
        SaveCase{"LinkToTheUsersOwnFile",
                 [](const std::string& path, const std::string& target) {
                     if (::symlink(target.c_str(), path.c_str()) != 0) ADD_FAILURE();
                 },
                 true},
        SaveCase{"Fifo",
                 [](const std::string& path, const std::string&) {
                     if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE();
                 },
                 false},
        SaveCase{"DeviceNode",  // our own node for /dev/null, never the machine's
                 [](const std::string& path, const std::string&) {
                     if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) ADD_FAILURE();
                 },
                 false, true},
        SaveCase{"Folder",
                 [](const std::string& path, const std::string&) { ::mkdir(path.c_str(), 0700); },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelt
