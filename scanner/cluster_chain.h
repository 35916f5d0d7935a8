#pragma once

// Follows cluster chains through the FAT, claiming each cluster for its entry, so that
// loops and clusters shared between entries are found without ever looping forever.

#include <cstdint>
#include <vector>

#include "scanner/fat_table.h"

namespace mirelt {

enum class ChainEnd { end, free, bad, reserved, out_of_range, loop, shared };

struct Chain {
    std::vector<std::uint32_t> clusters;
    ChainEnd end = ChainEnd::end;
    // The FAT value it stopped at; for a loop or a shared cluster, that cluster.
    std::uint32_t stop_value = 0;
};

class ClusterClaims {
  public:
    explicit ClusterClaims(const FatTable& fat);

    // The chain from start (a cluster from 2 to max_cluster) into `chain`, whose buffer is
    // reused. A cluster that an earlier chain claimed ends the chain before it (as fsck.fat
    // treats cross-links), so each cluster is listed once however many entries share it;
    // a cluster seen twice in this chain ends it too.
    void follow(std::uint32_t start, Chain& chain);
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
    std::vector<std::uint64_t> claimed_bits_;  // by any chain so far, this one included
    std::uint64_t claimed_ = 0;
};

}  // namespace mirelt
