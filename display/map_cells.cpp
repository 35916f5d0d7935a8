#include "display/map_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirelt {

namespace {

// Small map: 32 cells a row on a 4 by 5 unit pitch, the cell 2 units below its row's top.
constexpr int kSmallPerRow = 32;
constexpr double kSmallPitchX = 4, kSmallPitchY = 5, kSmallCellW = 3;

// Large map: 512 cells a row in 8 groups of 64, each group 64 cells of 2 units and a
// 4-unit gap, starting 1 unit in; rows of 8 units in bands of 16 with 3 units after each.
constexpr int kLargePerRow = 512, kGroupCells = 64, kBandRows = 16;
constexpr double kLargeCellW = 2, kGroupWidth = kGroupCells * 2 + 4, kRowPitch = 8;
constexpr double kBandHeight = kBandRows * kRowPitch + 3;

// Floored division, as cluster numbers may be negative.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::optional<std::int32_t> checked_cluster(std::int64_t row, std::int64_t per_row,
                                            std::int64_t column) {
    const std::int64_t mp = row * per_row + column;
    if (mp > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(mp);
}

}  // namespace

CellBox cell_box(bool large_map, std::int32_t mp) {
    if (large_map) {
        const std::int64_t r = floor_div(mp, kLargePerRow);
        const std::int64_t d = mp - r * kLargePerRow;
        const double x = static_cast<double>(d * 2 + (d / kGroupCells) * 4 + 1);
        const double y = static_cast<double>(r * 8 + floor_div(r, kBandRows) * 3 + 2);
        return {x, y, x + kLargeCellW, y + 2};
    }
    const std::int64_t r = floor_div(mp, kSmallPerRow);
    const std::int64_t d = mp - r * kSmallPerRow;
    const double x = static_cast<double>(d) * kSmallPitchX;
    const double y = static_cast<double>(r) * kSmallPitchY + 2;
    return {x, y, x + kSmallCellW, y + 2};
}

std::optional<std::int32_t> cluster_at(bool large_map, double x, double y) {
    if (!(x >= 0 && y >= 0) || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    if (y > 1e12) return std::nullopt;
    if (large_map) {
        const auto band = static_cast<std::int64_t>(y / kBandHeight);
        const double in_band = y - static_cast<double>(band) * kBandHeight;
        const auto row_in_band =
            std::min<std::int64_t>(static_cast<std::int64_t>(in_band / kRowPitch), kBandRows - 1);
        const auto group =
            std::clamp<std::int64_t>(static_cast<std::int64_t>((x - 1) / kGroupWidth), 0, 7);
        const double in_group = std::max(0.0, x - 1 - static_cast<double>(group) * kGroupWidth);
        const auto cell = std::min<std::int64_t>(static_cast<std::int64_t>(in_group / kLargeCellW),
                                                 kGroupCells - 1);
        return checked_cluster(band * kBandRows + row_in_band, kLargePerRow,
                               group * kGroupCells + cell);
    }
    const auto row = static_cast<std::int64_t>(y / kSmallPitchY);
    const auto column =
        std::min<std::int64_t>(static_cast<std::int64_t>(x / kSmallPitchX), kSmallPerRow - 1);
    return checked_cluster(row, kSmallPerRow, column);
}

}  // namespace mirelt
