#include "mapdata/owner_index.h"

#include <algorithm>
#include <limits>

namespace mirelt {

namespace {

// A slot's listing is 32-bit; past this many listings the index stops growing (the
// load itself goes on: the index only answers questions about it).
constexpr std::size_t kMaxListings = std::numeric_limits<std::uint32_t>::max() - 1;

std::size_t hash_of(std::int32_t cluster, std::size_t mask) {
    // Fibonacci hashing spreads runs of consecutive clusters over the table.
    const std::uint64_t h = static_cast<std::uint32_t>(cluster) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & mask;
}

}  // namespace

void OwnerIndex::clear() {
    text_.clear();
    entries_.clear();
    listings_.clear();
    slots_.clear();
    used_slots_ = 0;
    others_.clear();
}

void OwnerIndex::begin_entry(std::string_view record, std::int16_t np) {
    entries_.push_back({text_.size(), record.size(), listings_.size(), np});
    text_.append(record);
}

void OwnerIndex::add_cluster(std::int32_t cluster) {
    if (listings_.size() >= kMaxListings) return;
    if (entries_.empty()) begin_entry({}, 0);
    if ((used_slots_ + 1) * 2 > slots_.size()) grow();
    const std::size_t at = find_slot(cluster);
    Slot& slot = slots_[at];
    if (slot.listing != 0) {
        ++others_[cluster];
    } else {
        slot.cluster = cluster;
        slot.listing = static_cast<std::uint32_t>(listings_.size() + 1);
        ++used_slots_;
    }
    listings_.push_back(cluster);
}

std::size_t OwnerIndex::find_slot(std::int32_t cluster) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash_of(cluster, mask);
    while (slots_[at].listing != 0 && slots_[at].cluster != cluster) at = (at + 1) & mask;
    return at;
}

void OwnerIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(1024, old.size() * 2), Slot{});
    for (const Slot& slot : old) {
        if (slot.listing != 0) slots_[find_slot(slot.cluster)] = slot;
    }
}

std::size_t OwnerIndex::entry_of_listing(std::size_t listing) const {
    // The last entry whose chain begins at or before the listing; entries without
    // clusters share their chain_begin with the next one, so take the last of a run.
    const auto after =
        std::upper_bound(entries_.begin(), entries_.end(), listing,
                         [](std::size_t at, const Entry& e) { return at < e.chain_begin; });
    return static_cast<std::size_t>(after - entries_.begin()) - 1;
}

std::optional<OwnerIndex::Owner> OwnerIndex::owner_of(std::int32_t cluster) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[find_slot(cluster)];
    if (slot.listing == 0) return std::nullopt;
    const std::size_t listing = slot.listing - 1;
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
    if (const auto it = others_.find(cluster); it != others_.end()) owner.others = it->second;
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
           listings_.capacity() * sizeof(std::int32_t) + slots_.capacity() * sizeof(Slot) +
           others_.size() * (sizeof(std::int32_t) + sizeof(std::uint32_t) + 2 * sizeof(void*));
}

}  // namespace mirelt
