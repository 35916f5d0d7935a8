#pragma once

// The generated maps the loader benchmarks read: from $MIRELT_BENCH_MAPS/map-N.mxt when
// that folder holds them (so a memory measurement sees no generator), otherwise made on
// first use in a temporary folder that is removed at exit.

#include <cstdint>
#include <string>

namespace mirelt {

inline constexpr std::int32_t kBenchClusterCounts[] = {4096, 65000, 520000};

const std::string& bench_map_path(std::int32_t total_clusters);

// Peak resident memory of this process so far, in KiB.
long peak_rss_kib();

}  // namespace mirelt
