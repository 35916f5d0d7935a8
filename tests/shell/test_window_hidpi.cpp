// The main window on a screen of scale 2 (this program sets QT_SCALE_FACTOR=2 before
// its QApplication starts), and the standard dialogs in Japanese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPushButton>
#include <cstdlib>

#include "app/qt_translation.h"
#include "drives/device_source.h"
#include "shell/bmp_writer.h"
#include "shell/main_window.h"
#include "shell/user_dialogs.h"
#include "shell/window_render.h"
#include "tests/shell/form_environment.h"
#include "tests/support/drives.h"
#include "tests/support/qt_paths.h"
#include "tests/support/system_bus.h"

namespace mirelt {
namespace {

FormEnvironment environment() {
    return test::form_environment({test::drive('D', "")}, QSize(1920, 1080));  // the map's drive
}

// The figures after the drive line are the sector size, the bytes per cluster, the free clusters
// and all clusters. A.TXT's 3000 bytes need two clusters of 2048, hence its two numbers 3 and 4.
const char kMap[] =
    "0/D:\\\r\n512\r\n2048\r\n991\r\n1000\r\n"
    "0:\\DIR\\\r\n0\r\n2\r\n"
    "1:\\DIR\\A.TXT\r\n3000\r\n3\r\n4\r\n";

// Each byte goes through uint8_t before it is widened: where char is signed, a byte 0x80 would
// otherwise spread ones over the higher bytes. The caller makes sure that at + 3 lies inside b.
std::uint32_t le32(const QByteArray& b, int at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

TEST(ScaleTwo, SurfacesHoldTwiceTheirLogicalPixelsAndTheBmpKeepsTheLogicalSize) {
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
    test::TempDir dir;
    const QString path = test::qt_file(dir, "Mirelt_D.mxt");
    {
        // The block ends the file's life before disp_map reads the path, so the buffered text is
        // on disk by then.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kMap);
    }
    MainWindow w(environment());
    std::vector<std::string> messages;
    w.set_message_sink([&](const std::string& m) { messages.push_back(m); });
    w.set_close_handler([] {});
    w.show();
    w.disp_map(path.toStdString());
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty vector.
    ASSERT_TRUE(messages.empty()) << messages.front();
    render_window(w);
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE("Picture" + std::to_string(n));
        PictureBox& box = w.picture(n);
        const ImageSurface& s = box.surface();
        // A border takes one pixel on each side, two in each direction.
        const int border = box.border() == BorderStyle::none ? 0 : 2;
        EXPECT_EQ(s.width_px(), box.width() - border) << "logical size unchanged";
        EXPECT_EQ(s.height_px(), box.height() - border);
        EXPECT_EQ(s.image().size(), QSize(s.width_px(), s.height_px()) * 2);
        EXPECT_EQ(s.image().devicePixelRatio(), 2.0);
    }
    const ImageSurface& map = w.picture(1).surface();
    // One image pixel per logical pixel, so the to_px_x and to_px_y results below index it
    // directly; in the doubled image they would land halfway to the spot.
    const QImage logical = map.logical_image();
    EXPECT_EQ(logical.size(), QSize(map.width_px(), map.height_px()));
    const QByteArray bmp = encode_bmp24(logical);
    // The height read at 22 ends at byte 25, so 26 bytes are the least that le32 may be given
    // here.
    ASSERT_GE(bmp.size(), 26);
    EXPECT_EQ(le32(bmp, 18), std::uint32_t(map.width_px()));
    EXPECT_EQ(le32(bmp, 22), std::uint32_t(map.height_px()));
    // Cluster 2 of path 0 is red in the picture as in the window.
    EXPECT_EQ(logical.pixel(map.to_px_x(9.5), map.to_px_y(3)) & 0xffffff, 0xff0000u);
}

TEST(Translation, TheFileDialogSpeaksJapanese) {
    ASSERT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm"))
        << "qt6-translations-l10n is installed by scripts/install-deps";
    // The translator has to be in place before the dialog is made, as its buttons take their texts
    // when they are created.
    ASSERT_TRUE(install_qt_japanese(*qApp));
    auto dialog = make_open_file_dialog(nullptr, "テキストファイル(*.MXT)|*.mxt", "", "/");
    dialog->show();
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text().remove('&'), "キャンセル");
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    // Without removing the mnemonic mark, an untranslated "&Open" would differ from "Open" and
    // pass.
    EXPECT_NE(open->text().remove('&'), "Open");
}

}  // namespace
}  // namespace mirelt

int main(int argc, char** argv) {
    // A platform chosen by the caller is kept, so the tests can also run on a real screen; the
    // scale below is forced. Both must be set before QApplication reads them.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    mirelt::test::keep_off_the_system_bus();
    mirelt::set_device_source_maker([] { return std::make_shared<mirelt::NoDevices>(); });
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
