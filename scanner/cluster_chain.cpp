#include "scanner/cluster_chain.h"

#include <algorithm>

namespace mirelt {

ClusterClaims::ClusterClaims(const FatTable& fat)
    : fat_(fat),
      claimed_bits_((std::size_t{fat.max_cluster()} >> 6) + 1, 0),
      in_chain_bits_(claimed_bits_.size(), 0) {}

Chain ClusterClaims::follow(std::uint32_t start) {
    Chain chain;
    chain.shared_from = SIZE_MAX;
    std::uint32_t c = start;
    for (;;) {
        if (test_and_set(in_chain_bits_, c)) {
            chain.end = ChainEnd::loop;
            chain.stop_value = c;
            break;
        }
        if (test_and_set(claimed_bits_, c)) {
            if (chain.shared_from == SIZE_MAX) chain.shared_from = chain.clusters.size();
        } else {
            ++claimed_;
        }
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
    for (std::uint32_t x : chain.clusters)
        in_chain_bits_[x >> 6] &= ~(std::uint64_t{1} << (x & 63));
    if (chain.shared_from == SIZE_MAX) chain.shared_from = chain.clusters.size();
    return chain;
}

}  // namespace mirelt
