/*
 * Repeats the arithmetic of the drive information and summary for the sake of its failures, so
 * most results are discarded. Returning normally means that the figures can be shown.
 */
#include "report/summary_checks.h"

#include <algorithm>

#include "mapdata/checked.h"

namespace mirelt {

void check_drive_info(const DriveFigures& d) {
    const i32 used = sub32(d.total_clusters, d.free_clusters);
    (void)fdiv<float>(static_cast<float>(d.free_clusters), static_cast<float>(d.total_clusters));
    (void)mul32(d.free_clusters, d.cluster_len);
    (void)mul32(d.total_clusters, d.cluster_len);
    (void)mul32(used, d.cluster_len);
}

void check_summary(const AppState& state) {
    const MapStatistics& s = state.stats;
    const i32 used = sub32(state.drive.total_clusters, state.drive.free_clusters);
    (void)fdiv<float>(static_cast<float>(s.cat_table[7][3]), static_cast<float>(used));
    const float mean = fdiv(s.fill_sum, s.file_count);
    // The mean of the squares less the square of the mean; rounding can take it below zero when
    // the fills are nearly equal.
    const float variance = fdiv(s.fill_sq_sum, s.file_count) - mean * mean;
    if (variance < 0) throw LoadFailure("square root of a negative variance");
    // The peak counts as at least 10. The highest that passes is 2730, since 2731 * 12 = 32772
    // exceeds 32767.
    const i16 peak = std::max<i16>(*std::max_element(s.fill_hist.begin(), s.fill_hist.end()), 10);
    (void)mul16(peak, 12);
    for (const i16 bin : s.fill_hist) (void)mul16(bin, 10);
}

}  // namespace mirelt
