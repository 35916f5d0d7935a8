#include "display/map_geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace mirelt {
namespace {

struct CellCase {
    bool large;
    std::int64_t mp;
    std::int64_t x1, y1;  // the painter's corner for the cluster
};

// Every point of a cell, and of the gap after it, names the cluster by its pitch.
TEST(MapGeometry, CellsAndTheirPitch) {
    const CellCase cases[] = {
        {false, 2, 8, 2},
        {false, 33, 4, 7},
        {false, 4095, 124, 637},
        {true, 64, 133, 2},
        {true, 512, 1, 10},
        {true, 16 * 512, 1, 133},
        {true, 511, 1051, 2},
        {true, 520000, 661, 8311},
        // rows past 16 bits: 268,435,446 is FAT32's last cluster, row 524,288 - 1
        {true, 268435446, 1 + 502 * 2 + 7 * 4, 524287LL * 8 + 32767 * 3 + 2},
        {true, 2147483647, 1051, 4194303LL * 8 + 262143 * 3 + 2},
        {false, 2147483647, 124, 67108863LL * 5 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mp);
        const MapGeometry g(c.large);
        const UnitBox b = g.cell(c.mp);
        EXPECT_EQ(b, (UnitBox{c.x1, c.y1, c.x1 + (c.large ? 2 : 3), c.y1 + 2}));
        for (double dx : {0.0, 0.5, 1.9, (c.large ? 1.99 : 3.9)})
            for (double dy : {-2.0, 0.0, 1.0, 2.5})
                EXPECT_EQ(
                    g.cluster_near(static_cast<double>(b.x1) + dx, static_cast<double>(b.y1) + dy),
                    c.mp)
                    << dx << "," << dy;
    }
}

TEST(MapGeometry, GapsBelongToTheNearestCellOfTheRowOrColumn) {
    const MapGeometry large(true), small(false);
    EXPECT_EQ(large.cluster_near(131, 3), 63);
    EXPECT_EQ(large.cluster_near(132.9, 3), 63);
    EXPECT_EQ(large.cluster_near(133, 3), 64);
    EXPECT_EQ(large.cluster_near(0.5, 3), 0);
    EXPECT_EQ(large.cluster_near(1055, 3), 511);
    EXPECT_EQ(large.cluster_near(1, 129.5), 15 * 512);
    EXPECT_EQ(large.cluster_near(1, 131), 16 * 512);
    EXPECT_EQ(small.cluster_near(127.9, 0), 31);
    EXPECT_EQ(small.cluster_near(200, 0), 31);
    EXPECT_EQ(small.cluster_near(-0.1, 3), std::nullopt);
    EXPECT_EQ(large.cluster_near(5, -1), std::nullopt);
    EXPECT_EQ(large.cluster_near(5, 1e15), std::nullopt);
    EXPECT_EQ(small.cluster_near(5, 3e9), std::nullopt);
}

// Heights and end markers of the drive sizes around the old 16-bit limits and of FAT32's
// largest drive (4,292,608 units high).
struct DriveCase {
    std::int32_t total;
    std::int64_t height;
    UnitBox end_marker;
};

TEST(MapGeometry, HeightsAndEndMarkers) {
    const DriveCase cases[] = {
        {4096, 645, {8, 642, 128, 662}},           // small: e = 4098, row 128, column 2
        {4097, 72, {6, 66, 1056, 116}},            // e = 4099: row 8, column 3
        {523255, 8365, {1041, 8359, 2091, 8409}},  // e = 523,257: row 1021, column 505
        {523256, 8365, {1043, 8359, 2093, 8409}},
        {1046524, 16733, {1051, 16727, 2101, 16777}},
        {2096126, 33517, {0, 33519, 1050, 33569}},  // e starts row 4094
        {268435445, 4292608, {1037, 4292599, 2087, 4292649}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        const MapGeometry g = MapGeometry::for_drive(c.total);
        EXPECT_EQ(g.large(), c.total > 4096);
        EXPECT_EQ(g.height(c.total), c.height);
        EXPECT_EQ(g.end_marker(c.total), c.end_marker);
    }
}

bool covers(ImageSurface::PixelSpan span, int p) {
    return span.count > 0 && span.first <= p && p < span.first + span.count;
}

// Every row and column in the ranges found covers the pixel, and their neighbours
// outside do not.
void expect_cells_at(const ImageSurface& s, const MapGeometry& g, int dx, int dy) {
    const CellsAtPixel c = cells_at_device_pixel(s, g, dx, dy);
    for (std::int64_t r = c.row0; r <= c.row1; ++r)
        ASSERT_TRUE(covers(cell_rows(s, g, r), dy)) << "row " << r << " y " << dy;
    for (std::int64_t d = c.col0; d <= c.col1; ++d)
        ASSERT_TRUE(covers(cell_columns(s, g, d), dx)) << "column " << d << " x " << dx;
    if (c.row0 > 0) {
        EXPECT_FALSE(covers(cell_rows(s, g, c.row0 - 1), dy)) << dy;
    }
    EXPECT_FALSE(covers(cell_rows(s, g, c.row1 + 1), dy)) << dy;
    if (c.col0 > 0) {
        EXPECT_FALSE(covers(cell_columns(s, g, c.col0 - 1), dx)) << dx;
    }
    if (c.col1 + 1 < g.per_row()) {
        EXPECT_FALSE(covers(cell_columns(s, g, c.col1 + 1), dx)) << dx;
    }
}

// On a dense map a device pixel row holds many rows of cells: the cells found at each
// pixel are exactly those whose device pixels (as the painter maps them) include it.
TEST(MapGeometry, CellsAtAPixelAreThoseThatFillIt) {
    for (const double dpr : {1.0, 1.5, 2.0}) {
        for (const std::int32_t total : {100, 70000, 2096126, 268435445}) {
            SCOPED_TRACE(std::to_string(total) + " at " + std::to_string(dpr));
            const MapGeometry g = MapGeometry::for_drive(total);
            ImageSurface s(613, 409, kBlack);
            s.set_device_pixel_ratio(dpr);
            s.set_scale(0, 0, g.width(), static_cast<double>(g.height(total)));
            const int h = s.image().height(), w = s.image().width();
            for (const int dy : {0, 1, h / 3, h / 2 + 1, h - 1})
                for (const int dx : {0, 1, 2, 3, w / 2, w - 1}) expect_cells_at(s, g, dx, dy);
        }
    }
}

}  // namespace
}  // namespace mirelt
