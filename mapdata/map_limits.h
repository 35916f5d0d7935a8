#pragma once

// How large a drive the viewer's cluster map lays out. The map geometry is 16-bit: the
// large map's left ruler steps a 16-bit value by 64 up to total_clusters / 16, which
// passes 32767 from 523,256 clusters on, so such a map ends in the load error. The
// scanner warns about a drive past this when it writes the map.

#include <cstdint>

namespace mirelt {

inline constexpr std::int32_t kLargestMapClusters = 523255;

}  // namespace mirelt
