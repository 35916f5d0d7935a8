// The console window on its own: decoding across chunk borders, the tail it keeps of a
// flood, the colours of the two streams, and its close box while the scan runs.

#include "scan/scan_console.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <string>

namespace mirelt {
namespace {

TEST(ScanConsole, DecodesUtf8SplitAcrossChunksAndDropsCarriageReturns) {
    ScanConsole console("mirelt7", nullptr);
    const std::string text = "ファイル名 \\DOCS\\読んで.TXT\r\nクラスタ 2 3 4\r\n";
    // Two-byte pieces cut the three-byte characters, and also the first CR LF: its CR is byte 35,
    // the end of one piece, and its LF byte 36, the start of the next.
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
        if (chunk.size() > 5000 || line == 30000) {
            console.append(line % 3 ? OutputStream::out : OutputStream::err, chunk);
            chunk.clear();
        }
    }
    console.flush();
    const QStringList lines = console.text().split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), "line 30000");
    EXPECT_LE(lines.size(), 20000);
    // The kept count may fall slightly short of 20000 but not below 19990.
    EXPECT_GE(lines.size(), 19990);
    // Consecutive: nothing lost inside the tail.
    const int first = lines.front().mid(5).toInt();
    // The first kept number sets the expectation for the rest: with all 20000 lines kept it is
    // 10001, and the last is 10001 + 19999 = 30000.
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
    EXPECT_TRUE(QFontInfo(view->font()).fixedPitch());

    auto colour_at = [&](int block) {
        QTextCursor cursor(view->document()->findBlockByNumber(block));
        // charFormat() reads the character before the cursor, so one step in lands on the format
        // of the block's first character.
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
    // close() returns false when the window refuses the close event, so the window has to stay
    // visible as well.
    EXPECT_FALSE(console.close());
    EXPECT_TRUE(console.isVisible());
    EXPECT_EQ(cancels, 1) << "the close box asks for the scan to be cancelled";
    EXPECT_EQ(console.cancel_button()->text(), "中止");
    // From here on the same close() call succeeds; without this step the window would refuse
    // again.
    console.allow_close();
    EXPECT_TRUE(console.close());
    EXPECT_FALSE(console.isVisible());
}

}  // namespace
}  // namespace mirelt
