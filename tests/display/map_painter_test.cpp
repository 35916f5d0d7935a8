#include "display/map_painter.h"

#include <gtest/gtest.h>

#include "display/map_geometry.h"
#include "mapdata/load_failure.h"
#include "tests/display/surface_fixture.h"

namespace mirelt {
namespace {

using test::any_pixel;
using test::color_at;

struct Box {
    double x1, y1, x2, y2;
};

class MapPainterTest : public ::testing::Test {
  protected:
    void layout(std::int32_t total_clusters) {
        state.drive.total_clusters = total_clusters;
        painter.setup_map();
        painter.mark_map_end();
    }
    const ImageSurface& map() { return controls.surface(1); }
    const ImageSurface& top() { return controls.surface(3); }
    const ImageSurface& left() { return controls.surface(5); }

    // The box shows `color` at its corners and centre and black just outside each side.
    void expect_cell(const Box& b, Rgb color) {
        const double mx = (b.x1 + b.x2) / 2, my = (b.y1 + b.y2) / 2;
        EXPECT_EQ(color_at(map(), mx, my), color) << "centre";
        EXPECT_EQ(color_at(map(), b.x1, b.y1), color) << "top-left edge";
        EXPECT_EQ(color_at(map(), b.x2, b.y2), color) << "bottom-right edge";
        EXPECT_EQ(color_at(map(), b.x1 - 0.5, my), kBlack) << "left of the cell";
        EXPECT_EQ(color_at(map(), b.x2 + 0.6, my), kBlack) << "right of the cell";
        EXPECT_EQ(color_at(map(), mx, b.y1 - 0.5), kBlack) << "above the cell";
        EXPECT_EQ(color_at(map(), mx, b.y2 + 0.6), kBlack) << "below the cell";
    }

    AppState state;
    test::FixedControls controls = test::fixed_controls();
    MapPainter painter{state, controls};
};

struct CellCase {
    std::int32_t total;
    std::int32_t cluster;
    Box box;
};

class CellPosition : public MapPainterTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellPosition, CellShowsItsPathColourInsideAndBlackAround) {
    const auto& c = GetParam();
    layout(c.total);
    painter.set_bmp(3, c.cluster);
    expect_cell(c.box, Rgb{0, 0, 255});
}

INSTANTIATE_TEST_SUITE_P(
    SmallAndLargeMap, CellPosition,
    ::testing::Values(CellCase{1000, 33, {4, 7, 7, 9}}, CellCase{1000, 2, {8, 2, 11, 4}},
                      CellCase{1000, 999, {28, 157, 31, 159}},
                      CellCase{100000, 64, {133, 2, 135, 4}}, CellCase{100000, 512, {1, 10, 3, 12}},
                      CellCase{100000, 16 * 512, {1, 133, 3, 135}},
                      CellCase{100000, 16 * 512 + 511, {1051, 133, 1053, 135}}));

TEST_F(MapPainterTest, FourThousandNinetySixClustersIsTheLastSmallMap) {
    layout(4096);
    EXPECT_FALSE(state.map.large_map);
    // 129 rows of 5 units: the scale ends exactly at the surface's bottom.
    EXPECT_EQ(map().to_px_y(129 * 5), map().height_px());
    EXPECT_EQ(map().to_px_x(128), map().width_px());
    EXPECT_EQ(left().to_px_y(129 * 5), left().height_px());
    painter.set_bmp(1, 4095);
    expect_cell({124, 637, 127, 639}, kGreen);
}

TEST_F(MapPainterTest, FourThousandNinetySevenClustersIsTheLargeMap) {
    layout(4097);
    EXPECT_TRUE(state.map.large_map);
    EXPECT_EQ(map().to_px_y(9 * 8), map().height_px());
    EXPECT_EQ(map().to_px_x(1056), map().width_px());
    EXPECT_EQ(top().to_px_x(1060), top().width_px());
}

TEST_F(MapPainterTest, PathNumbersZeroToNineHaveTheirColours) {
    layout(1000);
    const Rgb expected[] = {{255, 0, 0},   {0, 255, 0},   {255, 255, 0}, {0, 0, 255},
                            {255, 0, 255}, {0, 255, 255}, {0, 128, 128}, {255, 255, 255},
                            {0, 0, 0},     {0, 0, 0}};
    for (int np = 0; np <= 9; ++np) {
        const std::int32_t cluster = 64 + np;
        // 8 and 9 paint black over a red cell, so a skipped cell would show.
        if (np >= 8) painter.set_bmp(0, cluster);
        painter.set_bmp(static_cast<std::int16_t>(np), cluster);
        const double x = (cluster % 32) * 4, y = (cluster / 32) * 5 + 2;
        EXPECT_EQ(color_at(map(), x + 1.5, y + 1), expected[np]) << "path number " << np;
    }
    // Outside 0 to 9 as well: black over red.
    for (std::int16_t np : {-1, 10, 32767}) {
        painter.set_bmp(0, 80);
        painter.set_bmp(np, 80);
        EXPECT_EQ(color_at(map(), 65.5, 13), kBlack) << "path number " << np;
    }
}

TEST_F(MapPainterTest, EndMarkerCoversTheRestOfTheLastRowInTeal) {
    layout(1000);  // first position past the map: 1002, row 31, column 10; map 160 high
    EXPECT_EQ(color_at(map(), 40, 157), kTeal);
    EXPECT_EQ(color_at(map(), 127.9, 159.9), kTeal);
    EXPECT_EQ(color_at(map(), 39.5, 158), kBlack);
    EXPECT_EQ(color_at(map(), 40, 156.5), kBlack);

    layout(20000);  // 20002: row 39, column 34; map 326 high
    EXPECT_EQ(color_at(map(), 70, 320), kTeal);
    EXPECT_EQ(color_at(map(), 1055.9, 325.9), kTeal);
    EXPECT_EQ(color_at(map(), 69.5, 321), kBlack);
    EXPECT_EQ(color_at(map(), 70, 319.5), kBlack);
}

TEST_F(MapPainterTest, SmallMapRulers) {
    layout(1000);
    // Thick ticks every 8 columns, thin ones between; ticks stand from y 80 down.
    EXPECT_EQ(color_at(top(), 32, 90), kWhite);
    EXPECT_EQ(color_at(top(), 33, 90), kWhite);
    EXPECT_EQ(color_at(top(), 4, 90), kWhite);
    EXPECT_EQ(color_at(top(), 5, 90), kTeal);
    EXPECT_EQ(color_at(top(), 2, 90), kTeal);
    EXPECT_EQ(color_at(top(), 32, 79), kTeal);
    EXPECT_TRUE(any_pixel(top(), 64, 0, 75, 50, kWhite)) << "label 10H";
    // Left ruler: ticks up to 1000 clusters (row 28 at y 140), labels 00H and 20H only.
    EXPECT_EQ(color_at(left(), 90, 140), kWhite);
    EXPECT_EQ(color_at(left(), 90, 145), kTeal);
    EXPECT_TRUE(any_pixel(left(), 10, 0, 78, 10, kWhite));
    EXPECT_TRUE(any_pixel(left(), 10, 80, 78, 90, kWhite));
    EXPECT_FALSE(any_pixel(left(), 0, 100, 78, 160 + 10, kWhite));
}

struct LabelCase {
    std::int32_t total;
    int labels;  // how many of the eight left labels appear
};

class LargeMapLabels : public MapPainterTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LargeMapLabels, LeftLabelsAppearUpToTheRulerLimit) {
    layout(GetParam().total);
    const double ys[] = {1, 121, 252, 383, 514, 645, 776, 907};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(any_pixel(left(), 10, ys[k], 78, ys[k] + 9, kWhite), k < GetParam().labels)
            << "label " << k << " at y " << ys[k];
    }
    EXPECT_TRUE(any_pixel(left(), 0, 40, 78, 50, kWhite)) << "×100";
    // Top ruler: labels at y 10, thick ticks at 0 and 64 columns (x 264), thin at 16.
    EXPECT_TRUE(any_pixel(top(), 517, 10, 540, 40, kWhite)) << "label 100H";
    EXPECT_EQ(color_at(top(), 266, 90), kWhite);
    EXPECT_EQ(color_at(top(), 66, 90), kWhite);
    EXPECT_EQ(color_at(top(), 67, 90), kTeal);
}

INSTANTIATE_TEST_SUITE_P(ByClusterCount, LargeMapLabels,
                         ::testing::Values(LabelCase{65000, 8}, LabelCase{30000, 4},
                                           // band 3 is on the map, its label not reached
                                           LabelCase{3 * 8192 - 100, 3}, LabelCase{4097, 1}));

// Drives past the old 16-bit geometry lay out in full: the map's scale is the whole
// drive, and the last cluster's cell and the end marker after it fill the device pixels
// that the geometry maps them to, where one pixel row holds many rows of cells.
class LargeDrive : public MapPainterTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(LargeDrive, LaysOutWithTheLastCellAndTheEndMarker) {
    const std::int32_t total = GetParam();
    ASSERT_NO_THROW(layout(total));
    const MapGeometry g(true);
    const std::int64_t rows = total / 512 + 1;
    EXPECT_EQ(map().to_px_y(static_cast<double>(rows * 8 + rows / 16 * 3)), map().height_px());
    EXPECT_EQ(left().to_px_y(static_cast<double>(rows * 8 + rows / 16 * 3)), left().height_px());
    const UnitBox end = g.end_marker(total);
    if (map().to_px_y(static_cast<double>(end.y1)) < map().height_px()) {
        EXPECT_EQ(color_at(map(), static_cast<double>(end.x1) + 1, static_cast<double>(end.y1)),
                  kTeal);
    } else {
        EXPECT_EQ(total % 512, 510) << "only a full last row puts the marker below the map";
    }
    ASSERT_NO_THROW(painter.set_bmp(1, total + 1));
    ASSERT_NO_THROW(painter.set_bmp(3, 2));
    const auto last = g.cell(total + 1);
    EXPECT_EQ(color_at(map(), static_cast<double>(last.x1), static_cast<double>(last.y1)), kGreen);
    EXPECT_EQ(color_at(map(), 5, 2), (Rgb{0, 0, 255}));
    EXPECT_TRUE(any_pixel(left(), 10, 0, 78, left().to_user_y(12), kWhite)) << "label 00H";
}

INSTANTIATE_TEST_SUITE_P(PastSixteenBits, LargeDrive,
                         ::testing::Values(523255, 523256, 1046524, 2096126, 268435445,
                                           2147483645));

// Any 32-bit cluster number paints where its formula puts it, clipped off the surface,
// without ending the load.
TEST_F(MapPainterTest, ClustersOffTheSurfaceAreClipped) {
    for (const std::int32_t total : {1000, 100000}) {
        SCOPED_TRACE(total);
        layout(total);
        controls.surface(1).clear();
        painter.set_bmp(0, 2);
        const QImage before = map().image().copy();
        for (const std::int32_t mp : {6553 * 32, 4002 * 512, 2147483647, -512, -2147483647 - 1}) {
            ASSERT_NO_THROW(painter.set_bmp(1, mp)) << mp;
        }
        EXPECT_EQ(map().image(), before);
    }
}

TEST_F(MapPainterTest, ClusterPastTheEndIsPaintedWhereItsFormulaPutsIt) {
    layout(100);              // marker from (24, 17); the map is 20 high
    painter.set_bmp(2, 110);  // row 3, column 14: on the end marker
    const Rgb yellow{255, 255, 0};
    EXPECT_EQ(color_at(map(), 56, 17), yellow);
    EXPECT_EQ(color_at(map(), 59, 19), yellow);
    EXPECT_EQ(color_at(map(), 55.5, 18), kTeal);
    EXPECT_EQ(color_at(map(), 59.6, 18), kTeal);
}

// Cells are painted through pixel positions mapped once per layout: each lands on the
// very pixels of a box at its formula's position, also after the surface is resized
// (which maps them again), and past the mapped rows.
TEST_F(MapPainterTest, CellsLandWhereTheirFormulaBoxesDo) {
    for (const std::int32_t total : {4000, 100000}) {
        layout(total);
        const bool large = state.map.large_map;
        const std::int32_t rows = total / (large ? 512 : 32) + 1;
        const double height = large ? rows * 8 + rows / 16 * 3 : rows * 5;
        for (const bool resized : {false, true}) {
            SCOPED_TRACE(std::to_string(total) + (resized ? " resized" : ""));
            ImageSurface& m = controls.surface(1);
            if (resized) m.resize(1500, 1333);
            m.clear();
            ImageSurface twin(m.width_px(), m.height_px(), kBlack);
            twin.set_scale(0, 0, large ? 1056 : 128, height);
            // The last cluster whose cell's 16-bit positions still fit (CellOverflow).
            const std::int32_t last = large ? 4001 * 512 + 511 : 6552 * 32 + 31;
            for (const std::int32_t c : {0, 1, 2, 31, 32, 33, 63, 64, 511, 512, 8191, 8192,
                                         total + 1, total + 5000, last}) {
                painter.set_bmp(2, c);
                const std::int32_t d = c % (large ? 512 : 32), r = c / (large ? 512 : 32);
                const double x = large ? d * 2 + d / 64 * 4 + 1 : d * 4;
                const double y = large ? r * 8 + r / 16 * 3 + 2 : r * 5 + 2;
                twin.fill_box(x, y, x + (large ? 2 : 3), y + 2, Rgb{255, 255, 0});
            }
            EXPECT_EQ(m.image(), twin.image());
        }
    }
}

TEST_F(MapPainterTest, SecondHeaderPaintsOverWithoutClearing) {
    layout(1000);
    painter.set_bmp(0, 40);
    layout(1000);
    EXPECT_EQ(color_at(map(), 33, 8), kRed);
}

}  // namespace
}  // namespace mirelt
