/*
 * Converts both ways between cluster numbers, boxes in map units and device pixels, for a small
 * and a large layout. Going forward, a number splits into row and column, which give edges. Going
 * back, a device pixel becomes a range of logical pixels, binary searches over the same edges find
 * the cells on it, and the owners and the pixel's colour then choose one cluster. A pixel in a gap
 * takes the arithmetic route through pitches instead. The colour is read from the image, so the
 * map must be painted before a pixel is looked up.
 */
#include "display/map_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirelt {

namespace {

// The large map's pitch for pointing: a group of 64 cells and its gap, a band of 16 rows.
constexpr double kGroupWidth = 64 * 2 + 4, kRowPitch = 8, kBandHeight = 16 * kRowPitch + 3;
constexpr double kSmallPitchX = 4, kSmallPitchY = 5;

// The last row any 32-bit cluster number falls in, in either layout.
constexpr std::int64_t kLastRow = std::int64_t{std::numeric_limits<std::int32_t>::max()} >> 5;

// Multiplies in 64 bits and tests only the upper limit, so callers pass a row and column of at
// least 0.
std::optional<std::int32_t> checked_cluster(std::int64_t row, std::int64_t per_row,
                                            std::int64_t column) {
    const std::int64_t mp = row * per_row + column;
    if (mp > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(mp);
}

// The first index in [lo, hi] at which `reached` holds (hi + 1 if none); it holds from
// some index on.
template <typename Reached>
std::int64_t first_reached(std::int64_t lo, std::int64_t hi, Reached reached) {
    // The search runs on a half-open range, so hi + 1 becomes a possible answer and means that no
    // index qualified.
    ++hi;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (reached(mid)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

// The logical pixels whose device pixels (as the surface maps them) include device
// pixel `device`: one at a whole ratio, up to two where a device pixel is shared.
struct LogicalRange {
    int first, last;
};
// At a ratio of 1.5, logical pixel 0 fills device pixels 0 and 1, and logical pixel 1 fills 1 and
// 2, so device pixel 1 gives the range 0 to 1. The ratio must be above 0, as it divides.
LogicalRange logical_pixels_of(int device, double dpr, int size) {
    const auto covers = [&](int logical) {
        const int first = static_cast<int>(std::floor(logical * dpr));
        // The 1e-9 keeps a product that rounding left a hair above a whole number from claiming
        // one more device pixel.
        const int end = std::max(static_cast<int>(std::ceil((logical + 1) * dpr - 1e-9)), 1);
        return first <= device && device < end;
    };
    const int guess = static_cast<int>(std::floor(device / dpr));
    LogicalRange r{guess, guess};
    bool found = false;
    for (int logical = guess - 1; logical <= guess + 1; ++logical) {
        if (!covers(logical)) continue;
        if (!found) r.first = logical;
        r.last = logical;
        found = true;
    }
    // Logical pixel -1 passes the test for device pixel 0, because its end is raised to 1; this
    // drops it again.
    r.first = std::max(r.first, 0);
    r.last = std::min(r.last, size - 1);
    return r;
}

// The cells (a range of rows or of columns) whose logical pixels `first_px` to
// `last_px` intersect the pixels: both edges only grow with the index.
template <typename Edges>
std::pair<std::int64_t, std::int64_t> cells_over(LogicalRange px, std::int64_t last, Edges edges) {
    // The first cell whose far edge reaches the pixels, and below, the last whose near edge does
    // not lie past them. In a gap the two cross: if cell 4 ends at pixel 9 and cell 5 starts at
    // 11, pixel 10 gives from 5 and to 4, which reads as empty.
    const std::int64_t from =
        first_reached(0, last, [&](std::int64_t i) { return edges(i).second >= px.first; });
    const std::int64_t to =
        first_reached(0, last, [&](std::int64_t i) { return edges(i).first > px.last; }) - 1;
    return {from, to};
}

}  // namespace

// A large map of 8192 clusters has 17 rows and one full band, so 17 × 8 + 3 = 139 units.
std::int64_t MapGeometry::height(std::int64_t total) const {
    const std::int64_t r = rows(total);
    return large_ ? r * 8 + (r / 16) * 3 : r * 5;
}

// Cluster 600 on the large map is column 88 of row 1, so its box runs from (181, 10) to (183, 12).
UnitBox MapGeometry::cell(std::int64_t mp) const {
    const std::int64_t x = cell_x(mp % per_row()), y = cell_y(mp / per_row());
    return {x, y, x + cell_width(), y + kCellHeight};
}

UnitBox MapGeometry::end_marker(std::int64_t total) const {
    // With 100 clusters on the small map, e is 102, in column 6 of row 3, and the marker starts at
    // (24, 17).
    const std::int64_t e = total + 2, d = e % per_row(), r = e / per_row();
    // The large map's marker starts at d × 2 + d / 16, a little left of where the
    // cell formula would put cluster e: it covers that cell's left edge too.
    const std::int64_t x = large_ ? d * 2 + d / 16 : d * 4, y = row_top(r) + 2;
    return large_ ? UnitBox{x, y, x + 1050, y + 50} : UnitBox{x, y, x + 120, y + 20};
}

std::optional<std::int32_t> MapGeometry::cluster_near(double x, double y) const {
    // Written as a negation so that NaN, which fails every comparison, is turned away too.
    if (!(x >= 0 && y >= 0) || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    // Keeps the row conversions and the 64-bit products below within range.
    if (y > 1e12) return std::nullopt;
    if (large_) {
        const auto band = static_cast<std::int64_t>(y / kBandHeight);
        const double in_band = y - static_cast<double>(band) * kBandHeight;
        // The 3 units after a band would count as a 17th row; they go to row 15 instead. At y =
        // 130, 130 / 8 gives 16, cut to 15.
        const auto row_in_band =
            std::min<std::int64_t>(static_cast<std::int64_t>(in_band / kRowPitch), 15);
        const auto group =
            std::clamp<std::int64_t>(static_cast<std::int64_t>((x - 1) / kGroupWidth), 0, 7);
        // Left of the first cell (x below 1) the offset is negative and becomes 0. The gap after a
        // group goes to its cell 63, and points right of the map to the last column.
        const double in_group = std::max(0.0, x - 1 - static_cast<double>(group) * kGroupWidth);
        const auto cell = std::min<std::int64_t>(static_cast<std::int64_t>(in_group / 2), 63);
        return checked_cluster(band * 16 + row_in_band, per_row(), group * 64 + cell);
    }
    const auto row = static_cast<std::int64_t>(y / kSmallPitchY);
    const auto column =
        std::min<std::int64_t>(static_cast<std::int64_t>(x / kSmallPitchX), per_row() - 1);
    return checked_cluster(row, per_row(), column);
}

ImageSurface::PixelSpan cell_columns(const ImageSurface& s, const MapGeometry& g,
                                     std::int64_t column) {
    const auto x = static_cast<double>(g.cell_x(column));
    return s.device_columns(s.to_px_x(x), s.to_px_x(x + static_cast<double>(g.cell_width())));
}

ImageSurface::PixelSpan cell_rows(const ImageSurface& s, const MapGeometry& g, std::int64_t row) {
    const auto y = static_cast<double>(g.cell_y(row));
    return s.device_rows(s.to_px_y(y), s.to_px_y(y + MapGeometry::kCellHeight));
}

CellsAtPixel cells_at_device_pixel(const ImageSurface& s, const MapGeometry& g, int device_x,
                                   int device_y) {
    const double dpr = s.device_pixel_ratio();
    const LogicalRange px_x = logical_pixels_of(device_x, dpr, s.width_px());
    const LogicalRange px_y = logical_pixels_of(device_y, dpr, s.height_px());
    const auto [col0, col1] = cells_over(px_x, g.per_row() - 1, [&](std::int64_t d) {
        const auto x = static_cast<double>(g.cell_x(d));
        return std::pair{s.to_px_x(x), s.to_px_x(x + static_cast<double>(g.cell_width()))};
    });
    // The search spans every row a 32-bit number can reach, not just the drive's, so pixels below
    // the last cluster still find cells. The shift turns the limit for 32 a row into the one for
    // 512.
    const auto [row0, row1] =
        cells_over(px_y, kLastRow >> (g.row_shift() - 5), [&](std::int64_t r) {
            const auto y = static_cast<double>(g.cell_y(r));
            return std::pair{s.to_px_y(y), s.to_px_y(y + MapGeometry::kCellHeight)};
        });
    return {row0, row1, col0, col1};
}

std::optional<std::int32_t> cluster_at_device_pixel(const ImageSurface& s, const MapGeometry& g,
                                                    const OwnerIndex& owners,
                                                    std::int32_t total_clusters, int device_x,
                                                    int device_y) {
    const CellsAtPixel cells = cells_at_device_pixel(s, g, device_x, device_y);
    if (cells.empty()) {
        const double dpr = s.device_pixel_ratio();
        // The half takes the centre of the device pixel before it is scaled back to map units.
        return g.cluster_near(s.to_user_x((device_x + 0.5) / dpr),
                              s.to_user_y((device_y + 0.5) / dpr));
    }
    // The mask drops alpha, so only the colours are compared.
    const auto rgb = [](Rgb c) { return qRgb(c.r, c.g, c.b) & 0xFFFFFFu; };
    const QRgb shown = s.image().pixel(device_x, device_y) & 0xFFFFFFu;
    const std::int64_t end = std::int64_t{total_clusters} + 2;
    std::optional<std::int32_t> painted, past_end, free, first;
    for (std::int64_t r = cells.row0; r <= cells.row1; ++r) {
        for (std::int64_t d = cells.col0; d <= cells.col1; ++d) {
            const std::int64_t mp = r * g.per_row() + d;
            if (mp > std::numeric_limits<std::int32_t>::max()) break;
            const auto cluster = static_cast<std::int32_t>(mp);
            if (!first) first = cluster;
            if (const auto np = owners.painted_np(cluster)) {
                // Overwritten on each match, so the highest matching number stays. An owned cell
                // of another colour counts as neither free nor past the end, and can be returned
                // only through first.
                if (rgb(path_color(*np)) == shown) painted = cluster;
            } else if (mp >= end) {
                if (!past_end) past_end = cluster;
            } else if (!free) {
                free = cluster;
            }
        }
    }
    if (painted) return painted;
    // A pixel that is not teal still names a cluster past the end if no free one shares it.
    if (past_end && (shown == rgb(kTeal) || !free)) return past_end;
    return free ? free : first;
}

}  // namespace mirelt
