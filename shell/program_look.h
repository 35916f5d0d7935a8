#pragma once

// The look every window of the program shares, set once on the application before the
// first window: the Fusion style (3-D boxes and frames whose caption colours follow the
// palette) and the Japanese user-interface font at 9 points.

namespace mirelt {

void apply_program_look();

}  // namespace mirelt
