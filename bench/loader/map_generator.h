#pragma once

// Writes large, valid cluster map files for benchmarks and samples: a directory tree
// allocated on a simulated FAT the way DOS fills a drive (next free cluster), with files
// deleted and others copied into the holes they leave, so chains are fragmented.

#include <cstdint>
#include <ostream>
#include <string>

namespace mirelt {

struct MapPlan {
    std::string drive = "D:";
    std::int32_t sector_len = 512;
    std::int32_t cluster_len = 2048;
    std::int32_t total_clusters = 8167;
    int directories = 20;
    int files = 100;
    double used_share = 0.6;  // share of the clusters the files and directories take
    int max_depth = 6;        // path numbers run from 0 (root) to this
    bool japanese_names = true;
    std::uint64_t seed = 1;
};

struct GeneratedMap {
    std::int32_t used_clusters = 0;
    int entries = 0;
};

// CR LF lines; entries whose text holds a comma are quoted.
GeneratedMap generate_map(std::ostream& out, const MapPlan& plan);

// A plan for a drive of `total_clusters` with many entries (about one per 12 clusters).
MapPlan large_map_plan(std::int32_t total_clusters);

}  // namespace mirelt
