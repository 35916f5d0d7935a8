#pragma once

// The cluster map (Picture1) with its top (Picture3) and left (Picture5) rulers.

#include <cstdint>

#include "display/window_controls.h"
#include "mapdata/state.h"

namespace mirelt {

class MapPainter {
  public:
    MapPainter(AppState& state, WindowControls& controls);

    void setup_map();
    void mark_map_end();
    void set_bmp(std::int16_t np, std::int32_t mp);

  private:
    AppState& state_;
    WindowControls& controls_;
};

}  // namespace mirelt
