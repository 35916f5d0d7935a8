#include "scanner/cluster_chain.h"

namespace mirelt {
namespace {

ChainEnd end_of(FatValue value) {
    switch (value) {
        case FatValue::free:
            return ChainEnd::free;
        case FatValue::bad:
            return ChainEnd::bad;
        case FatValue::reserved:
            return ChainEnd::reserved;
        case FatValue::out_of_range:
            return ChainEnd::out_of_range;
        case FatValue::next:
        case FatValue::end:
            break;
    }
    return ChainEnd::end;
}

}  // namespace

ClusterClaims::ClusterClaims(const FatTable& fat)
    : fat_(fat), claimed_bits_((std::size_t{fat.max_cluster()} >> 6) + 1, 0) {}

void ClusterClaims::follow(std::uint32_t start, Chain& chain) {
    chain.clusters.clear();
    const std::size_t first_claim = claimed_;
    std::uint32_t c = start;
    for (;;) {
        if (test_and_set(claimed_bits_, c)) {
            // Claimed already: by this chain (a loop) when it is one of its clusters. The
            // chain is short then or this is rare, as cross-links are.
            bool own = false;
            for (std::uint32_t x : chain.clusters) own |= x == c;
            chain.end = own ? ChainEnd::loop : ChainEnd::shared;
            chain.stop_value = c;
            break;
        }
        chain.clusters.push_back(c);
        std::uint32_t next = fat_.entry(c);
        FatValue value = fat_.classify(next);
        if (value == FatValue::next) {
            c = next;
            continue;
        }
        chain.end = end_of(value);
        chain.stop_value = next;
        break;
    }
    claimed_ = first_claim + chain.clusters.size();
}

}  // namespace mirelt
