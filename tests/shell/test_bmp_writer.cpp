// The BMP encoder: header fields, row order and padding, and readers other than ours.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <cstdint>
#include <functional>

#include "shell/bmp_writer.h"
#include "tests/support/failure_text.h"
#include "tests/support/qt_paths.h"

namespace mirelt {
namespace {

// Tests the 24-bit BMP encoder byte by byte, then the file writer by what it leaves on disk.
// Gradient images go through encode_bmp24, and the little-endian header fields are read back from
// the bytes with two small helpers; Qt's own loader and ImageMagick then decode the output
// independently. The last part is parameterised: each case first puts something at the destination
// path, then one shared body saves a picture there and checks the path, a bystander file and the
// directory for leftovers.
std::uint32_t u32(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    // Starts at the highest byte, so 36 00 00 00 reads as 0x36 = 54. The cast to unsigned char
    // matters: where char is signed, a byte of 0x80 or more would be sign-extended and set all the
    // bits above it.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::uint16_t u16(const QByteArray& b, int at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

// Every pixel a different colour, so a swapped row, column or channel shows.
QImage gradient(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    // Red alone tells columns apart up to 32 wide, as 40x repeats modulo 256 only after 32 steps;
    // green tells rows apart up to 64 high. Larger images would repeat colours along an axis.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(x * 40 % 256, y * 60 % 256, (x + y) * 7 % 256));
    return image;
}

TEST(BmpEncoder, HeaderAndPaddedBottomUpRows) {
    // These widths give every possible padding: 1 and 5 need one byte, 2 needs two, 3 and 7 need
    // three, 4 none.
    for (int w : {1, 2, 3, 4, 5, 7}) {
        const int h = 3;
        const QImage image = gradient(w, h);
        const QByteArray b = encode_bmp24(image);
        // Rounds the row up to a multiple of 4 bytes: for width 5, (15 + 3) / 4 * 4 = 16; for
        // width 4, (12 + 3) / 4 * 4 = 12.
        const int row = (w * 3 + 3) / 4 * 4;
        // Fatal on purpose, because everything below indexes into b by this size. The 54 is the
        // 14-byte file header plus the 40-byte info header.
        ASSERT_EQ(b.size(), 54 + row * h) << "width " << w;
        EXPECT_EQ(b.left(2), QByteArray("BM"));
        EXPECT_EQ(u32(b, 2), static_cast<std::uint32_t>(b.size()));
        EXPECT_EQ(u32(b, 10), 54u) << "pixel data offset";
        EXPECT_EQ(u32(b, 14), 40u) << "BITMAPINFOHEADER";
        EXPECT_EQ(u32(b, 18), static_cast<std::uint32_t>(w));
        EXPECT_EQ(u32(b, 22), static_cast<std::uint32_t>(h)) << "positive height: bottom-up";
        EXPECT_EQ(u16(b, 26), 1);
        EXPECT_EQ(u16(b, 28), 24);
        EXPECT_EQ(u32(b, 30), 0u) << "BI_RGB";
        EXPECT_EQ(u32(b, 34), static_cast<std::uint32_t>(row * h));
        for (int fy = 0; fy < h; ++fy) {
            const int y = h - 1 - fy;  // the file's first row is the image's last
            for (int x = 0; x < w; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each pixel is stored blue, green, red. With width 5, column 1 of the file's
                // second row starts at 54 + 16 + 3 = 73.
                const int at = 54 + fy * row + x * 3;
                EXPECT_EQ(static_cast<unsigned char>(b[at]), c.blue());
                EXPECT_EQ(static_cast<unsigned char>(b[at + 1]), c.green());
                EXPECT_EQ(static_cast<unsigned char>(b[at + 2]), c.red());
            }
            for (int pad = w * 3; pad < row; ++pad) EXPECT_EQ(b[54 + fy * row + pad], '\0');
        }
    }
}

TEST(BmpEncoder, NullImageGivesNothing) {
    EXPECT_TRUE(encode_bmp24(QImage()).isEmpty());
    test::TempDir dir;
    const std::string path = dir.file("x.bmp");
    // The failure must come without an empty file being created at the path.
    EXPECT_FALSE(write_bmp24(QImage(), path).ok());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST(BmpWriter, AlphaAndIndexedImagesAreStillWrittenAs24Bit) {
    QImage argb = gradient(6, 4, QImage::Format_ARGB32);
    // Converting to a palette may change colours, so the result is compared below with the
    // converted image and not with the gradient it came from.
    QImage indexed = gradient(6, 4).convertToFormat(QImage::Format_Indexed8);
    for (const QImage& image : {argb, indexed}) {
        const QByteArray b = encode_bmp24(image);
        ASSERT_FALSE(b.isEmpty());
        EXPECT_EQ(u16(b, 28), 24);
        QImage back;
        ASSERT_TRUE(back.loadFromData(b, "BMP"));
        // The corner pixel (5, 3) is the last of the file's first row, just before two bytes of
        // padding (18 rounded up to 20).
        EXPECT_EQ(back.pixelColor(5, 3).rgb(), image.pixelColor(5, 3).rgb());
    }
}

TEST(BmpWriter, FileOpensInImageMagickWithTheSamePixels) {
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (identify.isEmpty() || convert.isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    test::TempDir dir;
    // The name has a space and non-ASCII letters. QProcess passes its arguments as a list, without
    // a shell, so the path needs no quoting.
    const QString path = test::qt_file(dir, "ドライブ C.bmp");
    const QImage image = gradient(13, 5);
    ASSERT_EQ(test::failure_text(write_bmp24(image, path.toStdString())), "");

    QProcess id;
    id.start(identify, {QStringLiteral("-format"), QStringLiteral("%m %w %h %[channels]"), path});
    ASSERT_TRUE(id.waitForFinished(30000));
    EXPECT_EQ(id.exitCode(), 0) << id.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(id.readAllStandardOutput()).trimmed().toStdString(),
              "BMP3 13 5 srgb");

    // The pixel at (12, 4) as ImageMagick reads it, in its "txt:" form.
    QProcess px;
    // The crop keeps only the bottom right pixel. From the gradient it is red 480 % 256 = 224,
    // green 240, blue 112, so the text must contain #E0F070.
    px.start(convert, {path, QStringLiteral("-crop"), QStringLiteral("1x1+12+4"),
                       QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("txt:-")});
    ASSERT_TRUE(px.waitForFinished(30000));
    const QString txt = QString::fromUtf8(px.readAllStandardOutput());
    const QColor c = image.pixelColor(12, 4);
    // Each channel is padded to two digits; without that a value below 16 would shorten the string
    // and never match.
    const QString hex = QStringLiteral("#%1%2%3")
                            .arg(c.red(), 2, 16, QLatin1Char('0'))
                            .arg(c.green(), 2, 16, QLatin1Char('0'))
                            .arg(c.blue(), 2, 16, QLatin1Char('0'))
                            .toUpper();
    EXPECT_TRUE(txt.contains(hex)) << txt.toStdString() << " lacks " << hex.toStdString();
}

TEST(BmpWriter, ReplacesAnOlderFileOnlyWhenComplete) {
    test::TempDir dir;
    const QString path = test::qt_file(dir, "Drive_C.bmp");
    ASSERT_EQ(test::failure_text(write_bmp24(gradient(4, 4), path.toStdString())), "");
    // The second picture has another shape, so the size read back tells which of the two saves is
    // on disk.
    ASSERT_EQ(test::failure_text(write_bmp24(gradient(9, 2), path.toStdString())), "");
    QImage back(path);
    EXPECT_EQ(back.size(), QSize(9, 2));
    EXPECT_EQ(QDir(test::qt_path(dir)).entryList(QDir::Files),
              QStringList{QStringLiteral("Drive_C.bmp")})
        << "no temporary file is left behind";
}

// What is at the path before the picture is saved there, and what must hold after.
struct SavePathCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    // Makes the path's present content in `dir`; "target" is a file of its own.
    std::function<void(const test::TempDir& dir, const std::string& path)> make;
    // When false, the save must report an error and leave something other than a regular file at
    // the path.
    bool saved;
    mode_t mode;  // of the saved file
};

class SavePaths : public testing::TestWithParam<SavePathCase> {};

TEST_P(SavePaths, ReplaceOnlyWhatIsTheirs) {
    test::TempDir tmp;
    const QDir dir(test::qt_path(tmp));
    const std::string path = tmp.file("Drive_C.bmp");
    const std::string target = tmp.file("target");
    {
        // The inner block closes the file on leaving, so its bytes are on disk before the case's
        // make runs and may link to it.
        QFile t(QString::fromStdString(target));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("keep me");
    }
    GetParam().make(tmp, path);
    // A fixed mask makes a new file's mode predictable: 0666 without 022 is 0644. The mask belongs
    // to the whole process, so the old one is put back right after the save.
    const mode_t mask = ::umask(022);
    const std::string why = test::failure_text(write_bmp24(gradient(5, 3), path));
    ::umask(mask);

    QFile t(QString::fromStdString(target));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray("keep me")) << "a link's target is never written";
    EXPECT_FALSE(dir.exists(QStringLiteral("gone.bmp"))) << "nor a dangling link's made";
    struct stat st;
    // lstat looks at the path itself; stat would follow a surviving symlink and report its target
    // as a regular file.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    if (!GetParam().saved) {
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "what was there stays";
    } else {
        EXPECT_EQ(why, "");
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "a link is replaced by the file itself";
        // Masks off the file type and keeps the permission bits with setuid, setgid and sticky.
        EXPECT_EQ(st.st_mode & 07777, GetParam().mode);
        EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(5, 3));
    }
    // Hidden and System are needed to see dot files and special files as well. The filter keeps
    // names containing "mirelt", which neither the saved picture nor the target has.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden | QDir::System).filter("mirelt"),
              QStringList{})
        << "no temporary file is left behind";
}

// Each case is built just before its save, in a temporary directory of its own where "target"
// already exists.
INSTANTIATE_TEST_SUITE_P(
    BmpWriter, SavePaths,
    testing::Values(SavePathCase{"NewFile", [](const test::TempDir&, const std::string&) {}, true,
                                 0644},
                    SavePathCase{"KeepsTheModeOfAFileItReplaces",
                                 [](const test::TempDir&, const std::string& path) {
                                     QFile f(QString::fromStdString(path));
                                     if (!f.open(QIODevice::WriteOnly))
                                         ADD_FAILURE() << "cannot write";
                                     f.write("old");
                                     // chmod sets exactly 0640 whatever the umask. That differs
                                     // from the 0644 of a new file, so a writer that ignored the
                                     // old mode would be noticed.
                                     f.close();
                                     ::chmod(path.c_str(), 0640);
                                 },
                                 true, 0640},
                    SavePathCase{"SymlinkToAFile",
                                 [](const test::TempDir& dir, const std::string& path) {
                                     const std::string target = dir.file("target");
                                     if (::symlink(target.c_str(), path.c_str()) != 0)
                                         ADD_FAILURE();
                                 },
                                 true, 0644},
                    SavePathCase{"DanglingSymlink",
                                 [](const test::TempDir& dir, const std::string& path) {
                                     // This file is never created, so writing through the link
                                     // would make it appear, which the shared body checks for.
                                     const std::string gone = dir.file("gone.bmp");
                                     if (::symlink(gone.c_str(), path.c_str()) != 0) ADD_FAILURE();
                                 },
                                 true, 0644},
                    SavePathCase{"Fifo",
                                 [](const test::TempDir&, const std::string& path) {
                                     // A plain blocking open for writing waits on a FIFO that has
                                     // no reader, so a writer that tried it would hang here and
                                     // not fail.
                                     if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE();
                                 },
                                 false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelt
