#pragma once

// The failures of the drive information and the summary that end a load: the arithmetic
// those displays do, without the texts and drawing.

#include "mapdata/state.h"

namespace mirelt {

// Division by zero (no data clusters) and 32-bit overflow of the drive's byte counts.
void check_drive_info(const DriveFigures& drive);

// Division by zero (no used clusters, no sized files), a negative variance from the
// single-precision sums, and 16-bit overflow of the histogram's scale and bars.
void check_summary(const AppState& state);

}  // namespace mirelt
