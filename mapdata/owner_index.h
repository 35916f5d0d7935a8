#pragma once

// Which entry owns a cluster: the loader feeds every entry record and every cluster
// number it counts, and the pointer, the outline and `mirelt-report --owner` ask.
// Memory grows with the clusters listed and the entries' text, not with the drive's
// size: a mostly free drive costs next to nothing.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirelt {

class OwnerIndex {
  public:
    struct Owner {
        std::size_t entry = 0;         // index of the first entry that listed the cluster
        std::int16_t np = 0;           // its path number
        std::string_view path;         // its record as the map file gives it
        std::size_t place = 0;         // 1-based place of the cluster in the entry's chain
        std::size_t chain_length = 0;  // clusters the entry lists (so far, during a load)
        bool continues = false;        // follows its predecessor in the chain directly
        std::uint32_t others = 0;      // how many more times the cluster is listed
    };

    void clear();

    // An entry record: the clusters that follow belong to it.
    void begin_entry(std::string_view record, std::int16_t np);

    // A cluster number of the current entry; before any entry record, of an entry with
    // path number 0 and no text, as the loader counts it.
    void add_cluster(std::int32_t cluster) {
        // Places are 32-bit; past this many listings the index stops growing (the load
        // itself goes on: the index only answers questions about it).
        if (listings_.size() >= kMaxListings) return;
        if (entries_.empty()) begin_entry({}, 0);
        listings_.push_back(cluster);
    }

    std::optional<Owner> owner_of(std::int32_t cluster) const;
    // The path number of the last entry that listed the cluster: the colour its cell shows.
    std::optional<std::int16_t> painted_np(std::int32_t cluster) const;

    // Counts the clears, so what was chosen from one load is not taken for the next's.
    std::uint64_t generation() const { return generation_; }

    std::size_t entry_count() const { return entries_.size(); }
    std::span<const std::int32_t> chain(std::size_t entry) const;

    // Bytes held, for the benchmarks.
    std::size_t memory_bytes() const;

  private:
    static constexpr std::size_t kMaxListings = std::numeric_limits<std::uint32_t>::max();

    struct Entry {
        std::size_t text_begin = 0;
        std::size_t text_size = 0;
        std::size_t chain_begin = 0;
        std::int16_t np = 0;
    };
    std::size_t entry_of_listing(std::size_t listing) const;
    // The places in `by_cluster_` of the cluster's listings, first to last.
    std::pair<std::size_t, std::size_t> listings_of(std::int32_t cluster) const;
    // Brings `by_cluster_` up to date with the listings added since the last question.
    void sort_new_listings() const;

    std::string text_;
    std::vector<Entry> entries_;
    std::vector<std::int32_t> listings_;  // every entry's clusters, entry after entry
    // Places in `listings_` ordered by cluster, then by place: built when first asked,
    // so a load only appends. Mutable: it is a cache of what `listings_` says.
    mutable std::vector<std::uint32_t> by_cluster_;
    std::uint64_t generation_ = 0;
};

}  // namespace mirelt
