#pragma once

// Where each cluster's cell lies on the map, where the end marker starts, and which
// cells a device pixel of the map shows. The painter fills exactly these boxes and the
// pointer, the outline and the lens find cells through the same functions, so what is
// pointed at is what is painted, pixel for pixel. Positions are 64-bit: the whole
// 32-bit range of cluster numbers spans about 34 million units down the large map.

#include <cstdint>
#include <optional>

#include "display/image_surface.h"
#include "mapdata/owner_index.h"

namespace mirelt {

// A box in the map's user units, edges included (as fill_box fills it).
struct UnitBox {
    std::int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    friend bool operator==(const UnitBox&, const UnitBox&) = default;
};

// One of the two layouts: the small map (up to 4096 clusters) has 32 clusters a row on a
// 4 by 5 unit pitch; the large map 512 a row in 8 groups of 64 with a 4-unit gap after
// each, rows 8 units apart with 3 more after every band of 16 rows.
class MapGeometry {
  public:
    static constexpr std::int32_t kSmallMapLimit = 4096;

    explicit MapGeometry(bool large_map) : large_(large_map) {}
    // The layout for a drive of `total` clusters.
    static MapGeometry for_drive(std::int32_t total) { return MapGeometry(total > kSmallMapLimit); }

    bool large() const { return large_; }
    int row_shift() const { return large_ ? 9 : 5; }  // log2 of the clusters a row
    std::int64_t per_row() const { return std::int64_t{1} << row_shift(); }
    double width() const { return large_ ? 1056 : 128; }
    std::int64_t cell_width() const { return large_ ? 2 : 3; }
    static constexpr std::int64_t kCellHeight = 2;

    // Rows and height of the map of a drive of `total` clusters (total / per_row + 1 rows).
    std::int64_t rows(std::int64_t total) const { return total / per_row() + 1; }
    std::int64_t height(std::int64_t total) const;

    // The left edge of the cells of a column, the top edge of the cells of a row.
    std::int64_t cell_x(std::int64_t column) const {
        return large_ ? column * 2 + (column / 64) * 4 + 1 : column * 4;
    }
    std::int64_t cell_y(std::int64_t row) const { return row_top(row) + 2; }
    // Where a row starts: the end marker's top lies 2 units below it, as the cells' do.
    std::int64_t row_top(std::int64_t row) const {
        return large_ ? row * 8 + (row / 16) * 3 : row * 5;
    }

    // The cell of cluster mp, with the painter's truncating division (a negative
    // cluster number lands left of or above the map).
    UnitBox cell(std::int64_t mp) const;
    // The end marker of a drive of `total` clusters: from the first position past the
    // last cluster over the rest of its row, running off the map's right edge.
    UnitBox end_marker(std::int64_t total) const;

    // The cluster whose pitch (its cell and the gap after it) holds a point of the map;
    // nothing left of or above the map, or past the 32-bit range.
    std::optional<std::int32_t> cluster_near(double x, double y) const;

  private:
    bool large_;
};

// The device pixels that cells fill on a surface, mapped as fill_box maps their edges.
ImageSurface::PixelSpan cell_columns(const ImageSurface& s, const MapGeometry& g,
                                     std::int64_t column);
ImageSurface::PixelSpan cell_rows(const ImageSurface& s, const MapGeometry& g, std::int64_t row);

// The rows and columns whose cells cover one device pixel (first to last, inclusive;
// empty where first > last). On a dense map one pixel row holds many rows.
struct CellsAtPixel {
    std::int64_t row0 = 0, row1 = -1, col0 = 0, col1 = -1;
    bool empty() const { return row0 > row1 || col0 > col1; }
};
CellsAtPixel cells_at_device_pixel(const ImageSurface& s, const MapGeometry& g, int device_x,
                                   int device_y);

// The cluster that a device pixel of the painted map shows: of the cells covering it,
// the last one in cluster order whose path colour the pixel has (cells painted later
// win, and a drive lists its clusters mostly in rising order); else, on the end marker's
// teal, the first one past the drive's end; else the first free one, else the first. A
// pixel between cells names the cell whose pitch holds it.
std::optional<std::int32_t> cluster_at_device_pixel(const ImageSurface& s, const MapGeometry& g,
                                                    const OwnerIndex& owners,
                                                    std::int32_t total_clusters, int device_x,
                                                    int device_y);

}  // namespace mirelt
