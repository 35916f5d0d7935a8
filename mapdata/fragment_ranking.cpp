/*
 * Takes the index's fragmented entries, sums their clusters and sorts them with the exported
 * comparison.
 */
#include "mapdata/fragment_ranking.h"

#include <algorithm>

namespace mirelt {

bool ranks_before(const OwnerIndex::Fragmented& a, const OwnerIndex::Fragmented& b) {
    if (a.runs != b.runs) return a.runs > b.runs;
    if (a.clusters != b.clusters) return a.clusters > b.clusters;
    // std::sort is not stable, so this last tie-break is what keeps otherwise equal entries in map
    // order.
    return a.entry < b.entry;
}

FragmentRanking rank_fragmented(const OwnerIndex& owners) {
    FragmentRanking ranking;
    ranking.entries = owners.fragmented();
    for (const auto& f : ranking.entries) ranking.clusters += f.clusters;
    std::sort(ranking.entries.begin(), ranking.entries.end(), ranks_before);
    return ranking;
}

}  // namespace mirelt
