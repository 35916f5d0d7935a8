/*
 * Checks the index that tells which map entry owns a cluster, that is, whose colour it shows.
 * OwnerLookup and EachLoadStartsAfresh go through MapLoader, which parses map text and fills
 * state.owners; the other tests feed an OwnerIndex by hand. There begin_entry opens an entry and
 * each add_cluster after it extends that entry's chain. Where several entries list a cluster, the
 * last one owns it.
 */
#include "mapdata/owner_index.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "mapdata/map_loader.h"
#include "tests/support/recording_display.h"

namespace mirelt {
namespace {

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

// A small map (100 clusters) and a large one (70,000): the same entries, so the index
// answers alike whatever layout the painter chose.
std::string map_text(std::int32_t total) {
    // Five header lines come first, then for each entry a line with its quoted text and a number,
    // and a line of clusters. The quotes let a path hold a comma, and the digit before the colon
    // is expected back as np. Cluster 41 stands in two chains to give it both an owner and an
    // earlier listing.
    return crlf({"0/D:\\", "512", "2048", "60", std::to_string(total), "\"0:\\DOCS\\\",0", "2",
                 "\"1:\\DOCS\\a, b.txt\",5000", "10,11,12", "\"1:\\DOCS\\frag.txt\",9000",
                 "20,21,40,41,42", "\"2:\\DOCS\\cross.txt\",4000", "41,50"});
}

// place counts from 1 within the chain, and others counts the listings besides the owner's. When
// listed is false the remaining fields are not compared.
struct Case {
    const char* name;
    std::int32_t cluster;
    bool listed;
    std::int16_t np;
    const char* path;
    std::size_t place;
    std::size_t length;
    bool continues;
    std::uint32_t others;
};

class OwnerLookup : public testing::TestWithParam<std::int32_t> {
  protected:
    void load(std::int32_t total) {
        std::istringstream in(map_text(total));
        loader.disp_map(in, "map.mxt");
    }
    // Members are constructed in declaration order, and the display and loader are both built from
    // state, so it must come first.
    AppState state;
    test::RecordingDisplay display{state};
    MapLoader loader{state, display, display, display, std::chrono::hours(1)};
};

TEST_P(OwnerLookup, FindsTheEntryWhoseColourEachClusterShows) {
    load(GetParam());
    // Cluster numbers start at 2, so a map of 100 ends at 101 and GetParam() + 2 is the first
    // number beyond it. In frag.txt 40 comes after 21, hence place 3 with continues false.
    const Case cases[] = {
        {"directory", 2, true, 0, "0:\\DOCS\\", 1, 1, false, 0},
        {"first of a chain", 10, true, 1, "1:\\DOCS\\a, b.txt", 1, 3, false, 0},
        {"middle of a chain", 11, true, 1, "1:\\DOCS\\a, b.txt", 2, 3, true, 0},
        {"last of a chain", 12, true, 1, "1:\\DOCS\\a, b.txt", 3, 3, true, 0},
        {"after a gap", 40, true, 1, "1:\\DOCS\\frag.txt", 3, 5, false, 0},
        // Painted by cross.txt after frag.txt: the later entry owns it.
        {"listed by two entries", 41, true, 2, "2:\\DOCS\\cross.txt", 1, 2, false, 1},
        {"second entry's own", 50, true, 2, "2:\\DOCS\\cross.txt", 2, 2, false, 0},
        {"free", 3, false, 0, "", 0, 0, false, 0},
        {"one past the end", GetParam() + 2, false, 0, "", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owner = state.owners.owner_of(c.cluster);
        ASSERT_EQ(owner.has_value(), c.listed);
        if (!owner) continue;
        EXPECT_EQ(owner->np, c.np);
        EXPECT_EQ(owner->path, c.path);
        EXPECT_EQ(owner->place, c.place);
        EXPECT_EQ(owner->chain_length, c.length);
        EXPECT_EQ(owner->continues, c.continues);
        EXPECT_EQ(owner->others, c.others);
    }
    // The owner's own listing is left out. In frag.txt the chain goes 20, 21, 40, 41, so 41 is
    // fourth and follows directly on 40.
    const auto earlier = state.owners.other_listings(41, 5);
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_EQ(earlier[0].path, "1:\\DOCS\\frag.txt");
    EXPECT_EQ(earlier[0].place, 4u);
    EXPECT_TRUE(earlier[0].continues);
    EXPECT_TRUE(state.owners.other_listings(40, 5).empty());
    const auto frag = state.owners.owner_of(20);
    ASSERT_TRUE(frag);
    const auto chain = state.owners.chain(frag->entry);
    EXPECT_EQ(std::vector<std::int32_t>(chain.begin(), chain.end()),
              (std::vector<std::int32_t>{20, 21, 40, 41, 42}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, OwnerLookup, testing::Values(100, 70000),
                         [](const auto& info) { return info.param == 100 ? "small" : "large"; });

TEST(OwnerIndex, ClustersBeforeAnyEntryBelongToATextlessEntryOfPathZero) {
    OwnerIndex index;
    index.add_cluster(7);
    index.begin_entry("3:\\x.txt", 3);
    index.add_cluster(8);
    const auto first = index.owner_of(7);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->np, 0);
    EXPECT_EQ(first->path, "");
    EXPECT_EQ(index.owner_of(8)->np, 3);
    EXPECT_FALSE(index.owner_of(8)->continues);  // the first cluster of its own entry
}

TEST(OwnerIndex, EmptyEntriesBetweenChainsOwnNothing) {
    OwnerIndex index;
    index.begin_entry("0:\\a.txt", 0);
    index.add_cluster(5);
    index.begin_entry("0:\\empty.txt", 0);
    index.begin_entry("0:\\", 0);
    index.begin_entry("0:\\b.txt", 0);
    index.add_cluster(6);
    EXPECT_EQ(index.owner_of(5)->path, "0:\\a.txt");
    EXPECT_EQ(index.owner_of(6)->path, "0:\\b.txt");
    EXPECT_EQ(index.owner_of(6)->place, 1u);
    // Entries are numbered from 0 in the order of begin_entry, so 1 and 2 are the two without
    // clusters.
    EXPECT_TRUE(index.chain(1).empty());
    EXPECT_TRUE(index.chain(2).empty());
}

TEST(OwnerIndex, ClusterZeroAndTheTopOfTheRangeStartAChainAnew) {
    OwnerIndex index;
    index.begin_entry("0:\\odd.txt", 0);
    // Places run from 1 to 6 in this order, so -1 is fifth. Cluster 0 is both first and last,
    // which makes one listing besides its owner's.
    for (std::int32_t c : {0, 1, INT32_MAX, INT32_MIN, -1, 0}) index.add_cluster(c);
    EXPECT_FALSE(index.owner_of(1)->continues);          // after cluster 0
    EXPECT_FALSE(index.owner_of(INT32_MIN)->continues);  // no wrap past the top
    EXPECT_EQ(index.owner_of(0)->others, 1u);            // listed twice by one entry
    EXPECT_EQ(index.owner_of(-1)->place, 5u);
}

TEST(OwnerIndex, MemoryFollowsTheRunsNotTheClustersNorTheirNumbers) {
    // A contiguous chain of a million clusters costs what one of two costs; two clusters
    // at the ends of the 32-bit range cost what two apart from each other nearby cost.
    OwnerIndex million, two, spread, near;
    // All four hold the same path text, so a difference in memory can come only from their
    // clusters.
    for (OwnerIndex* index : {&million, &two, &spread, &near}) index->begin_entry("0:\\a", 0);
    for (std::int32_t c = 2; c < 1000002; ++c) million.add_cluster(c);
    two.add_cluster(2);
    two.add_cluster(3);
    spread.add_cluster(2);
    spread.add_cluster(INT32_MAX);
    near.add_cluster(2);
    near.add_cluster(4);
    for (OwnerIndex* index : {&million, &two, &spread, &near}) index->finish_load();
    ASSERT_EQ(million.owner_of(1000001)->place, 1000000u);
    ASSERT_TRUE(spread.owner_of(INT32_MAX));
    EXPECT_EQ(million.run_count(), 1u);
    EXPECT_EQ(million.memory_bytes(), two.memory_bytes());
    EXPECT_EQ(spread.memory_bytes(), near.memory_bytes());
    EXPECT_LT(million.memory_bytes(), 4u * 1024);
}

TEST(OwnerIndex, AHundredThousandRunsCostAFewBytesEach) {
    OwnerIndex index;
    index.begin_entry("0:\\frag.bin", 0);
    // A step of 2 leaves no neighbours, so each cluster is a run of its own and cluster c stands
    // at place c / 2: 100002 gives 50001.
    for (std::int32_t c = 2; c < 200002; c += 2) index.add_cluster(c);
    index.finish_load();
    ASSERT_EQ(index.run_count(), 100000u);
    ASSERT_EQ(index.owner_of(100002)->place, 50001u);
    // Three 32-bit words a run, and room to grow: far below the 8 bytes a cluster once cost twice.
    EXPECT_LT(index.memory_bytes(), 100000u * 20);
}

TEST(OwnerIndex, AHundredThousandClustersAllFoundAfterTheTableGrows) {
    OwnerIndex index;
    index.begin_entry("0:\\big.bin", 0);
    // Clusters 2 to 100001 form one run with c at place c - 1. The lookups come without
    // finish_load, so they must also work in mid-load.
    for (std::int32_t c = 2; c < 100002; ++c) index.add_cluster(c);
    for (std::int32_t c : {2, 1025, 65537, 100001}) {
        const auto owner = index.owner_of(c);
        ASSERT_TRUE(owner) << c;
        EXPECT_EQ(owner->place, static_cast<std::size_t>(c - 1));
        EXPECT_EQ(owner->chain_length, 100000u);
    }
    EXPECT_FALSE(index.owner_of(100002));
}

TEST(OwnerIndex, EachLoadStartsAfresh) {
    AppState state;
    test::RecordingDisplay display{state};
    MapLoader loader{state, display, display, display, std::chrono::hours(1)};
    std::istringstream first(map_text(100));
    loader.disp_map(first, "a.mxt");
    // Without this, the later check that 10 has no owner would prove nothing.
    ASSERT_TRUE(state.owners.owner_of(10));
    // This entry's line has no number after a comma, so the 10 on the next line is taken as that
    // number and only 30 is a cluster.
    std::istringstream second(
        crlf({"0/D:\\", "512", "2048", "60", "100", "0:\\z.txt", "10", "30"}));
    loader.disp_map(second, "b.mxt");
    EXPECT_FALSE(state.owners.owner_of(10));
    EXPECT_EQ(state.owners.owner_of(30)->path, "0:\\z.txt");
}

}  // namespace
}  // namespace mirelt
