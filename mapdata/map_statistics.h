#pragma once

// The counting and fill statistics that a load gathers, and the resets and totals that
// the category table and the clearing of the displays apply to them. Every operation
// uses the checked arithmetic of the map's integer types.

#include <cstdint>
#include <functional>
#include <limits>

#include "mapdata/load_failure.h"
#include "mapdata/state.h"

namespace mirelt {

// What clear_figures() resets: rows 0 to kTotalsRow of cat_table (the rows after it keep their
// counts), every bin, the file count, both sums and the total of file lengths.
void clear_map_statistics(MapStatistics& stats);

// Counts cluster `mp` of the entry with path number `np` whose chain's previous cluster
// is `prev_cluster` (0 for the first cluster of the entry). Inline: a load calls it for
// every cluster of the map.
inline void count_cluster(MapStatistics& stats, std::int16_t np, bool directory,
                          std::int32_t prev_cluster, std::int32_t mp) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const auto increment = [](std::int32_t& count) {
        if (count == kMax) throw LoadError("overflow: 32-bit");
        ++count;
    };
    if (np < 0 || np >= kCatRows) throw LoadError("path number out of range");
    auto& row = stats.cat_table[static_cast<std::size_t>(np)];
    if (prev_cluster != 0) {
        if (prev_cluster == kMax) throw LoadError("overflow: 32-bit");
        increment(prev_cluster + 1 == mp ? row[kContiguous] : row[kNonContiguous]);
    } else {
        increment(directory ? row[kDirs] : row[kFiles]);
    }
    increment(row[kTotal]);
}

// The share of the clusters allocated to a file of `file_size` bytes that it uses
// (single precision); `file_size` is at least 1. The count of whole clusters is 32-bit,
// the allocated bytes 64-bit: a FAT32 file of up to 4 GiB - 1 fits.
float fill_ratio(std::int64_t file_size, std::int32_t cluster_len);

// Histogram bin of a ratio: nearest integer to ratio * 10 - 0.5, ties to even, so a
// ratio at k/10 falls into bin k or k - 1 depending on how k/10 rounds in single precision.
std::int16_t fill_bin(float ratio);

// Adds an entry of `file_size` bytes (at least 1) to the fill statistics.
void add_fill_statistics(MapStatistics& stats, std::int64_t file_size, std::int32_t cluster_len);

// Adds the rows before kTotalsRow into it, which then holds the totals. `before_add`, when
// given, sees each cell (row, column) in that order just before it is added, so a table
// printed cell by cell shows what it had printed when an addition overflows.
void complete_totals_row(MapStatistics& stats,
                         const std::function<void(int row, int col)>& before_add = {});

}  // namespace mirelt
