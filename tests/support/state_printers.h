#pragma once

// How gtest shows the shared figures when a comparison of whole structs fails: every
// field by name, so the one that differs can be read off.

#include <ostream>

#include "mapdata/state.h"

namespace mirelt {

inline void PrintTo(const DriveFigures& d, std::ostream* os) {
    *os << "{map_drive \"" << d.map_drive << "\", sector_len " << d.sector_len << ", cluster_len "
        << d.cluster_len << ", free_clusters " << d.free_clusters << ", total_clusters "
        << d.total_clusters << "}";
}

inline void PrintTo(const MapStatistics& s, std::ostream* os) {
    *os << "{cat_table";
    for (const auto& row : s.cat_table) {
        *os << " [";
        for (std::size_t col = 0; col < row.size(); ++col) *os << (col ? " " : "") << row[col];
        *os << "]";
    }
    *os << ", fill_hist [";
    for (std::size_t bin = 0; bin < s.fill_hist.size(); ++bin)
        *os << (bin ? " " : "") << s.fill_hist[bin];
    *os << "], file_len_total " << s.file_len_total << ", file_count " << s.file_count
        << ", fill_sum " << s.fill_sum << ", fill_sq_sum " << s.fill_sq_sum << "}";
}

inline void PrintTo(const MapState& m, std::ostream* os) {
    *os << "{prev_cluster " << m.prev_cluster << ", large_map " << m.large_map << "}";
}

}  // namespace mirelt
