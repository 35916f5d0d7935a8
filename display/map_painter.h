#pragma once

// The cluster map (Picture1) with its top (Picture3) and left (Picture5) rulers.

#include <array>
#include <cstdint>
#include <vector>

#include "display/colors.h"
#include "display/image_surface.h"
#include "display/left_ruler.h"
#include "display/window_controls.h"
#include "mapdata/load_display.h"
#include "mapdata/state.h"

namespace mirelt {

// The pixel value of a path number's cells, without a switch per cell.
inline QRgb path_pixel(std::int16_t np) {
    constexpr auto value = [](Rgb c) {
        return 0xFF000000u | (QRgb{c.r} << 16) | (QRgb{c.g} << 8) | QRgb{c.b};
    };
    constexpr int kTabled = 16;
    static constexpr std::array<QRgb, kTabled> kValues = [&] {
        std::array<QRgb, kTabled> values{};
        for (int n = 0; n < kTabled; ++n)
            values[static_cast<std::size_t>(n)] = value(path_color(n));
        return values;
    }();
    return np >= 0 && np < kTabled ? kValues[static_cast<std::size_t>(np)] : value(path_color(np));
}

class MapPainter : public LoadMap {
  public:
    MapPainter(AppState& state, WindowControls& controls);

    void setup_map() override;
    void mark_map_end() override;
    void set_bmp(std::int16_t np, std::int32_t mp) override {
        // Nearly every call: a cell of the mapped grid, painted without a check or a call.
        if (grid_current() && mp >= 0 && mp < grid_.limit) [[likely]] {
            const auto column =
                static_cast<std::size_t>(mp & ((std::int32_t{1} << grid_.shift) - 1));
            const auto row = static_cast<std::size_t>(mp >> grid_.shift);
            grid_.surface->fill_spans(grid_.columns[column], grid_.rows[row], path_pixel(np));
            return;
        }
        set_bmp_checked(np, mp);
    }

    // The texts the last setup_map printed on the left (Picture5) and top (Picture3) rulers.
    const std::vector<RulerText>& left_ruler_texts() const { return left_texts_; }
    const std::vector<RulerText>& top_ruler_texts() const { return top_texts_; }

  private:
    // The cells' pixels on an image surface, mapped once per layout and surface mapping
    // rather than four coordinates per cell: the device pixel columns of each column of
    // cells and the device pixel rows of each row that starts on the surface, so
    // clusters below `limit` need no checks either.
    struct CellGrid {
        ImageSurface* surface = nullptr;
        unsigned generation = 0;
        bool mapped = false;
        bool large = false;
        int shift = 0;           // log2 of the clusters per row
        std::int64_t limit = 0;  // the first cluster past the mapped rows
        std::vector<ImageSurface::PixelSpan> columns, rows;
    };
    bool grid_current() const {
        return grid_.mapped && grid_.generation == grid_.surface->mapping_generation() &&
               grid_.large == state_.map.large_map;
    }
    // The cell of a cluster the grid does not cover yet, or cannot: mapped anew first
    // when the layout or the mapping changed, else filled as a box (clipped).
    void set_bmp_checked(std::int16_t np, std::int32_t mp);
    void map_grid();

    AppState& state_;
    WindowControls& controls_;
    CellGrid grid_;
    std::vector<RulerText> left_texts_, top_texts_;
};

}  // namespace mirelt
