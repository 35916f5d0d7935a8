/*
 * Gives the painter and the panel the same state and controls, and routes the panel's beep to the
 * services.
 */
#include "shell/window_load_display.h"

namespace mirelt {

WindowLoadDisplay::WindowLoadDisplay(AppState& state, WindowControls& controls,
                                     WindowServices& services)
    : services_(services),
      painter_(state, controls),
      stats_(state, controls, [this] { services_.beep(); }) {}

}  // namespace mirelt
