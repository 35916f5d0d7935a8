// Fragments of each entry as the loader counts them into the owner index, and the
// ranking the list window and the report show, on one small map with a case per entry.

#include "mapdata/fragment_ranking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "mapdata/map_loader.h"
#include "tests/support/recording_display.h"

namespace mirelt {
namespace {

struct Case {
    const char* record;
    const char* size;
    std::vector<int> clusters;
    std::size_t runs;  // what the entry's chain counts
};

const std::vector<Case> kCases = {
    {"1:\\contiguous.txt", "6000", {2, 3, 4}, 1},
    {"1:\\two runs.txt", "8000", {10, 11, 20, 21}, 2},
    {"1:\\free gap.txt", "8000", {30, 31, 33, 34}, 2},     // 32 is free
    {"1:\\other's gap.txt", "8000", {40, 41, 43, 44}, 2},  // 42 is the next's
    {"1:\\between.txt", "100", {42}, 1},
    {"1:\\backwards.txt", "6000", {52, 51, 50}, 3},
    {"1:\\cross-linked.txt", "6000", {60, 61, 62}, 1},
    {"1:\\crossing.txt", "6000", {70, 61, 71}, 3},  // 61 counts where this entry lists it
    {"1:\\empty.txt", "0", {}, 0},
    {"2:\\DIR\\", "0", {80, 85}, 2},  // a directory too
    {"1:\\six in two.txt", "12288", {90, 91, 92, 94, 95, 96}, 2},
    {"1:\\one after 0.txt", "4000", {0, 1}, 2},  // a chain starts anew after cluster 0
};

std::string map_text() {
    std::string out = "0/D:\\\r\n512\r\n2048\r\n60\r\n100\r\n";
    for (const Case& c : kCases) {
        out += std::string(c.record) + "\r\n" + c.size + "\r\n";
        for (const int cluster : c.clusters) out += std::to_string(cluster) + "\r\n";
    }
    return out;
}

class Fragments : public testing::Test {
  protected:
    void SetUp() override {
        std::istringstream in(map_text());
        loader.disp_map(in, "map.mxt");
        ASSERT_TRUE(display.messages.empty()) << "the map loads whole";
    }
    AppState state;
    test::RecordingDisplay display{state};
    MapLoader loader{state, display, display, display, std::chrono::hours(1)};
};

TEST_F(Fragments, EachEntryCountsTheRunsOfItsOwnChain) {
    ASSERT_EQ(state.owners.entry_count(), kCases.size());
    for (std::size_t e = 0; e < kCases.size(); ++e) {
        SCOPED_TRACE(kCases[e].record);
        EXPECT_EQ(state.owners.record(e), kCases[e].record);
        EXPECT_EQ(state.owners.fragments(e), kCases[e].runs);
        EXPECT_EQ(state.owners.chain(e).size(), kCases[e].clusters.size());
    }
}

TEST_F(Fragments, RankedByRunsThenClustersThenMapOrder) {
    const FragmentRanking ranking = rank_fragmented(state.owners);
    std::vector<std::string> order;
    for (const auto& f : ranking.entries) {
        order.push_back(state.owners.record(f.entry) + " " + std::to_string(f.runs) + " " +
                        std::to_string(f.clusters) + " " + std::to_string(f.size) + " " +
                        std::to_string(f.np));
    }
    EXPECT_EQ(order, (std::vector<std::string>{
                         "1:\\backwards.txt 3 3 6000 1",  // ties with the next: map order
                         "1:\\crossing.txt 3 3 6000 1",
                         "1:\\six in two.txt 2 6 12288 1",  // more clusters first
                         "1:\\two runs.txt 2 4 8000 1",
                         "1:\\free gap.txt 2 4 8000 1",
                         "1:\\other's gap.txt 2 4 8000 1",
                         "2:\\DIR\\ 2 2 0 2",
                         "1:\\one after 0.txt 2 2 4000 1",
                     }));
    EXPECT_EQ(ranking.clusters, 3u + 3 + 6 + 4 + 4 + 4 + 2 + 2);
}

}  // namespace
}  // namespace mirelt
