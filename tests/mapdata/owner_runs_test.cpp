// The runs-based owner index against the plainest model of what it answers: every
// listing kept, and each question answered by looking through all of them. Random chains
// over a small range, so runs lie over each other, cross, nest and repeat.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "mapdata/owner_index.h"

namespace mirelt {
namespace {

class ListingModel {
  public:
    void begin_entry(std::int16_t np, std::int64_t size) { entries_.push_back({np, size, {}}); }
    void add_cluster(std::int32_t c) {
        auto& chain = entries_.back().chain;
        chain.push_back(c);
        listings_[c].push_back({entries_.size() - 1, chain.size() - 1});
    }

    static bool continues(std::int32_t prev, std::int32_t c) {
        return prev != 0 && prev != std::numeric_limits<std::int32_t>::max() && prev + 1 == c;
    }
    std::size_t runs(std::size_t entry) const {
        const auto& chain = entries_[entry].chain;
        std::size_t n = 0;
        for (std::size_t i = 0; i < chain.size(); ++i)
            if (i == 0 || !continues(chain[i - 1], chain[i])) ++n;
        return n;
    }

    // A listing as the index should give it.
    OwnerIndex::Owner listing(std::int32_t c, std::pair<std::size_t, std::size_t> at) const {
        const auto [e, i] = at;
        const auto& chain = entries_[e].chain;
        OwnerIndex::Owner owner;
        owner.entry = e;
        owner.np = entries_[e].np;
        owner.path = "r" + std::to_string(e);
        owner.place = i + 1;
        owner.chain_length = chain.size();
        owner.continues = i > 0 && continues(chain[i - 1], c);
        return owner;
    }

    // The owner (the last listing, whose colour shows), or nothing for a free cluster.
    std::optional<OwnerIndex::Owner> owner_of(std::int32_t c, std::int16_t* painted) const {
        const auto it = listings_.find(c);
        if (it == listings_.end()) return std::nullopt;
        OwnerIndex::Owner owner = listing(c, it->second.back());
        owner.others = static_cast<std::uint32_t>(it->second.size() - 1);
        *painted = owner.np;
        return owner;
    }

    // Every listing but the last, in map order.
    std::vector<OwnerIndex::Owner> other_listings(std::int32_t c) const {
        std::vector<OwnerIndex::Owner> out;
        const auto it = listings_.find(c);
        if (it == listings_.end()) return out;
        for (std::size_t k = 0; k + 1 < it->second.size(); ++k)
            out.push_back(listing(c, it->second[k]));
        return out;
    }

    struct Entry {
        std::int16_t np;
        std::int64_t size;
        std::vector<std::int32_t> chain;
    };
    std::vector<Entry> entries_;
    // Every listing of a cluster, in map order: (entry, index in its chain).
    std::map<std::int32_t, std::vector<std::pair<std::size_t, std::size_t>>> listings_;
};

struct Shape {
    const char* name;
    int entries;
    int max_runs;     // runs an entry's chain is made of
    int max_run;      // clusters in one of them
    int range;        // clusters are drawn from 0 to range - 1
    bool backwards;   // some chains count down
    int query_every;  // entries between the questions asked during the load
    std::uint32_t seed;
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

// The listings before the one whose colour shows, first in map order first.
void expect_same_others(const OwnerIndex& index, const ListingModel& model, std::int32_t c) {
    constexpr std::size_t kLimit = 4;
    const auto others = index.other_listings(c, kLimit);
    auto want = model.other_listings(c);
    if (want.size() > kLimit) want.resize(kLimit);
    ASSERT_EQ(others.size(), want.size()) << "cluster " << c;
    for (std::size_t k = 0; k < others.size(); ++k) {
        EXPECT_EQ(others[k].entry, want[k].entry) << "cluster " << c << " listing " << k;
        EXPECT_EQ(others[k].place, want[k].place) << "cluster " << c << " listing " << k;
        EXPECT_EQ(others[k].continues, want[k].continues) << "cluster " << c;
    }
}

void expect_same(const OwnerIndex& index, const ListingModel& model, std::int32_t c) {
    std::int16_t painted = -1;
    const auto want = model.owner_of(c, &painted);
    const auto got = index.owner_of(c);
    ASSERT_EQ(got.has_value(), want.has_value()) << "cluster " << c;
    EXPECT_EQ(index.painted_np(c).has_value(), want.has_value()) << "cluster " << c;
    if (!want) return;
    EXPECT_EQ(got->entry, want->entry) << "cluster " << c;
    EXPECT_EQ(got->np, want->np) << "cluster " << c;
    EXPECT_EQ(got->path, want->path) << "cluster " << c;
    EXPECT_EQ(got->place, want->place) << "cluster " << c;
    EXPECT_EQ(got->chain_length, want->chain_length) << "cluster " << c;
    EXPECT_EQ(got->continues, want->continues) << "cluster " << c;
    EXPECT_EQ(got->others, want->others) << "cluster " << c;
    EXPECT_EQ(*index.painted_np(c), painted) << "cluster " << c;
    expect_same_others(index, model, c);
}

class OwnerRuns : public testing::TestWithParam<Shape> {};

TEST_P(OwnerRuns, AnswerAsEveryListingKeptWouldDuringAndAfterTheLoad) {
    const Shape& shape = GetParam();
    std::mt19937 rng(shape.seed);
    const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    OwnerIndex index;
    ListingModel model;
    for (int e = 0; e < shape.entries; ++e) {
        const auto np = static_cast<std::int16_t>(below(7));
        const std::int64_t size = below(100000);
        index.begin_entry("r" + std::to_string(e), np, size);
        model.begin_entry(np, size);
        const int runs = below(shape.max_runs + 1);  // empty entries too
        for (int r = 0; r < runs; ++r) {
            const int length = 1 + below(shape.max_run);
            const std::int32_t start = below(shape.range);
            const bool down = shape.backwards && below(3) == 0;
            for (int i = 0; i < length; ++i) {
                const std::int32_t c = down ? start - i : start + i;
                index.add_cluster(c);
                model.add_cluster(c);
            }
        }
        if ((e + 1) % shape.query_every == 0) {
            for (int q = 0; q < 40; ++q) expect_same(index, model, below(shape.range + 20) - 10);
        }
        if (testing::Test::HasFailure()) return;
    }
    index.finish_load();
    for (std::int32_t c = -shape.max_run - 2; c < shape.range + shape.max_run + 2; ++c) {
        expect_same(index, model, c);
        if (testing::Test::HasFailure()) return;
    }
    // Fragments: the runs of each chain, and the list of those of more than one.
    std::vector<std::size_t> fragmented;
    for (std::size_t e = 0; e < model.entries_.size(); ++e) {
        EXPECT_EQ(index.fragments(e), model.runs(e)) << "entry " << e;
        if (model.runs(e) > 1) fragmented.push_back(e);
        const auto chain = index.chain(e);
        EXPECT_EQ(std::vector<std::int32_t>(chain.begin(), chain.end()), model.entries_[e].chain)
            << "entry " << e;
    }
    const auto listed = index.fragmented();
    ASSERT_EQ(listed.size(), fragmented.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto& want = model.entries_[fragmented[i]];
        EXPECT_EQ(listed[i].entry, fragmented[i]);
        EXPECT_EQ(listed[i].runs, model.runs(fragmented[i]));
        EXPECT_EQ(listed[i].clusters, want.chain.size());
        EXPECT_EQ(listed[i].size, want.size);
        EXPECT_EQ(listed[i].np, want.np);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OwnerRuns,
    testing::Values(
        Shape{"apart", 60, 3, 4, 100000, false, 7, 1},
        Shape{"crossing", 80, 4, 12, 300, false, 5, 2},
        Shape{"nested_and_long", 30, 2, 200, 400, false, 3, 3},
        Shape{"backwards", 60, 3, 8, 200, true, 4, 4},
        Shape{"one_cluster_runs_crowded", 200, 6, 1, 50, true, 9, 5},
        Shape{"zero_and_below", 60, 3, 6, 8, true, 2, 6},
        // More runs than a question looks through unsorted: questions during the load sort.
        Shape{"many_runs", 6000, 8, 3, 20000, true, 1500, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnerRuns, TheTopOfTheRangeEndsARunAndTheNextLoadForgetsTheLast) {
    OwnerIndex index;
    index.begin_entry("0:\\top", 0, 0);
    for (std::int32_t c : {INT32_MAX - 1, INT32_MAX, INT32_MIN, INT32_MIN + 1})
        index.add_cluster(c);
    index.finish_load();
    EXPECT_EQ(index.fragments(0), 2u);
    EXPECT_TRUE(index.owner_of(INT32_MAX)->continues);
    EXPECT_FALSE(index.owner_of(INT32_MIN)->continues);
    EXPECT_EQ(index.owner_of(INT32_MIN + 1)->place, 4u);
    index.clear();
    EXPECT_EQ(index.entry_count(), 0u);
    EXPECT_FALSE(index.owner_of(INT32_MAX));
    index.begin_entry("0:\\next", 0, 0);
    index.add_cluster(5);
    EXPECT_EQ(index.owner_of(5)->path, "0:\\next");
}

}  // namespace
}  // namespace mirelt
