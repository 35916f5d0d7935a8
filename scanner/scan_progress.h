#pragma once

// How far a scan has come, kept by the scan's thread and read by another that reports it
// (mirelt7 --progress-fd): relaxed atomics, so that keeping it costs the walk nothing it
// would notice.

#include <atomic>
#include <cstdint>

namespace mirelt {

enum class ScanPhase : int {
    tables,  // the boot sector, the FAT (and exFAT's bitmap and up-case table)
    tree,    // the directory tree
    done,    // the map is written
};

struct ProgressSnapshot {
    ScanPhase phase = ScanPhase::tables;
    std::uint64_t entries = 0;   // listed on the map so far
    std::uint64_t clusters = 0;  // held by those entries
    std::int64_t used = -1;      // clusters the drive has in use, -1 while not known

    bool operator==(const ProgressSnapshot&) const = default;
};

class ScanProgress {
  public:
    // Written by the scan's thread only.
    void enter_tree() { phase_.store(ScanPhase::tree, std::memory_order_relaxed); }
    void listed(std::uint64_t clusters) {
        entries_.store(entries_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        clusters_.store(clusters_.load(std::memory_order_relaxed) + clusters,
                        std::memory_order_relaxed);
    }
    void set_used(std::uint64_t used) {
        used_.store(static_cast<std::int64_t>(used), std::memory_order_relaxed);
    }

    // The free count arrives in `parts` pieces counted on other threads; once all are in,
    // the used count is `clusters` less their sum.
    void expect_free_parts(unsigned parts, std::uint64_t clusters) {
        free_parts_left_.store(parts);
        free_of_.store(clusters);
        free_sum_.store(0);
    }
    // Any thread.
    void add_free_part(std::uint64_t free) {
        free_sum_.fetch_add(free);
        if (free_parts_left_.fetch_sub(1) == 1) set_used(free_of_.load() - free_sum_.load());
    }

    ProgressSnapshot snapshot() const {
        return {phase_.load(std::memory_order_relaxed), entries_.load(std::memory_order_relaxed),
                clusters_.load(std::memory_order_relaxed), used_.load(std::memory_order_relaxed)};
    }

  private:
    std::atomic<ScanPhase> phase_{ScanPhase::tables};
    std::atomic<std::uint64_t> entries_{0};
    std::atomic<std::uint64_t> clusters_{0};
    std::atomic<std::int64_t> used_{-1};
    std::atomic<unsigned> free_parts_left_{0};
    std::atomic<std::uint64_t> free_of_{0};
    std::atomic<std::uint64_t> free_sum_{0};
};

}  // namespace mirelt
