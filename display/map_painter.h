#pragma once

// The cluster map (Picture1) with its top (Picture3) and left (Picture5) rulers.

#include <cstdint>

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
    AppState& state_;
    WindowControls& controls_;
};

}  // namespace mirelt
