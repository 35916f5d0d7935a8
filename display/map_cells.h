#pragma once

// Where a cluster's cell lies on the map, and which cluster a point of the map stands
// for, in the map's user units. The painter's cell rule, widened for pointing: each
// cluster owns its whole pitch (the cell and the gap after it), so the pointer always
// names the cell it is nearest to in its column.

#include <cstdint>
#include <optional>

namespace mirelt {

struct CellBox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // edges included, as the painter fills them
};

// The cell that set_bmp paints for cluster `mp`, without the painter's 16-bit checks.
CellBox cell_box(bool large_map, std::int32_t mp);

// The cluster whose pitch holds the point; nothing left of or above the map.
std::optional<std::int32_t> cluster_at(bool large_map, double x, double y);

}  // namespace mirelt
