#pragma once

// Which entry owns a cluster: the loader feeds every entry record and every cluster
// number it counts, and the pointer, the outline, the list of fragmented files and
// `mirelt-report --owner` ask. Chains are kept as runs of consecutive clusters, so memory
// grows with the runs and the entries' text, not with the clusters nor the drive's size:
// a contiguous file of a million clusters costs one run.
//
// Growing happens while the map loads, inside the loader's failure path. Questions asked
// during a load may find new runs not yet sorted; they sort them if memory allows and
// otherwise look through them one by one, so a question never throws.

#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/growing_array.h"
#include "mapdata/record_texts.h"

namespace mirelt {

// Clusters first, first + 1, ..., first + count - 1 listed one after another by one entry.
struct ClusterRun {
    std::int32_t first = 0;
    std::uint32_t count = 0;
    std::int32_t last() const { return static_cast<std::int32_t>(first + (count - 1)); }
};

// An entry's chain as its runs, in the order the map lists them; iterating it gives the
// cluster numbers one by one.
class ChainView {
  public:
    ChainView() = default;
    ChainView(const std::uint32_t* run_firsts, const std::uint32_t* listing_begins,
              std::size_t runs, std::uint32_t listing_end)
        : firsts_(run_firsts), begins_(listing_begins), runs_(runs), end_(listing_end) {}

    std::size_t run_count() const { return runs_; }
    ClusterRun run(std::size_t i) const {
        const std::uint32_t next = i + 1 < runs_ ? begins_[i + 1] : end_;
        return {static_cast<std::int32_t>(firsts_[i]), next - begins_[i]};
    }
    std::size_t size() const { return runs_ == 0 ? 0 : end_ - begins_[0]; }
    bool empty() const { return runs_ == 0; }

    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::int32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::int32_t*;
        using reference = std::int32_t;

        iterator() = default;
        iterator(const ChainView* chain, std::size_t run, std::uint32_t offset)
            : chain_(chain), run_(run), offset_(offset) {}
        std::int32_t operator*() const {
            return static_cast<std::int32_t>(chain_->firsts_[run_] + offset_);
        }
        iterator& operator++() {
            if (++offset_ == chain_->run(run_).count) {
                ++run_;
                offset_ = 0;
            }
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const iterator& o) const { return run_ == o.run_ && offset_ == o.offset_; }

      private:
        const ChainView* chain_ = nullptr;
        std::size_t run_ = 0;
        std::uint32_t offset_ = 0;
    };
    iterator begin() const { return {this, 0, 0}; }
    iterator end() const { return {this, runs_, 0}; }

  private:
    const std::uint32_t* firsts_ = nullptr;  // cluster numbers' bits, as unsigned
    const std::uint32_t* begins_ = nullptr;
    std::size_t runs_ = 0;
    std::uint32_t end_ = 0;
};

class OwnerIndex {
  public:
    struct Owner {
        std::size_t entry = 0;         // index of the last entry that listed the cluster
        std::int16_t np = 0;           // its path number
        std::string path;              // its record as the map file gives it
        std::size_t place = 0;         // 1-based place of the cluster in the entry's chain
        std::size_t chain_length = 0;  // clusters the entry lists (so far, during a load)
        bool continues = false;        // follows its predecessor in the chain directly
        std::uint32_t others = 0;      // how many more times the cluster is listed
    };

    // An entry whose chain is in more than one run.
    struct Fragmented {
        std::size_t entry = 0;
        std::size_t runs = 0;
        std::size_t clusters = 0;
        std::int64_t size = 0;  // the size its record gives
        std::int16_t np = 0;
    };

    void clear();

    // An entry record and the size it gives: the clusters that follow belong to it.
    void begin_entry(std::string_view record, std::int16_t np, std::int64_t size = 0);

    // A cluster number of the current entry; before any entry record, of an entry with
    // path number 0 and no text, as the loader counts it.
    void add_cluster(std::int32_t cluster) {
        // Places are 32-bit; past this many listings the index stops growing (the load
        // itself goes on: the index only answers questions about it).
        if (listings_ >= kMaxListings) return;
        if (entry_runs_.empty()) begin_entry({}, 0);
        // The category table's rule: a cluster after cluster 0 starts the chain anew, and
        // nothing follows the top of the range.
        if (run_open_ && prev_ != 0 && prev_ != std::numeric_limits<std::int32_t>::max() &&
            cluster == prev_ + 1) {
            ++listings_;
        } else {
            open_run(cluster);
        }
        prev_ = cluster;
    }

    // Sorts what the load added, so that questions after it find every run at once. The
    // loader calls it at the end of a load, inside its failure path: it may throw
    // std::bad_alloc, and the index then still answers, by looking through the runs.
    void finish_load();

    // The owner is the last listing, whose colour the cell shows (a cross-linked cluster
    // is painted again by each entry that lists it).
    std::optional<Owner> owner_of(std::int32_t cluster) const;
    // The cluster's other listings, first in map order first, at most `limit` of them;
    // their `others` is 0.
    std::vector<Owner> other_listings(std::int32_t cluster, std::size_t limit) const;
    // The path number of the last entry that listed the cluster: the colour its cell shows.
    std::optional<std::int16_t> painted_np(std::int32_t cluster) const;

    // Counts the clears, so what was chosen from one load is not taken for the next's.
    std::uint64_t generation() const { return generation_; }

    std::size_t entry_count() const { return entry_runs_.size(); }
    ChainView chain(std::size_t entry) const;
    std::string record(std::size_t entry) const { return records_.at(entry); }
    const RecordTexts& records() const { return records_; }
    std::int16_t np(std::size_t entry) const { return entry_np_[entry]; }
    // Runs in the entry's chain: 1 for a contiguous one, 0 for an empty one.
    std::size_t fragments(std::size_t entry) const;

    // The entries of more than one run, in map order.
    std::vector<Fragmented> fragmented() const;
    std::size_t listing_count() const { return listings_; }
    std::size_t run_count() const { return run_first_.size(); }

    // Bytes held, for the benchmarks: in all, and by what they hold.
    struct MemoryUse {
        std::size_t runs = 0;     // the runs and the pieces that find them
        std::size_t entries = 0;  // each entry's first run and path number
        std::size_t records = 0;  // the entries' text
        std::size_t other = 0;    // overlaps, fragmented entries' sizes
    };
    MemoryUse memory_use() const;
    std::size_t memory_bytes() const;

  private:
    static constexpr std::uint32_t kMaxListings = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t kOverlapBit = 0x80000000u;
    // New runs a question looks through one by one before it sorts them in.
    static constexpr std::size_t kUnsortedRuns = 16384;

    // The part of the drive covered by more than one run, with who listed it first and last.
    struct Overlap {
        std::int32_t first = 0;
        std::int32_t last = 0;
        std::uint32_t first_run = 0;
        std::uint32_t last_run = 0;
        std::uint32_t listings = 0;
    };
    // A piece of a run where no other run lies, starting after the run's first cluster.
    struct ClippedPiece {
        std::int32_t first = 0;
        std::uint32_t run = 0;
    };
    // Which runs list a cluster: the first and the last in map order, and how many.
    struct Listed {
        std::uint32_t first_run = 0;
        std::uint32_t last_run = 0;
        std::uint32_t listings = 0;
    };

    void open_run(std::int32_t cluster);
    // The owner that a run's listing of the cluster makes.
    Owner listing(std::size_t run, std::int32_t cluster) const;
    ClusterRun run_at(std::size_t run) const;
    std::size_t entry_of_run(std::size_t run) const;
    std::optional<Listed> listed(std::int32_t cluster) const;
    std::optional<Listed> listed_in_sorted(std::int32_t cluster) const;
    std::int32_t piece_first(std::uint32_t piece) const;
    std::size_t closed_runs() const { return run_first_.size() - (run_open_ ? 1 : 0); }
    // Sorts the closed runs added since the last time in and rebuilds the pieces; may
    // throw std::bad_alloc, and the runs not pieced are then looked through instead.
    void sort_new_runs() const;
    // The pieces of the runs in by_first_ into `out`, which may be by_first_ itself: a
    // piece is never written before the runs it comes from were read.
    void build_pieces(GrowingArray<std::uint32_t>& out) const;
    void clear_pieces() const;

    RecordTexts records_;
    GrowingArray<std::uint32_t> entry_runs_;  // each entry's first run
    GrowingArray<std::int16_t> entry_np_;
    GrowingArray<std::uint32_t> run_first_;    // each run's first cluster, as unsigned bits
    GrowingArray<std::uint32_t> run_listing_;  // each run's first listing
    std::uint32_t listings_ = 0;
    bool run_open_ = false;  // the current entry's last cluster may be followed on
    std::int32_t prev_ = 0;
    // The size of each fragmented entry, known once its second run opens.
    struct FragmentedSize {
        std::uint32_t entry;
        std::int64_t size;
    };
    GrowingArray<FragmentedSize> fragmented_sizes_;
    std::int64_t entry_size_ = 0;

    // Caches of what the runs say, ordered by cluster: brought up to date by a question
    // and at the end of a load, hence mutable. Runs from pieced_runs_ on are not in the
    // pieces yet; a question looks through them one by one.
    mutable GrowingArray<std::uint32_t> by_first_;  // runs by first cluster, then map order
    mutable std::size_t pieced_runs_ = 0;
    // The parts of the drive that exactly one run covers, by first cluster: a run's index
    // for a piece that starts where its run does, else kOverlapBit and an index into
    // clipped_. A piece ends where its run does or an overlap begins.
    mutable GrowingArray<std::uint32_t> pieces_;
    mutable GrowingArray<ClippedPiece> clipped_;
    mutable GrowingArray<Overlap> overlaps_;  // by first cluster
    std::uint64_t generation_ = 0;
};

}  // namespace mirelt
