/*
 * Tests the arithmetic behind a map's statistics by calling the functions directly on plain
 * values, with no file, loader or display. One half follows an entry's size: it becomes a ratio of
 * used to allocated bytes, the ratio picks a histogram bin, and both go into running sums. The
 * other half follows cluster numbers, which are classed by comparison with the previous one and
 * tallied in a row per path number, with row 7 completed at the end. A MapStatistics starts at
 * zero and carries the state between calls. Results that do not fit must end in a LoadError.
 */
#include "mapdata/map_statistics.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "mapdata/load_failure.h"
#include "tests/support/state_printers.h"

namespace mirelt {
namespace {

struct BinCase {
    int k;  // ratio k/10, held as the nearest single-precision value
    int bin;
};

class BinBoundaries : public testing::TestWithParam<BinCase> {};

TEST_P(BinBoundaries, RatioAtKTenthsFallsWhereSinglePrecisionPutsIt) {
    EXPECT_EQ(fill_bin(static_cast<float>(GetParam().k / 10.0)), GetParam().bin) << GetParam().k;
}

INSTANTIATE_TEST_SUITE_P(FillBin, BinBoundaries,
                         testing::Values(BinCase{1, 1}, BinCase{2, 2}, BinCase{3, 3}, BinCase{4, 4},
                                         BinCase{5, 4}, BinCase{6, 6}, BinCase{7, 6}, BinCase{8, 8},
                                         BinCase{9, 8}, BinCase{10, 10}));

TEST(FillBin, InsideBins) {
    EXPECT_EQ(fill_bin(0.01f), 0);
    EXPECT_EQ(fill_bin(0.55f), 5);
    EXPECT_EQ(fill_bin(0.99f), 9);
}

struct RatioCase {
    std::int64_t size;
    std::int32_t cluster_len;
    float ratio;
};

class FillRatio : public testing::TestWithParam<RatioCase> {};

// Expected values are worked out in double and narrowed once to float, then compared for exact
// equality, so a change in where fill_ratio rounds can show up here.
TEST_P(FillRatio, ShareOfTheAllocatedClusters) {
    EXPECT_EQ(fill_ratio(GetParam().size, GetParam().cluster_len), GetParam().ratio);
}

// A remainder adds one more cluster: 5000 bytes in 2048-byte clusters are 2 whole ones and a rest,
// so 3 clusters or 6144 bytes are allocated. An exact multiple adds none and gives 1.
INSTANTIATE_TEST_SUITE_P(
    FillStatistics, FillRatio,
    testing::Values(
        RatioCase{2048, 2048, 1.0f}, RatioCase{4096, 2048, 1.0f}, RatioCase{1024, 2048, 0.5f},
        RatioCase{3072, 2048, 0.75f}, RatioCase{1, 4096, static_cast<float>(1.0 / 4096)},
        RatioCase{5000, 2048, static_cast<float>(5000.0 / 6144)},
        RatioCase{32766 * 512 + 1, 512, static_cast<float>((32766.0 * 512 + 1) / (32767.0 * 512))},
        // Around 16 bits of whole clusters: 32,767 and 32,768 whole ones.
        RatioCase{32767 * 512, 512, 1.0f},
        RatioCase{32767 * 512 + 1, 512, static_cast<float>((32767.0 * 512 + 1) / (32768.0 * 512))},
        RatioCase{32768 * 512, 512, 1.0f},
        RatioCase{32768 * 512 + 100, 512,
                  static_cast<float>((32768.0 * 512 + 100) / (32769.0 * 512))},
        // Allocated bytes past 32 bits: 2147 whole megabytes and a bit.
        RatioCase{2147000001, 1000000, static_cast<float>(2147000001.0 / 2148e6)},
        // FAT32 files of 3 GiB and of 4 GiB - 1 in 32 KiB clusters.
        RatioCase{3LL << 30, 32768, 1.0f},
        RatioCase{(4LL << 30) - 1, 32768, static_cast<float>(4294967295.0 / 4294967296.0)},
        // Whole + 1 at the top of 32 bits.
        RatioCase{2147483646LL * 2 + 1, 2, static_cast<float>(4294967293.0 / 4294967294.0)},
        // Sizes on both sides of 2^32, where the division leaves 32 bits.
        RatioCase{4294967295LL, 3, 1.0f},
        RatioCase{4294967294LL, 3, static_cast<float>(4294967294.0 / 4294967295.0)},
        RatioCase{4294967297LL, 3, static_cast<float>(4294967297.0 / 4294967298.0)},
        // A header's negative cluster length divides as signed numbers do.
        RatioCase{5000, -2048, static_cast<float>(5000.0 / 2048)}));

TEST(FillStatistics, DivisionAndThirtyTwoBitFailures) {
    EXPECT_THROW(fill_ratio(100, 0), LoadError);  // sized entry before any header
    // More whole clusters than 32 bits hold, and whole + 1 past 32 bits.
    EXPECT_THROW(fill_ratio(2147483648LL * 512, 512), LoadError);
    // The whole count, 2147483647, still fits, but the one byte left over needs one cluster more,
    // and that sum does not.
    EXPECT_THROW(fill_ratio(2147483647LL * 512 + 1, 512), LoadError);
    EXPECT_NO_THROW(fill_ratio(2147483647LL * 512, 512));  // no remainder: whole + 1 not needed
    EXPECT_THROW(fill_ratio(std::numeric_limits<std::int64_t>::max(), 1), LoadError);
    EXPECT_THROW(fill_ratio(4294967295LL, 1), LoadError);  // below 2^32, above 2^31 - 1 whole
}

TEST(FillStatistics, AddsSumsBinsAndLengths) {
    MapStatistics stats;
    add_fill_statistics(stats, 1024, 2048);
    add_fill_statistics(stats, 2048, 2048);
    add_fill_statistics(stats, 3072, 2048);
    EXPECT_EQ(stats.file_count, 3.0f);
    // The ratios 0.5, 1 and 0.75 and their squares are exact in binary, so the sums can be
    // compared without a tolerance.
    EXPECT_EQ(stats.fill_sum, 0.5f + 1.0f + 0.75f);
    EXPECT_EQ(stats.fill_sq_sum, 0.25f + 1.0f + 0.5625f);
    EXPECT_EQ(stats.file_len_total, 6144.0);
    const std::array<std::int32_t, kHistBins> bins{0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    EXPECT_EQ(stats.fill_hist, bins);
}

TEST(FillStatistics, SizesPastThirtyTwoBitsAddUpExactly) {
    MapStatistics stats;
    add_fill_statistics(stats, 3LL << 30, 32768);
    add_fill_statistics(stats, (4LL << 30) - 1, 32768);
    // 3221225472 + 4294967295. The odd total needs 33 significant bits, more than a
    // single-precision sum could hold.
    EXPECT_EQ(stats.file_len_total, 7516192767.0);
    EXPECT_EQ(stats.file_count, 2.0f);
    // 4 GiB - 1 of 4 GiB allocated is 1 in single precision.
    EXPECT_EQ(stats.fill_hist[10], 2);
    EXPECT_EQ(stats.fill_sum, 2.0f);
}

TEST(FillStatistics, NegativeClusterLengthPutsTheRatioOutsideTheBins) {
    MapStatistics stats;
    // No whole cluster plus one for the rest, times -2, allocates -2 bytes: the ratio is -0.5,
    // below the bins.
    EXPECT_THROW(add_fill_statistics(stats, 1, -2), LoadError);
    // 5 / -2 truncates to -2, and adding one gives -1 cluster of -2 bytes, so 2 bytes: the ratio
    // is 2.5, above the bins.
    EXPECT_THROW(add_fill_statistics(stats, 5, -2), LoadError);
}

TEST(FillStatistics, BinsCountPastSixteenBitsAndFailPastThirtyTwo) {
    MapStatistics stats;
    // The count is set by hand, as reaching these limits by adding files one at a time would take
    // far too long.
    stats.fill_hist[10] = 32767;
    add_fill_statistics(stats, 2048, 2048);
    EXPECT_EQ(stats.fill_hist[10], 32768);
    stats.fill_hist[10] = std::numeric_limits<std::int32_t>::max();
    EXPECT_THROW(add_fill_statistics(stats, 2048, 2048), LoadError);
}

// Counts a chain of one entry starting from a fresh prev_cluster of 0.
MapStatistics count_chain(std::int16_t np, bool directory, const std::vector<std::int32_t>& chain) {
    MapStatistics stats;
    std::int32_t prev = 0;
    for (const std::int32_t mp : chain) {
        count_cluster(stats, np, directory, prev, mp);
        // count_cluster takes the previous cluster as input and does not advance it. Without this
        // step prev would stay 0 and every cluster would count as the start of a new entry.
        prev = mp;
    }
    return stats;
}

struct ChainCase {
    const char* name;
    bool directory;
    std::vector<std::int32_t> chain;
    // Columns in order: directories, files, contiguous clusters, non-contiguous clusters, all
    // clusters. The first four add up to the last.
    std::array<std::int32_t, kCatCols> row;
};

class Chains : public testing::TestWithParam<ChainCase> {};

TEST_P(Chains, CountsOneEntryAndItsFurtherClusters) {
    const auto& c = GetParam();
    EXPECT_EQ(count_chain(3, c.directory, c.chain).cat_table[3], c.row);
}

// A cluster whose predecessor is 0 counts as the entry itself, later ones as contiguous only if
// they equal the predecessor plus one. In 7, 8, 9, 20 the 7 is the file, 8 and 9 are contiguous
// and 20 is not.
INSTANTIATE_TEST_SUITE_P(
    CountCluster, Chains,
    testing::Values(ChainCase{"File7_8_9_20", false, {7, 8, 9, 20}, {0, 1, 2, 1, 4}},
                    ChainCase{"Directory7_8_9_20", true, {7, 8, 9, 20}, {1, 0, 2, 1, 4}},
                    ChainCase{"BackwardsIsNonContiguous", false, {10, 9}, {0, 1, 0, 1, 2}},
                    ChainCase{"RepeatIsNonContiguous", false, {5, 5}, {0, 1, 0, 1, 2}},
                    // An empty cluster field reads as 0 and restarts the chain.
                    ChainCase{"ClusterZeroRestartsTheChain", false, {5, 0, 6}, {0, 2, 0, 1, 3}},
                    ChainCase{"Single", false, {2}, {0, 1, 0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CountCluster, PrevClusterAtTheTopOfTheRangeOverflows) {
    MapStatistics stats;
    // The contiguity check needs the previous cluster plus one, which does not fit in 32 bits
    // here.
    EXPECT_THROW(count_cluster(stats, 0, false, 2147483647, 5), LoadError);
}

TEST(CountCluster, PathNumbersEightAndNineUseHiddenRows) {
    MapStatistics stats;
    count_cluster(stats, 8, false, 0, 2);
    count_cluster(stats, 9, true, 0, 3);
    EXPECT_EQ(stats.cat_table[8][kFiles], 1);
    EXPECT_EQ(stats.cat_table[9][kDirs], 1);
    complete_totals_row(stats);
    // Rows 8 and 9 lie after the totals row and are left out of its sum.
    EXPECT_EQ(stats.cat_table[7][kTotal], 0);
    EXPECT_THROW(count_cluster(stats, 11, false, 0, 2), LoadError);
}

TEST(Statistics, TotalsRowAddsRowsZeroToSixToWhatPathSevenLeft) {
    MapStatistics stats;
    count_cluster(stats, 0, true, 0, 2);
    count_cluster(stats, 6, false, 0, 3);
    count_cluster(stats, 6, false, 3, 4);
    count_cluster(stats, 7, false, 0, 9);
    complete_totals_row(stats);
    // Row 0 gives one directory, row 6 one file and one contiguous cluster, and row 7 already held
    // one file. The sums are added to that file, not written over it.
    const std::array<std::int32_t, kCatCols> totals{1, 2, 1, 0, 4};
    EXPECT_EQ(stats.cat_table[7], totals);
}

TEST(Statistics, ClearResetsWhatInitialResetsAndKeepsHiddenRows) {
    MapStatistics stats;
    // Every field starts non-zero, so one that the clear misses shows up in the comparison.
    for (auto& row : stats.cat_table) row.fill(5);
    stats.fill_hist.fill(3);
    stats.file_len_total = 9;
    stats.file_count = 2;
    stats.fill_sum = 1;
    stats.fill_sq_sum = 1;
    clear_map_statistics(stats);
    MapStatistics expected;  // all zero but the rows after the totals row
    for (std::size_t row = kTotalsRow + 1; row < std::size_t{kCatRows}; ++row)
        expected.cat_table[row].fill(5);
    EXPECT_EQ(stats, expected);
}

}  // namespace
}  // namespace mirelt
