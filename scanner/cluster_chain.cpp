#include "scanner/cluster_chain.h"

#include <algorithm>

namespace mirelt {

ClusterClaims::ClusterClaims(const FatTable& fat)
    : fat_(fat), bits_((std::size_t{fat.max_cluster()} >> 6) + 1, 0) {}

Chain ClusterClaims::follow(std::uint32_t start) {
    Chain chain;
    chain.shared_from = SIZE_MAX;
    bool tracking = false;  // in_chain_ holds this chain's clusters
    std::uint32_t c = start;
    for (;;) {
        if (test_and_set(c)) {
            // Claimed before: by an earlier entry, or by this chain (a loop).
            if (!tracking) {
                in_chain_.clear();
                in_chain_.insert(chain.clusters.begin(), chain.clusters.end());
                tracking = true;
            }
            if (in_chain_.count(c)) {
                chain.end = ChainEnd::loop;
                chain.stop_value = c;
                break;
            }
            if (chain.shared_from == SIZE_MAX) chain.shared_from = chain.clusters.size();
        } else {
            ++claimed_;
        }
        if (tracking) in_chain_.insert(c);
        chain.clusters.push_back(c);

        std::uint32_t next = fat_.entry(c);
        switch (fat_.classify(next)) {
            case FatValue::next:
                c = next;
                continue;
            case FatValue::end:
                chain.end = ChainEnd::end;
                break;
            case FatValue::free:
                chain.end = ChainEnd::free;
                break;
            case FatValue::bad:
                chain.end = ChainEnd::bad;
                break;
            case FatValue::reserved:
                chain.end = ChainEnd::reserved;
                break;
            case FatValue::out_of_range:
                chain.end = ChainEnd::out_of_range;
                break;
        }
        chain.stop_value = next;
        break;
    }
    if (chain.shared_from == SIZE_MAX) chain.shared_from = chain.clusters.size();
    return chain;
}

}  // namespace mirelt
