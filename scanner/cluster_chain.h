#pragma once

// Follows cluster chains through the FAT, claiming each cluster for its entry, so that
// loops and clusters shared between entries are found without ever looping forever.

#include <cstdint>
#include <vector>

#include "scanner/fat_table.h"

namespace mirelt {

enum class ChainEnd { end, free, bad, reserved, out_of_range, loop };

struct Chain {
    std::vector<std::uint32_t> clusters;
    ChainEnd end = ChainEnd::end;
    std::uint32_t stop_value = 0;  // the FAT value (or, for a loop, the cluster) it stopped at
    // Index of the first cluster an earlier chain had claimed; clusters.size() when none.
    std::size_t shared_from = 0;
};

class ClusterClaims {
  public:
    explicit ClusterClaims(const FatTable& fat);

    // The chain from start (a cluster from 2 to max_cluster). Clusters already claimed
    // by earlier chains are still listed; a cluster seen twice in this chain ends it.
    Chain follow(std::uint32_t start);
    std::uint64_t claimed() const { return claimed_; }

  private:
    static bool test_and_set(std::vector<std::uint64_t>& bits, std::uint32_t c) {
        std::uint64_t& word = bits[c >> 6];
        std::uint64_t bit = std::uint64_t{1} << (c & 63);
        bool was = word & bit;
        word |= bit;
        return was;
    }

    const FatTable& fat_;
    std::vector<std::uint64_t> claimed_bits_;   // by any chain so far
    std::vector<std::uint64_t> in_chain_bits_;  // by the chain being followed
    std::uint64_t claimed_ = 0;
};

}  // namespace mirelt
