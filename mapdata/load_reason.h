#pragma once

// Why a load failed, in Japanese, for the second line of the load's message: the
// failure's own text (LoadError) is English, for mirelt-report's `why` line and scripts.

#include <string>

#include "mapdata/load_failure.h"

namespace mirelt {

// "12 行目: …" when the failure names a line of the map file, else the reason alone.
std::string japanese_load_reason(const LoadError& failure);

}  // namespace mirelt
