// Pointing at the map of a loaded window: the cluster under each pixel, the tooltip's
// text, the click's outline (over the map, never in its picture) and the magnifier.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <sstream>

#include "display/map_geometry.h"
#include "report/report_lines.h"
#include "shell/bmp_writer.h"
#include "shell/main_window.h"
#include "shell/map_pointer.h"
#include "stats/owner_text.h"
#include "tests/shell/form_environment.h"
#include "tests/support/failure_text.h"
#include "tests/support/qt_paths.h"

namespace mirelt {
namespace {

Drive drive_d() {
    Drive d;
    d.letter = 'D';
    d.file = "/dev/null";
    return d;
}

FormEnvironment environment() {
    return test::form_environment({drive_d()});
}

// The same entries on a small (100 clusters), a large (70,000) and two dense maps
// (2,093,057 and 268,435,445 clusters, where a pixel row holds several rows); the large
// ones also have a chain across a row's end and clusters far into the drive, the dense
// ones a stack of eight rows in eight colours and the drive's last cluster.
std::string map_text(std::int32_t total) {
    std::string text = "0/D:\\\r\n512\r\n2048\r\n60\r\n" + std::to_string(total) + "\r\n";
    text += "0:\\DIR\\\r\n0\r\n2\r\n";
    text += "1:\\DIR\\A.TXT\r\n5000\r\n3\r\n4\r\n5\r\n";
    text += "2:\\DIR\\B.TXT\r\n9000\r\n40\r\n41\r\n4\r\n";
    if (total > 4096) text += "3:\\DIR\\FAR.BIN\r\n9000\r\n510\r\n511\r\n512\r\n66000\r\n";
    if (total > 1000000) {
        const std::int32_t row = total / 512 / 2;
        for (int np = 0; np < 8; ++np) {
            text += std::to_string(np) + ":\\DIR\\S" + std::to_string(np) + ".BIN\r\n9000\r\n";
            for (int d = 100; d < 104; ++d)
                text += std::to_string((row + np) * 512 + d + np) + "\r\n";
        }
        text += "4:\\DIR\\END.BIN\r\n100\r\n" + std::to_string(total + 1) + "\r\n";
    }
    return text;
}

class Pointer : public testing::TestWithParam<std::int32_t> {
  protected:
    void SetUp() override {
        const QString path = test::qt_file(dir, "map.mxt");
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
    // A widget point in a cluster's painted cell that shows the cluster: where cells
    // share edge pixels, the one painted last shows there.
    QPoint centre_of(std::int32_t mp) {
        const UnitBox b = geometry().cell(mp);
        const ImageSurface& s = map().surface();
        const int y = (s.to_px_y(double(b.y1)) + s.to_px_y(double(b.y2))) / 2 + border();
        for (int x = s.to_px_x(double(b.x1)); x <= s.to_px_x(double(b.x2)); ++x) {
            if (pointer().cluster_under(QPoint(x + border(), y)) == mp) return {x + border(), y};
        }
        ADD_FAILURE() << "no pixel of cluster " << mp << " shows it";
        return {};
    }
    MapGeometry geometry() { return MapGeometry(window.state().map.large_map); }
    int border() { return map().border() == BorderStyle::flat_single ? 1 : 0; }
    bool dense() { return GetParam() > 1000000; }

    test::TempDir dir;
    std::vector<std::string> messages;
    MainWindow window{environment()};
};

// Maps where every row has pixels of its own (on a dense map rows share them).
class PlainPointer : public Pointer {};

TEST_P(PlainPointer, EveryPixelOfAPaintedCellNamesItsCluster) {
    const ImageSurface& s = map().surface();
    const MapGeometry g = geometry();
    EXPECT_EQ(g.large(), GetParam() > 4096);
    for (const std::int32_t mp : {2, 3, 5, 40, 41, 63, 64, 511, 512, 4000}) {
        if (!g.large() && mp > 101) continue;
        const UnitBox b = g.cell(mp);
        // The painter drew the cell there: listed clusters show their colour, free ones black.
        const int x1 = s.to_px_x(double(b.x1)), x2 = s.to_px_x(double(b.x2));
        const int y1 = s.to_px_y(double(b.y1)), y2 = s.to_px_y(double(b.y2));
        const QRgb painted = s.logical_image().pixel((x1 + x2) / 2, (y1 + y2) / 2) & 0xffffff;
        const auto np = window.state().owners.painted_np(mp);
        const Rgb want = np ? path_color(*np) : kBlack;
        EXPECT_EQ(painted, qRgb(want.r, want.g, want.b) & 0xffffffu) << "cluster " << mp;
        // The pixels that only this cell paints: its neighbours in the row may share an
        // edge pixel, which the one painted last shows.
        const int before = s.to_px_x(double(g.cell(mp - 1).x2)) + 1;
        const int after = s.to_px_x(double(g.cell(mp + 1).x1));
        for (int y = y1; y < y2; ++y) {
            for (int x = std::max(x1, before); x < std::min(x2 + 1, after); ++x) {
                ASSERT_EQ(pointer().cluster_under(QPoint(x + border(), y + border())), mp)
                    << "pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(pointer().cluster_under(QPoint(-5, 3)), std::nullopt);
}

// Every device pixel that shows a path colour names a cluster painted in it, every
// black one of a cell a free cluster, every teal one of the end marker a cluster past
// the drive's end: around each listed cluster's cell, and over the whole map on a grid.
TEST_P(Pointer, PointingAgreesWithPainting) {
    const ImageSurface& s = map().surface();
    const QImage image = s.image().copy();
    const double dpr = s.device_pixel_ratio();
    const auto& owners = window.state().owners;
    const std::int64_t end = std::int64_t{GetParam()} + 2;
    const auto rgb = [](Rgb c) { return qRgb(c.r, c.g, c.b) & 0xffffffu; };
    int checked = 0, coloured = 0;
    const auto check = [&](int dx, int dy) {
        if (dx < 0 || dy < 0 || dx >= image.width() || dy >= image.height()) return;
        const QRgb shown = image.pixel(dx, dy) & 0xffffffu;
        const QPointF at((dx + 0.5) / dpr + border(), (dy + 0.5) / dpr + border());
        const auto c = pointer().cluster_under(at);
        ++checked;
        const auto np = c ? owners.painted_np(*c) : std::nullopt;
        const QRgb named = np ? rgb(path_color(np.value_or(0))) : rgb(kBlack);
        if (shown == rgb(kBlack)) {
            // A pixel between cells names the cell whose pitch holds it.
            if (cells_at_device_pixel(s, geometry(), dx, dy).empty()) return;
            ASSERT_EQ(named, shown) << dx << "," << dy << " names " << c.value_or(-1);
        } else if (np) {
            ++coloured;
            ASSERT_EQ(named, shown) << dx << "," << dy << " names " << c.value_or(-1);
        } else {
            ASSERT_EQ(shown, rgb(kTeal)) << dx << "," << dy;
            ASSERT_GE(c.value_or(-1), end) << dx << "," << dy;
        }
    };
    const MapGeometry g = geometry();
    for (std::size_t e = 0; e < owners.entry_count(); ++e) {
        for (const std::int32_t mp : owners.chain(e)) {
            const auto cols = cell_columns(s, g, mp % g.per_row());
            const auto rows = cell_rows(s, g, mp / g.per_row());
            for (int dy = rows.first - 2; dy < rows.first + rows.count + 2; ++dy)
                for (int dx = cols.first - 2; dx < cols.first + cols.count + 2; ++dx) check(dx, dy);
        }
    }
    for (int dy = 0; dy < image.height(); dy += 7)
        for (int dx = 0; dx < image.width(); dx += 13) check(dx, dy);
    EXPECT_GT(checked, 1000);
    EXPECT_GT(coloured, 20);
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
    // Cluster 4 is listed by A.TXT and again by B.TXT, whose colour it shows: the tooltip
    // names B.TXT, the report's owner line too, and lists A.TXT after it.
    const std::string shared = pointer().text_at(centre_of(4)).toStdString();
    EXPECT_EQ(shared,
              "クラスタ 0004H (4)\n2:\\DIR\\B.TXT\nパス番号 2  連鎖 3 / 3 (不連続)\n"
              "ほかに 1 回記載 (共有クラスタ):\n  1:\\DIR\\A.TXT  パス番号 1  連鎖 2 / 3");
    EXPECT_EQ(window.state().owners.painted_np(4), 2);
    std::ostringstream line;
    print_owner_line(line, window.state().owners, 4);
    EXPECT_EQ(line.str(), "owner\t4\t2\t2:\\DIR\\B.TXT\t3\t3\n");
    // A click there names and outlines the entry the cell shows.
    QTest::mouseClick(&map(), Qt::LeftButton, {}, centre_of(4));
    EXPECT_EQ(window.controls().text(10), "2:\\DIR\\B.TXT");
    ASSERT_TRUE(pointer().selected_entry());
    EXPECT_EQ(window.state().owners.record(*pointer().selected_entry()), "2:\\DIR\\B.TXT");
}

TEST_P(Pointer, AClickOutlinesTheChainOverTheMapOnly) {
    const QImage before = map().surface().image().copy();
    const QImage logical_before = map().surface().logical_image();
    const std::string bmp_before = dir.file("before.bmp");
    const std::string bmp_after = dir.file("after.bmp");
    ASSERT_EQ(test::failure_text(write_bmp24(logical_before, bmp_before)), "");
    const QImage shown_before = map().grab().toImage();

    QTest::mouseClick(&map(), Qt::LeftButton, {}, centre_of(41));
    EXPECT_EQ(window.controls().text(10), "2:\\DIR\\B.TXT");
    ASSERT_TRUE(pointer().selected_entry());
    const QImage shown_after = map().grab().toImage();
    EXPECT_NE(shown_after, shown_before) << "the outline shows";
    EXPECT_EQ(map().surface().image(), before) << "the picture itself is untouched";
    ASSERT_EQ(test::failure_text(write_bmp24(map().surface().logical_image(), bmp_after)), "");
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

// Clearing the window (as クラスタ表示 and 検索 do before their dialogs) and loading
// another map each leave the map as it shows without a click.
TEST_P(Pointer, ClearingOrTheNextLoadEndsTheOutline) {
    // Another map whose entries keep their numbers, so a stale outline would find its entry.
    const std::string other = dir.file("other.mxt");
    {
        QFile f(QString::fromStdString(other));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((map_text(GetParam()) + "1:\\OTHER.TXT\r\n100\r\n7\r\n").c_str());
    }
    const QImage loaded = map().grab().toImage();
    window.clear_figures();
    const QImage cleared = map().grab().toImage();
    ASSERT_NE(cleared, loaded);
    window.disp_map(other);
    ASSERT_TRUE(messages.empty()) << messages.front();
    const QImage other_loaded = map().grab().toImage();

    const std::string map_file = dir.file("map.mxt");
    const struct {
        const char* what;
        std::function<void()> end;
        const QImage& want;
    } cases[] = {
        {"cleared", [&] { window.clear_figures(); }, cleared},
        {"another map loaded", [&] { window.disp_map(other); }, other_loaded},
        {"the same map loaded again", [&] { window.disp_map(map_file); }, loaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window.disp_map(map_file);
        QTest::mouseClick(&map(), Qt::LeftButton, {}, centre_of(41));
        ASSERT_TRUE(pointer().selected_entry());
        ASSERT_NE(map().grab().toImage(), loaded) << "the outline shows";
        c.end();
        EXPECT_FALSE(pointer().selected_entry());
        EXPECT_EQ(map().grab().toImage(), c.want) << "no outline is left over the map";
    }
}

// The lens centres on the cluster the pointer names, magnifies equally across and down
// where every row has pixels of its own, draws every cell at least 6 by 6 device pixels
// in its colour with grey between cells, and stays clear of the tooltip.
TEST_P(Pointer, TheLensShowsTheCellsAroundThePointer) {
    EXPECT_FALSE(pointer().lens().isVisible());
    pointer().set_lens_toggled(true);
    const MapLens& lens = pointer().lens();
    const ImageSurface& s = map().surface();
    const MapGeometry g = geometry();
    // On the dense maps the last row of the stack of eight, else cluster 41.
    const std::int32_t stack_row = GetParam() / 512 / 2;
    const std::int32_t target = dense() ? (stack_row + 7) * 512 + 110 : 41;
    const QPoint at = centre_of(target);
    // A move event at exactly that point (QTest's moves pass through rounded screen
    // positions, a pixel off at scale 2).
    const auto move_to = [this](QPointF p) {
        QMouseEvent move(QEvent::MouseMove, p, map().mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&map(), &move);
    };
    move_to(at);
    ASSERT_TRUE(lens.isVisible());
    EXPECT_EQ(lens.centre_cluster(), target);
    const double dpr = lens.devicePixelRatioF();
    EXPECT_GE(lens.px_per_unit_x() * double(g.cell_width()) * dpr, MapLens::kMinCell - 1e-9);
    EXPECT_GE(lens.px_per_unit_y() * 2 * dpr, MapLens::kMinCell - 1e-9);
    if (!dense()) {
        EXPECT_NEAR(lens.px_per_unit_x() / s.px_per_unit_x(),
                    lens.px_per_unit_y() / s.px_per_unit_y(), 1e-9);
        EXPECT_GE(lens.px_per_unit_x() / s.px_per_unit_x(), 2 - 1e-9);
    }

    const QImage image = pointer().lens().grab().toImage();
    const auto lens_rgb = [&](double x, double y) {
        const QPointF p = lens.to_lens(x, y) * dpr;
        return image.pixel(int(p.x()), int(p.y())) & 0xffffffu;
    };
    const auto rgb = [](Rgb c) { return qRgb(c.r, c.g, c.b) & 0xffffffu; };
    // Cells a quarter in, each in the colour its owner paints.
    std::vector<std::int32_t> cells = {lens.centre_cluster()};
    if (dense()) {
        for (int np = 0; np < 8; ++np) cells.push_back((stack_row + np) * 512 + 101 + np);
    }
    int seen = 0;
    for (const std::int32_t c : cells) {
        const UnitBox b = g.cell(c);
        const double x = double(b.x1) + 0.5, y = double(b.y1) + 0.5;
        const QPointF p = lens.to_lens(x, y);
        if (p.x() < 3 || p.y() < 3 || p.x() > MapLens::kSize - 3 || p.y() > MapLens::kSize - 3)
            continue;
        const auto np = window.state().owners.painted_np(c);
        EXPECT_EQ(lens_rgb(x, y), np ? rgb(path_color(*np)) : rgb(kBlack)) << "cluster " << c;
        ++seen;
    }
    EXPECT_GE(seen, dense() ? 4 : 1);
    // Between the centre cell and the next (the small map's cells stand 1 unit apart in
    // a row, the large map's rows 6): the gap colour, which no cell has.
    const UnitBox centre = g.cell(lens.centre_cluster());
    const QRgb gap = g.large() ? lens_rgb(double(centre.x1) + 1, double(centre.y2) + 3)
                               : lens_rgb(double(centre.x2) + 0.5, double(centre.y1) + 1);
    EXPECT_EQ(gap, MapLens::kGap & 0xffffffu);
    for (int np = 0; np <= 7; ++np) EXPECT_NE(rgb(path_color(np)), MapLens::kGap & 0xffffffu);

    // With the tooltip open, the lens keeps clear of it.
    QHelpEvent help(QEvent::ToolTip, at, map().mapToGlobal(at));
    QApplication::sendEvent(&map(), &help);
    move_to(at);
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    ASSERT_TRUE(tip);
    const QRect lens_rect(lens.mapToGlobal(QPoint(0, 0)), lens.size());
    EXPECT_FALSE(lens_rect.intersects(tip->geometry()))
        << "lens " << lens_rect.x() << "," << lens_rect.y() << " tip " << tip->geometry().x() << ","
        << tip->geometry().y();
    QToolTip::hideText();
    pointer().set_lens_toggled(false);
    EXPECT_FALSE(lens.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlainPointer, testing::Values(100, 70000),
                         [](const auto& info) { return info.param == 100 ? "small" : "large"; });
INSTANTIATE_TEST_SUITE_P(Layouts, Pointer, testing::Values(100, 70000, 2093057, 268435445),
                         [](const auto& info) {
                             return info.param == 100     ? std::string("small")
                                    : info.param == 70000 ? std::string("large")
                                                          : "dense" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace mirelt
