#pragma once

// The cluster map (Picture1) with its top (Picture3) and left (Picture5) rulers.

#include <cstdint>
#include <vector>

#include "display/image_surface.h"
#include "display/window_controls.h"
#include "mapdata/load_display.h"
#include "mapdata/state.h"

namespace mirelt {

class MapPainter : public LoadMap {
  public:
    MapPainter(AppState& state, WindowControls& controls);

    void setup_map() override;
    void mark_map_end() override;
    void set_bmp(std::int16_t np, std::int32_t mp) override;

  private:
    // The cells' pixels on an image surface, mapped once per layout and surface mapping
    // rather than four coordinates per cell: the device pixel columns of each column of
    // cells and the device pixel rows of each row whose 16-bit positions cannot
    // overflow, so clusters below `limit` need no checks either.
    struct CellGrid {
        ImageSurface* surface = nullptr;
        unsigned generation = 0;
        bool mapped = false;
        bool large = false;
        int shift = 0;           // log2 of the clusters per row
        std::int32_t limit = 0;  // the first cluster past the mapped rows
        std::vector<ImageSurface::PixelSpan> columns, rows;
    };
    bool grid_ready() {
        if (grid_.surface == nullptr) return false;
        if (!grid_.mapped || grid_.generation != grid_.surface->mapping_generation() ||
            grid_.large != state_.map.large_map) {
            map_grid();
        }
        return true;
    }
    void map_grid();

    AppState& state_;
    WindowControls& controls_;
    CellGrid grid_;
};

}  // namespace mirelt
