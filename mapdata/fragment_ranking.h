#pragma once

// The fragmented entries of a map, most fragmented first: by runs, then by clusters
// (more first), then in map order. The list window and `mirelt-report --fragments`
// both show this order.

#include <cstdint>
#include <vector>

#include "mapdata/owner_index.h"

namespace mirelt {

struct FragmentRanking {
    std::vector<OwnerIndex::Fragmented> entries;
    std::uint64_t clusters = 0;  // listed by the fragmented entries, all together
};

FragmentRanking rank_fragmented(const OwnerIndex& owners);

// Whether `a` comes before `b` in the ranking.
bool ranks_before(const OwnerIndex::Fragmented& a, const OwnerIndex::Fragmented& b);

}  // namespace mirelt
