// Pointing at the map of a loaded window: the cluster under each pixel, the tooltip's
// text, the click's outline (over the map, never in its picture) and the magnifier.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sstream>

#include "display/map_cells.h"
#include "report/report_lines.h"
#include "shell/bmp_writer.h"
#include "shell/main_window.h"
#include "shell/map_pointer.h"
#include "stats/owner_text.h"

namespace mirelt {
namespace {

Drive drive_d() {
    Drive d;
    d.letter = 'D';
    d.file = "/dev/null";
    return d;
}

FormEnvironment environment() {
    FormEnvironment env;
    env.screen_pixels = QSize(1024, 768);
    env.twips_per_pixel = 15;
    env.app_dir = "/opt/mirelt";
    env.drives = std::vector<Drive>{drive_d()};
    return env;
}

// The same entries on a small (100 clusters) and a large (70,000) map; the large one
// also has a chain across a row's end and clusters far into the drive.
std::string map_text(std::int32_t total) {
    std::string text = "0/D:\\\r\n512\r\n2048\r\n60\r\n" + std::to_string(total) + "\r\n";
    text += "0:\\DIR\\\r\n0\r\n2\r\n";
    text += "1:\\DIR\\A.TXT\r\n5000\r\n3\r\n4\r\n5\r\n";
    text += "2:\\DIR\\B.TXT\r\n9000\r\n40\r\n41\r\n4\r\n";
    if (total > 4096) text += "3:\\DIR\\FAR.BIN\r\n9000\r\n510\r\n511\r\n512\r\n66000\r\n";
    return text;
}

class Pointer : public testing::TestWithParam<std::int32_t> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("map.mxt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(map_text(GetParam()).c_str());
        f.close();
        window.set_message_sink([this](const std::string& m) { messages.push_back(m); });
        window.show();
        window.disp_map(path.toStdString());
        ASSERT_TRUE(messages.empty()) << messages.front();
    }
    PictureBox& map() { return window.picture(1); }
    MapPointer& pointer() { return window.map_pointer(); }
    // The widget point at the centre of a cluster's painted cell.
    QPoint centre_of(std::int32_t mp) {
        const CellBox b = cell_box(window.state().map.large_map, mp);
        const ImageSurface& s = map().surface();
        const int x = (s.to_px_x(b.x1) + s.to_px_x(b.x2)) / 2;
        const int y = (s.to_px_y(b.y1) + s.to_px_y(b.y2)) / 2;
        const int border = map().border() == BorderStyle::flat_single ? 1 : 0;
        return QPoint(x + border, y + border);
    }

    QTemporaryDir dir;
    std::vector<std::string> messages;
    MainWindow window{environment()};
};

TEST_P(Pointer, EveryPixelOfAPaintedCellNamesItsCluster) {
    const ImageSurface& s = map().surface();
    const int border = map().border() == BorderStyle::flat_single ? 1 : 0;
    const bool large = window.state().map.large_map;
    EXPECT_EQ(large, GetParam() > 4096);
    for (const std::int32_t mp : {2, 3, 5, 40, 41, 63, 64, 511, 512, 4000}) {
        if (!large && mp > 101) continue;
        const CellBox b = cell_box(large, mp);
        // The painter drew the cell there: listed clusters show their colour, free ones black.
        const QRgb painted = s.logical_image().pixel((s.to_px_x(b.x1) + s.to_px_x(b.x2)) / 2,
                                                     (s.to_px_y(b.y1) + s.to_px_y(b.y2)) / 2) &
                             0xffffff;
        const auto np = window.state().owners.painted_np(mp);
        const Rgb want = np ? path_color(*np) : kBlack;
        EXPECT_EQ(painted, qRgb(want.r, want.g, want.b) & 0xffffffu) << "cluster " << mp;
        // The pixels that only this cell paints (neighbours may share an edge pixel).
        for (int y = s.to_px_y(b.y1); y < s.to_px_y(b.y2); ++y) {
            for (int x = s.to_px_x(b.x1); x < s.to_px_x(b.x2); ++x) {
                ASSERT_EQ(pointer().cluster_under(QPoint(x + border, y + border)), mp)
                    << "pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(pointer().cluster_under(QPoint(-5, 3)), std::nullopt);
}

TEST_P(Pointer, TheTooltipAgreesWithTheReportsOwnerLine) {
    struct Case {
        std::int32_t cluster;
        const char* owner_line;  // what mirelt-report --owner prints
        const char* tip_line;    // the tooltip's last line
    };
    const Case cases[] = {
        {2, "owner\t2\t0\t0:\\DIR\\\t1\t1\n", "パス番号 0  連鎖 1 / 1 (先頭)"},
        {3, "owner\t3\t1\t1:\\DIR\\A.TXT\t1\t3\n", "パス番号 1  連鎖 1 / 3 (先頭)"},
        {5, "owner\t5\t1\t1:\\DIR\\A.TXT\t3\t3\n", "パス番号 1  連鎖 3 / 3 (連続)"},
        {41, "owner\t41\t2\t2:\\DIR\\B.TXT\t2\t3\n", "パス番号 2  連鎖 2 / 3 (連続)"},
        {6, "owner\t6\tfree\n", "空きクラスタ"},
        {GetParam() + 2, nullptr, "ドライブの範囲外"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cluster);
        const std::string tip = pointer().text_at(centre_of(c.cluster)).toStdString();
        EXPECT_EQ(
            tip, owner_text(window.state().owners, c.cluster, window.state().drive.total_clusters));
        EXPECT_TRUE(tip.ends_with(c.tip_line)) << tip;
        if (!c.owner_line) continue;
        std::ostringstream line;
        print_owner_line(line, window.state().owners, c.cluster);
        EXPECT_EQ(line.str(), c.owner_line);
        const auto owner = window.state().owners.owner_of(c.cluster);
        if (std::string(c.owner_line).ends_with("free\n")) continue;
        ASSERT_TRUE(owner);
        EXPECT_NE(tip.find("\n" + std::string(owner->path) + "\n"), std::string::npos);
    }
    // Cluster 4 is listed by A.TXT and again by B.TXT: the first entry owns it.
    const std::string shared = pointer().text_at(centre_of(4)).toStdString();
    EXPECT_NE(shared.find("1:\\DIR\\A.TXT"), std::string::npos) << shared;
    EXPECT_NE(shared.find("ほかに 1 回記載"), std::string::npos) << shared;
    EXPECT_TRUE(shared.starts_with("クラスタ 0004H (4)\n")) << shared;
}

TEST_P(Pointer, AClickOutlinesTheChainOverTheMapOnly) {
    const QImage before = map().surface().image().copy();
    const QImage logical_before = map().surface().logical_image();
    const std::string bmp_before = (dir.path() + "/before.bmp").toStdString();
    const std::string bmp_after = (dir.path() + "/after.bmp").toStdString();
    ASSERT_EQ(write_bmp24(logical_before, bmp_before), "");
    const QImage shown_before = map().grab().toImage();

    QTest::mouseClick(&map(), Qt::LeftButton, {}, centre_of(41));
    EXPECT_EQ(window.controls().text(10), "2:\\DIR\\B.TXT");
    ASSERT_TRUE(pointer().selected_entry());
    const QImage shown_after = map().grab().toImage();
    EXPECT_NE(shown_after, shown_before) << "the outline shows";
    EXPECT_EQ(map().surface().image(), before) << "the picture itself is untouched";
    ASSERT_EQ(write_bmp24(map().surface().logical_image(), bmp_after), "");
    QFile a(QString::fromStdString(bmp_before)), b(QString::fromStdString(bmp_after));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());

    // Esc ends the outline; so does a click on a free cluster.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(pointer().selected_entry());
    EXPECT_EQ(map().grab().toImage(), shown_before);
    QTest::mouseClick(&map(), Qt::LeftButton, {}, centre_of(3));
    EXPECT_TRUE(pointer().selected_entry());
    QTest::mouseClick(&map(), Qt::LeftButton, {}, centre_of(6));
    EXPECT_FALSE(pointer().selected_entry());
}

TEST_P(Pointer, TheNextLoadEndsTheOutline) {
    QTest::mouseClick(&map(), Qt::LeftButton, {}, centre_of(3));
    ASSERT_TRUE(pointer().selected_entry());
    window.disp_map((dir.path() + "/map.mxt").toStdString());
    EXPECT_FALSE(pointer().selected_entry());
}

TEST_P(Pointer, TheLensShowsCellsOfAtLeastSixPixels) {
    EXPECT_FALSE(pointer().lens().isVisible());
    pointer().set_lens_toggled(true);
    QTest::mouseMove(&map(), centre_of(41));
    ASSERT_TRUE(pointer().lens().isVisible());
    EXPECT_GE(pointer().lens().px_per_unit() * 2, MapLens::kMinCell);
    EXPECT_GE(pointer().lens().px_per_unit(), 2 * map().surface().px_per_unit_x());
    EXPECT_EQ(cluster_at(window.state().map.large_map, pointer().lens().centre_x(),
                         pointer().lens().centre_y()),
              41);
    // The lens draws the cell under the pointer in its path colour.
    const QImage lens = pointer().lens().grab().toImage();
    const CellBox b = cell_box(window.state().map.large_map, 41);
    const double s = pointer().lens().px_per_unit();
    const auto lens_px = [&](double user, double centre) {
        return static_cast<int>(MapLens::kSize / 2.0 + (user - centre) * s);
    };
    // A quarter into the cell, clear of the cross that marks the lens's centre.
    const QPoint in_cell(lens_px(b.x1 + (b.x2 - b.x1) / 4, pointer().lens().centre_x()),
                         lens_px(b.y1 + (b.y2 - b.y1) / 4, pointer().lens().centre_y()));
    const QPoint device_px = (QPointF(in_cell) * lens.devicePixelRatio()).toPoint();
    EXPECT_EQ(lens.pixel(device_px) & 0xffffff, 0xffff00u) << "path 2 is yellow";
    pointer().set_lens_toggled(false);
    EXPECT_FALSE(pointer().lens().isVisible());
}

INSTANTIATE_TEST_SUITE_P(Layouts, Pointer, testing::Values(100, 70000),
                         [](const auto& info) { return info.param == 100 ? "small" : "large"; });

}  // namespace
}  // namespace mirelt
