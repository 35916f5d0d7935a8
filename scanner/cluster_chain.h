#pragma once

// Follows cluster chains through the FAT, claiming each cluster for its entry, so that
// loops and clusters shared between entries are found without ever looping forever.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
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

// How a chain ends at a FAT value that does not lead on.
ChainEnd chain_end_of(FatValue value);

// Table: a FAT with entry(), classify() and max_cluster(), as FatTable has.
template <class Table>
class BasicClusterClaims {
  public:
    explicit BasicClusterClaims(const Table& fat)
        : fat_(fat),
          claimed_bits_(static_cast<std::uint64_t*>(
              std::calloc((std::size_t{fat.max_cluster()} >> 6) + 1, sizeof(std::uint64_t)))) {
        if (!claimed_bits_) throw std::bad_alloc();
    }

    // The chain from start (a cluster from 2 to max_cluster) into `chain`, whose buffer is
    // reused. A cluster that an earlier chain claimed ends the chain before it (as fsck.fat
    // treats cross-links), so each cluster is listed once however many entries share it;
    // a cluster seen twice in this chain ends it too.
    void follow(std::uint32_t start, Chain& chain) {
        chain.clusters.clear();
        const std::size_t first_claim = claimed_;
        std::uint32_t c = start;
        for (;;) {
            if (test_and_set(c)) {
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
            chain.end = chain_end_of(value);
            chain.stop_value = next;
            break;
        }
        claimed_ = first_claim + chain.clusters.size();
    }

    // The run of `count` clusters from start (all within 2 to max_cluster) into `chain`:
    // clusters that need no FAT. It ends, shared, before a cluster claimed already.
    void claim_run(std::uint32_t start, std::uint32_t count, Chain& chain) {
        chain.clusters.clear();
        chain.end = ChainEnd::end;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (test_and_set(start + i)) {
                chain.end = ChainEnd::shared;
                chain.stop_value = start + i;
                break;
            }
            chain.clusters.push_back(start + i);
        }
        claimed_ += chain.clusters.size();
    }

    std::uint64_t claimed() const { return claimed_; }

  private:
    bool test_and_set(std::uint32_t c) {
        std::uint64_t& word = claimed_bits_[c >> 6];
        std::uint64_t bit = std::uint64_t{1} << (c & 63);
        bool was = word & bit;
        word |= bit;
        return was;
    }

    struct Free {
        void operator()(std::uint64_t* p) const { std::free(p); }
    };

    const Table& fat_;
    // By any chain so far, this one included. Zeroed by calloc, whose fresh pages come
    // zero from the system: a huge FAT's bits cost memory only where chains run.
    std::unique_ptr<std::uint64_t[], Free> claimed_bits_;
    std::uint64_t claimed_ = 0;
};

using ClusterClaims = BasicClusterClaims<FatTable>;

}  // namespace mirelt
