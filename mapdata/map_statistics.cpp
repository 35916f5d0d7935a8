/*
 * Gathers fill and category figures in the caller's MapStatistics. A clear zeroes them,
 * add_fill_statistics turns a file's size into a ratio that goes into the sums and one histogram
 * bin, and a last pass adds the category rows into the totals row. Everything accumulates, so the
 * clear has to come before a new load.
 */
#include "mapdata/map_statistics.h"

#include <limits>

#include "mapdata/checked.h"

namespace mirelt {

void clear_map_statistics(MapStatistics& stats) {
    // The bound takes in the totals row too, because complete_totals_row adds onto whatever that
    // row holds.
    for (int row = 0; row <= kTotalsRow; ++row)
        stats.cat_table[static_cast<std::size_t>(row)].fill(0);
    stats.fill_hist.fill(0);
    stats.file_len_total = 0;
    stats.file_count = 0;
    stats.fill_sum = 0;
    stats.fill_sq_sum = 0;
}

float fill_ratio(std::int64_t file_size, std::int32_t cluster_len) {
    // Every real file is below 4 GiB and every real cluster length positive: those are
    // divided in 32 bits, several times faster than in 64, to the same quotient.
    i64 quotient, remainder;
    if (file_size >= 0 && file_size <= std::numeric_limits<std::uint32_t>::max() &&
        cluster_len > 0) {
        const auto size = static_cast<std::uint32_t>(file_size);
        const auto len = static_cast<std::uint32_t>(cluster_len);
        quotient = size / len;
        remainder = size % len;
    } else {
        quotient = idiv64(file_size, cluster_len);
        remainder = mod64(file_size, cluster_len);
    }
    const i32 whole = to_i32(quotient);
    if (remainder == 0) return 1.0f;
    // A partly filled last cluster counts as a whole one: 5000 bytes in clusters of 4096 give
    // quotient 1 and remainder 904, so 8192 bytes are allocated and the ratio is about 0.61.
    const i64 allocated = mul_wide(add32(whole, 1), cluster_len);
    return static_cast<float>(
        fdiv<double>(static_cast<double>(file_size), static_cast<double>(allocated)));
}

std::int16_t fill_bin(float ratio) {
    // A ratio of 0.61 gives 5.6 and so bin 6; 0.5 gives the tie 4.5, which goes to bin 4.
    return round16(static_cast<double>(ratio) * 10.0 - 0.5);
}

void add_fill_statistics(MapStatistics& stats, std::int64_t file_size, std::int32_t cluster_len) {
    const float ratio = fill_ratio(file_size, cluster_len);
    stats.fill_sum += ratio;
    stats.fill_sq_sum += ratio * ratio;
    stats.file_count += 1;
    const i16 bin = fill_bin(ratio);
    if (bin < 0 || bin >= kHistBins) throw LoadError("histogram bin out of range");
    auto& count = stats.fill_hist[static_cast<std::size_t>(bin)];
    count = add32(count, 1);
    stats.file_len_total += static_cast<double>(file_size);
}

void complete_totals_row(MapStatistics& stats,
                         const std::function<void(int row, int col)>& before_add) {
    // Nothing is zeroed here: a second call without a clear would add the same rows again.
    auto& totals = stats.cat_table[kTotalsRow];
    for (int row = 0; row < kTotalsRow; ++row) {
        for (int col = 0; col < kCatCols; ++col) {
            if (before_add) before_add(row, col);
            totals[static_cast<std::size_t>(col)] = add32(
                totals[static_cast<std::size_t>(col)],
                stats.cat_table[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]);
        }
    }
}

}  // namespace mirelt
