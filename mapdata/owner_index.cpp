#include "mapdata/owner_index.h"

#include <algorithm>
#include <limits>

namespace mirelt {

void OwnerIndex::clear() {
    text_.clear();
    entries_.clear();
    listings_.clear();
    by_cluster_.clear();
    ++generation_;
}

void OwnerIndex::begin_entry(std::string_view record, std::int16_t np) {
    entries_.push_back({text_.size(), record.size(), listings_.size(), np});
    text_.append(record);
}

void OwnerIndex::sort_new_listings() const {
    const std::size_t sorted = by_cluster_.size();
    if (sorted == listings_.size()) return;
    for (std::size_t at = sorted; at < listings_.size(); ++at)
        by_cluster_.push_back(static_cast<std::uint32_t>(at));
    const auto by_cluster = [this](std::uint32_t a, std::uint32_t b) {
        return listings_[a] < listings_[b];
    };
    // Both sorts are stable, so a cluster's listings stay in the order they were read.
    const auto tail = by_cluster_.begin() + static_cast<std::ptrdiff_t>(sorted);
    std::stable_sort(tail, by_cluster_.end(), by_cluster);
    std::inplace_merge(by_cluster_.begin(), tail, by_cluster_.end(), by_cluster);
}

std::size_t OwnerIndex::entry_of_listing(std::size_t listing) const {
    // The last entry whose chain begins at or before the listing; entries without
    // clusters share their chain_begin with the next one, so take the last of a run.
    const auto after =
        std::upper_bound(entries_.begin(), entries_.end(), listing,
                         [](std::size_t at, const Entry& e) { return at < e.chain_begin; });
    return static_cast<std::size_t>(after - entries_.begin()) - 1;
}

std::pair<std::size_t, std::size_t> OwnerIndex::listings_of(std::int32_t cluster) const {
    sort_new_listings();
    const auto first =
        std::lower_bound(by_cluster_.begin(), by_cluster_.end(), cluster,
                         [this](std::uint32_t at, std::int32_t c) { return listings_[at] < c; });
    const auto last =
        std::upper_bound(first, by_cluster_.end(), cluster,
                         [this](std::int32_t c, std::uint32_t at) { return c < listings_[at]; });
    return {static_cast<std::size_t>(first - by_cluster_.begin()),
            static_cast<std::size_t>(last - by_cluster_.begin())};
}

std::optional<std::int16_t> OwnerIndex::painted_np(std::int32_t cluster) const {
    const auto [first, last] = listings_of(cluster);
    if (first == last) return std::nullopt;
    return entries_[entry_of_listing(by_cluster_[last - 1])].np;
}

std::optional<OwnerIndex::Owner> OwnerIndex::owner_of(std::int32_t cluster) const {
    const auto [first, last] = listings_of(cluster);
    if (first == last) return std::nullopt;
    const std::size_t listing = by_cluster_[first];
    const std::size_t entry = entry_of_listing(listing);
    const Entry& e = entries_[entry];
    const auto chain_of_entry = chain(entry);
    Owner owner;
    owner.entry = entry;
    owner.np = e.np;
    owner.path = std::string_view(text_).substr(e.text_begin, e.text_size);
    owner.place = listing - e.chain_begin + 1;
    owner.chain_length = chain_of_entry.size();
    if (owner.place > 1) {
        // The category table's rule: a cluster after cluster 0 starts the chain anew.
        const std::int32_t prev = chain_of_entry[owner.place - 2];
        owner.continues =
            prev != 0 && prev != std::numeric_limits<std::int32_t>::max() && prev + 1 == cluster;
    }
    owner.others = static_cast<std::uint32_t>(last - first - 1);
    return owner;
}

std::span<const std::int32_t> OwnerIndex::chain(std::size_t entry) const {
    const std::size_t begin = entries_[entry].chain_begin;
    const std::size_t end =
        entry + 1 < entries_.size() ? entries_[entry + 1].chain_begin : listings_.size();
    return std::span<const std::int32_t>(listings_).subspan(begin, end - begin);
}

std::size_t OwnerIndex::memory_bytes() const {
    return text_.capacity() + entries_.capacity() * sizeof(Entry) +
           (listings_.capacity() + by_cluster_.capacity()) * sizeof(std::int32_t);
}

}  // namespace mirelt
