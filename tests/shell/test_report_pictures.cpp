// mirelt-report's window lines and pictures, as a real process from a fixture program
// directory: the binary next to an mtools.conf that names D: as a mkfs.fat image.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <vector>

#include "display/controls.h"
#include "tests/support/program_dir.h"
#include "tests/support/qt_paths.h"
#include "tests/support/report_output.h"
#include "tests/support/temp_dir.h"

namespace {

namespace test = mirelt::test;

// Exit code and standard output of one finished run; a status of -1 means the process did not exit
// normally.
struct Outcome {
    int status = -1;
    std::string out;
};

// Each test gets a fresh fixture, so every run works in its own directory with a new disk image,
// mtools.conf and map.mxt.
class ReportPictures : public ::testing::Test {
  protected:
    void SetUp() override {
        report = QString::fromStdString(test::ProgramDir(dir.path()).add(MIRELT_REPORT_PATH));
        const QString image = test::qt_file(dir, "d.img");
        // With -C, mkfs.fat creates the image file itself, here 1440 blocks of 1024 bytes. A fatal
        // failure here also keeps the test body from running.
        ASSERT_EQ(QProcess::execute("/sbin/mkfs.fat", {"-C", image, "1440"}), 0);
        write("mtools.conf", "drive d: file=\"" + image.toStdString() + "\"\n");
        // Five header lines, then one record per path: its number and name, its size, then its
        // clusters. The tests below lean on details here: the sizes add up to 13,000, 991 free
        // clusters print as 03DFH, path number 2 is skipped, and no record claims cluster 5.
        map = write("map.mxt",
                    "0/D:\\\r\n512\r\n2048\r\n991\r\n1000\r\n"
                    "0:\\DIR\\\r\n0\r\n2\r\n"
                    "1:\\DIR\\A.TXT\r\n3000\r\n3\r\n4\r\n"
                    "3:\\DIR\\B.BIN\r\n10000\r\n6\r\n7\r\n8\r\n9\r\n10\r\n");
    }

    // Writes the bytes unchanged, keeping the \r\n endings, and returns the full path. The file is
    // closed on return, so a process started afterwards sees all of it. Opening is checked with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    QString write(const char* name, const std::string& text) {
        QFile f(test::qt_file(dir, name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        return f.fileName();
    }

    // Runs the program to its end, waiting at most 60 seconds. A crash becomes -1, so it cannot be
    // mistaken for one of the program's own exit codes. Standard error is not part of `out`.
    Outcome run(const QStringList& args) {
        QProcess p;
        p.start(report, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput().toStdString()};
    }

    test::TempDir dir;
    QString report, map;
};

TEST_F(ReportPictures, PrintsTheWindowLinesAfterTheLoad) {
    const Outcome o = run({map});
    EXPECT_EQ(o.status, 0);
    for (const char* line : {
             "\ncaption\tドライブ D:\n",
             "\nText2\tセクタ長 = 200H\n",
             "\nText5\t空クラスタ数 = 03DFH\n",
             "\nText9\tクラスタ数一覧表\n",
             "\nText10\t\n",
             "\nText12\t(9)\n",
             "\nText14\tファイル長総計(ﾊﾞｲﾄ) = 13,000\n",
             "\nFrame5\tｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 = 2)\n",
         }) {
        // The newlines at both ends of the pattern make this match a whole line, not just the
        // start of a longer one.
        EXPECT_NE(o.out.find(line), std::string::npos) << line << "in\n" << o.out;
    }
    // Only the start of the line is checked; the average itself is left open.
    EXPECT_NE(o.out.find("\nPicture4\t平均 = "), std::string::npos) << o.out;
    // Every reported box, each once and in order; Text15, a caption, is not reported.
    std::size_t at = 0;
    // Searching on from the previous match enforces the order. The tab after the name keeps Text1
    // from matching Text12.
    for (const mirelt::TextBoxRow& box : mirelt::kTextBoxes) {
        const std::string line = "\n" + mirelt::text_box_name(box.number) + "\t";
        if (!box.reported) {
            EXPECT_EQ(o.out.find(line), std::string::npos) << line;
            continue;
        }
        const std::size_t next = o.out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line;
        EXPECT_EQ(o.out.find(line, next + 1), std::string::npos) << line << "twice";
        // Steps past this line's leading newline only, so the newline that begins the following
        // line can still be found.
        at = next + 1;
    }
}

TEST_F(ReportPictures, MapPictureIsPicture1AsOnA1024By768Screen) {
    const QString bmp = test::qt_file(dir, "map.bmp");
    ASSERT_EQ(run({map, "--map", bmp}).status, 0);
    QImage picture(bmp, "BMP");
    ASSERT_FALSE(picture.isNull());
    // Picture1 is (15360 - 2992) by (11520 - 3052) twips: 825 by 565 pixels; 1000
    // clusters make a small map of 32 rows, 128 by 160 units.
    ASSERT_EQ(picture.size(), QSize(825, 565));
    // Turns map units into pixels and drops the alpha byte: (9.5, 3) becomes pixel (61, 10).
    auto at = [&](double x, double y) {
        return picture.pixel(static_cast<int>(x * 825 / 128), static_cast<int>(y * 565 / 160)) &
               0xffffff;
    };
    // Cells are 4 units wide, so cluster n of the first row is sampled at x = 4n + 1.5: 9.5 for
    // cluster 2, 25.5 for cluster 6.
    EXPECT_EQ(at(9.5, 3), 0xff0000u) << "cluster 2, path 0";
    EXPECT_EQ(at(13.5, 3), 0x00ff00u) << "cluster 3, path 1";
    EXPECT_EQ(at(25.5, 3), 0x0000ffu) << "cluster 6, path 3";
    EXPECT_EQ(at(21.5, 3), 0x000000u) << "cluster 5 is free";
    EXPECT_EQ(at(11.5, 3), 0x000000u) << "gap between cells";
    // With 32 cells of 4 by 5 units to a row, this point is in row 31, column 25: position 1017,
    // beyond the last of the 1000 clusters.
    EXPECT_EQ(at(100, 159), 0x008080u) << "end marker";
}

TEST_F(ReportPictures, FailedLoadStillWritesWhatWasDrawn) {
    const QString bmp = test::qt_file(dir, "failed.bmp");
    // The second cluster number is too large for 32 bits, so the load fails after cluster 2 has
    // been read.
    const QString broken = write("broken.mxt",
                                 "0/D:\\\r\n512\r\n2048\r\n991\r\n1000\r\n"
                                 "0:\\DIR\\\r\n0\r\n2\r\n99999999999\r\n");
    const Outcome o = run({broken, "--map", bmp});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("\nmessage\tFile Nmae "), std::string::npos);
    EXPECT_EQ(o.out.find("\nPicture4\t"), std::string::npos) << "no summary was printed";
    QImage picture(bmp, "BMP");
    ASSERT_FALSE(picture.isNull());
    // The same pixel as cluster 2 in the map picture test, already red when the load failed.
    EXPECT_EQ(picture.pixel(static_cast<int>(9.5 * 825 / 128), 10) & 0xffffff, 0xff0000u);
}

// A header drawn once or repeated a thousand times gives the same window, pixel for
// pixel, and the same lines: a repeat draws nothing again but the end marker.
TEST_F(ReportPictures, RepeatedHeadersDrawTheSameWindow) {
    const std::string header = "0/D:\\\r\n512\r\n2048\r\n991\r\n1000\r\n";
    std::string repeated;
    for (int i = 0; i < 1000; ++i) repeated += header;
    QFile original(map);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The original file brings its own header, so the load meets 1001 of them before the first
    // path.
    const QString many = write("many.mxt", repeated + original.readAll().toStdString());
    const QString one_png = test::qt_file(dir, "one.png"),
                  many_png = test::qt_file(dir, "many.png");
    const Outcome one = run({map, "--window", one_png});
    const Outcome repeats = run({many, "--window", many_png});
    ASSERT_EQ(one.status, 0);
    ASSERT_EQ(repeats.status, 0);
    EXPECT_EQ(repeats.out, one.out);
    const QImage a(one_png, "PNG"), b(many_png, "PNG");
    // Two null images compare equal, so without this check two unreadable pictures would pass.
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a, b);
}

TEST_F(ReportPictures, WindowPictureOnTheScreenSizeAsked) {
    const QString png = test::qt_file(dir, "window.png");
    ASSERT_EQ(run({map, "--window", png, "--screen", "800x600"}).status, 0);
    QImage shot(png, "PNG");
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(800, 600));
    int red = 0, teal = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y) & 0xffffff;
            red += p == 0xff0000u;
            teal += p == 0x008080u;
        }
    }
    EXPECT_GT(red, 20) << "map cells and the table's band";
    // A tenth of the picture is 48,000 pixels.
    EXPECT_GT(teal, 800 * 600 / 10) << "the window's colour";
}

// The rulers' labels, one line each after every other line: the same with --window and
// without, each box inside the window's picture around white text, none overlapping.
struct RulerLine {
    std::string side, text;
    QRect box;
};

// Collects the ruler lines and sets `first_at` to where the first one starts in `out`, or npos if
// there is none. It also checks that no other kind of line follows them.
std::vector<RulerLine> ruler_lines(const std::string& out, std::size_t& first_at) {
    std::vector<RulerLine> lines;
    first_at = std::string::npos;
    const test::ReportOutput report(out);
    for (const test::ReportLine& line : report.lines()) {
        if (line.kind != "ruler") {
            EXPECT_TRUE(lines.empty()) << "a line after the ruler lines: " << line.kind;
            continue;
        }
        if (first_at == std::string::npos) first_at = line.at;
        // The side, the text, then the box: x, y, width and height.
        const std::vector<std::string>& f = line.fields;
        EXPECT_EQ(f.size(), 6u) << testing::PrintToString(f);
        // Skips a malformed line, already reported above, before its fields are indexed.
        if (f.size() != 6) continue;
        lines.push_back(
            {f[0], f[1],
             QRect(std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]))});
    }
    return lines;
}

TEST_F(ReportPictures, RulerLinesGiveEachLabelsBoxInTheWindow) {
    // Cluster numbers start at 2, so 1046525 is the last one on a disk of 1046524 clusters.
    const QString big = write(
        "big.mxt", "0/D:\\\r\n512\r\n4096\r\n100\r\n1046524\r\n0:\\A\r\n10\r\n2\r\n1046525\r\n");
    const QString png = test::qt_file(dir, "window.png");
    // Asking for an owner adds a line that has to come before the rulers.
    const Outcome plain = run({big, "--owner", "2"});
    const Outcome shown = run({big, "--window", png});
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(shown.status, 0);
    std::size_t plain_at = 0, shown_at = 0;
    const auto lines = ruler_lines(plain.out, plain_at);
    ruler_lines(shown.out, shown_at);
    ASSERT_NE(plain_at, std::string::npos);
    // Ruler lines end the output, so comparing from the first one onwards leaves out the owner
    // line, which only one run has.
    EXPECT_EQ(shown.out.substr(shown_at), plain.out.substr(plain_at));
    EXPECT_NE(plain.out.find("\nowner\t2\t"), std::string::npos);
    EXPECT_LT(plain.out.find("\nowner\t2\t"), plain_at) << "the owner line comes first";

    const QImage shot(png, "PNG");
    ASSERT_FALSE(shot.isNull());
    std::vector<std::string> left, top;
    for (const RulerLine& r : lines) {
        SCOPED_TRACE(r.text);
        (r.side == "left" ? left : top).push_back(r.text);
        // Must be fatal: the pixel reads below rely on the box lying inside the picture.
        ASSERT_TRUE(shot.rect().contains(r.box)) << r.box.x() << "," << r.box.y();
        int white = 0;
        // QRect's bottom and right are the last row and column inside the box, hence <=.
        for (int y = r.box.top(); y <= r.box.bottom(); ++y)
            for (int x = r.box.left(); x <= r.box.right(); ++x)
                white += (shot.pixel(x, y) & 0xffffff) == 0xffffffu;
        EXPECT_GT(white, 3) << "the text is drawn in its box";
        for (const RulerLine& o : lines) {
            // Labels are compared by address, so a label skips only itself and a duplicate in the
            // same place would still fail.
            if (&o != &r && o.side == r.side) {
                EXPECT_FALSE(o.box.intersects(r.box)) << o.text;
            }
        }
    }
    EXPECT_EQ(top, (std::vector<std::string>{"00H", "80H", "100H", "180H", "1FFH"}));
    // Guards front() and back() against an empty list.
    ASSERT_GE(left.size(), 4u);
    EXPECT_EQ(left.front(), "00H");
    EXPECT_EQ(left.back(), "×100");
}

// Status 2 marks a bad command line, as opposed to 1 for a failed load. The cases are an option
// without its value, a size with one or three parts, a frame that is not a number, and no map
// file.
TEST_F(ReportPictures, UsageErrors) {
    EXPECT_EQ(run({map, "--map"}).status, 2);
    EXPECT_EQ(run({map, "--screen", "800"}).status, 2);
    EXPECT_EQ(run({map, "--screen", "800x600x2"}).status, 2);
    EXPECT_EQ(run({map, "--frame", "x"}).status, 2);
    EXPECT_EQ(run({"--map", test::qt_file(dir, "m.bmp")}).status, 2);
}

TEST_F(ReportPictures, UnwritablePictureIsAnError) {
    // The parent directory does not exist, so the write fails whatever the user's permissions,
    // although the map itself loads.
    EXPECT_EQ(run({map, "--map", test::qt_file(dir, "no/such/dir/m.bmp")}).status, 2);
}

}  // namespace
