#include "display/map_cells.h"

#include <gtest/gtest.h>

namespace mirelt {
namespace {

struct CellCase {
    bool large;
    std::int32_t mp;
    double x1, y1;  // the painter's corner for the cluster
};

// The painter's own cases: its cells are where pointing finds them.
TEST(MapCells, CellsLieWhereThePainterPutsThem) {
    const CellCase cases[] = {
        {false, 2, 8, 2},     {false, 33, 4, 7},         {false, 4095, 124, 637},
        {true, 64, 133, 2},   {true, 512, 1, 10},        {true, 16 * 512, 1, 133},
        {true, 511, 1051, 2}, {true, 520000, 661, 8311},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mp);
        const CellBox b = cell_box(c.large, c.mp);
        EXPECT_EQ(b.x1, c.x1);
        EXPECT_EQ(b.y1, c.y1);
        EXPECT_EQ(b.x2 - b.x1, c.large ? 2 : 3);
        EXPECT_EQ(b.y2 - b.y1, 2);
        // Every point of the cell, and of the gap after it, names the cluster.
        for (double dx : {0.0, 0.5, 1.9, (c.large ? 1.99 : 3.9)})
            for (double dy : {-2.0, 0.0, 1.0, 2.5})
                EXPECT_EQ(cluster_at(c.large, b.x1 + dx, b.y1 + dy), c.mp) << dx << "," << dy;
    }
}

TEST(MapCells, GapsBelongToTheNearestCellOfTheRowOrColumn) {
    // The 4-unit gap after a group of 64 and the 3 units after a band of 16 rows.
    EXPECT_EQ(cluster_at(true, 131, 3), 63);
    EXPECT_EQ(cluster_at(true, 132.9, 3), 63);
    EXPECT_EQ(cluster_at(true, 133, 3), 64);
    EXPECT_EQ(cluster_at(true, 0.5, 3), 0);
    EXPECT_EQ(cluster_at(true, 1055, 3), 511);
    EXPECT_EQ(cluster_at(true, 1, 129.5), 15 * 512);
    EXPECT_EQ(cluster_at(true, 1, 131), 16 * 512);
    EXPECT_EQ(cluster_at(false, 127.9, 0), 31);
    EXPECT_EQ(cluster_at(false, 200, 0), 31);
}

TEST(MapCells, NothingOutsideTheMapOrThe32BitRange) {
    EXPECT_EQ(cluster_at(false, -0.1, 3), std::nullopt);
    EXPECT_EQ(cluster_at(true, 5, -1), std::nullopt);
    EXPECT_EQ(cluster_at(true, 5, 1e15), std::nullopt);
    EXPECT_EQ(cluster_at(false, 5, 3e9), std::nullopt);
    EXPECT_EQ(cluster_at(true, 1, (INT32_MAX / 512) * 8.0 + (INT32_MAX / 512 / 16) * 3.0 + 2),
              INT32_MAX / 512 * 512);
}

}  // namespace
}  // namespace mirelt
