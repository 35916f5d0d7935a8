#pragma once

// The program-wide state: owned by the application, passed by reference to the
// loader, the painters and the statistics.

#include <array>
#include <cstdint>
#include <string>

#include "mapdata/owner_index.h"

namespace mirelt {

// The category table: a row per path number, a column per count.
inline constexpr int kCatRows = 11;
inline constexpr int kTotalsRow = 7;  // rows 0 to 6 add into row 7, which is then their total
enum CatColumn { kDirs = 0, kFiles = 1, kContiguous = 2, kNonContiguous = 3, kTotal = 4 };
inline constexpr int kCatCols = 5;
inline constexpr int kHistBins = 11;

struct DriveFigures {
    std::string map_drive;  // two characters, "C:"
    std::int32_t sector_len = 0;
    std::int32_t cluster_len = 0;
    std::int32_t free_clusters = 0;
    std::int32_t total_clusters = 0;
    bool operator==(const DriveFigures&) const = default;
};

struct MapStatistics {
    std::array<std::array<std::int32_t, kCatCols>, kCatRows> cat_table{};
    std::array<std::int32_t, kHistBins> fill_hist{};
    double file_len_total = 0;
    float file_count = 0;  // single precision, like the two sums it divides
    float fill_sum = 0;
    float fill_sq_sum = 0;
    bool operator==(const MapStatistics&) const = default;
};

struct MapState {
    std::int32_t prev_cluster = 0;
    bool large_map = false;
    bool operator==(const MapState&) const = default;
};

// All texts are UTF-8.
struct Texts {
    std::string app_dir;    // program directory, no trailing separator
    std::string data_dir;   // where scans and pictures go; empty: app_dir
    std::string cur_drive;  // selected drive, two characters
    std::string map_path;   // the scanner's output, then the loader's input
    std::string cmd_line;   // the scanner's command line, for diagnostics
    std::string work_str;   // the last field read; also the proposed BMP name
};

// The folder for the scan's map, the proposed BMP name and the open dialog's first folder.
inline const std::string& output_dir(const Texts& texts) {
    return texts.data_dir.empty() ? texts.app_dir : texts.data_dir;
}

struct AppState {
    DriveFigures drive;
    MapStatistics stats;
    MapState map;
    Texts texts;
    OwnerIndex owners;  // who listed each cluster, for pointing at the map
};

}  // namespace mirelt
