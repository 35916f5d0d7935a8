#include "mapdata/owner_index.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace mirelt {

namespace {

std::int32_t as_cluster(std::uint32_t bits) {
    return static_cast<std::int32_t>(bits);
}

}  // namespace

void OwnerIndex::clear() {
    records_.clear();
    entry_runs_.release();
    entry_np_.release();
    run_first_.release();
    run_listing_.release();
    fragmented_sizes_.release();
    by_first_.release();
    pieces_.release();
    clipped_.release();
    overlaps_.release();
    pieced_runs_ = 0;
    listings_ = 0;
    run_open_ = false;
    prev_ = 0;
    entry_size_ = 0;
    ++generation_;
}

void OwnerIndex::begin_entry(std::string_view record, std::int16_t np, std::int64_t size) {
    records_.add(record);
    entry_np_.push_back(np);
    entry_runs_.push_back(static_cast<std::uint32_t>(run_first_.size()));
    entry_size_ = size;
    run_open_ = false;
}

void OwnerIndex::open_run(std::int32_t cluster) {
    // Run indexes share their top bit with the overlap mark in the pieces.
    if (run_first_.size() >= kOverlapBit - 1) {
        run_open_ = false;
        return;
    }
    run_first_.push_back(static_cast<std::uint32_t>(cluster));
    run_listing_.push_back(listings_);
    ++listings_;
    run_open_ = true;
    const std::size_t entry = entry_runs_.size() - 1;
    if (run_first_.size() - entry_runs_[entry] == 2)
        fragmented_sizes_.push_back({static_cast<std::uint32_t>(entry), entry_size_});
}

ClusterRun OwnerIndex::run_at(std::size_t run) const {
    const std::uint32_t end = run + 1 < run_listing_.size() ? run_listing_[run + 1] : listings_;
    return {as_cluster(run_first_[run]), end - run_listing_[run]};
}

std::size_t OwnerIndex::entry_of_run(std::size_t run) const {
    // The last entry whose runs begin at or before this one; entries without clusters
    // share their first run with the next one, so take the last of those.
    const auto after =
        std::upper_bound(entry_runs_.begin(), entry_runs_.end(), static_cast<std::uint32_t>(run));
    return static_cast<std::size_t>(after - entry_runs_.begin()) - 1;
}

std::int32_t OwnerIndex::piece_first(std::uint32_t piece) const {
    return (piece & kOverlapBit) != 0 ? clipped_[piece & ~kOverlapBit].first
                                      : as_cluster(run_first_[piece]);
}

namespace {

// Sorts run indexes by their first cluster, keeping map order among equals: a stable
// radix sort on the cluster's 32 bits, 11 at a time, through a buffer as long. The three
// digits are counted in one pass; a digit that all share (the top ones on most drives)
// moves nothing.
void radix_sort_runs(std::uint32_t* runs, std::size_t n, const std::uint32_t* firsts) {
    if (n < 2) return;
    GrowingArray<std::uint32_t> buffer;
    buffer.resize(n);
    std::uint32_t* from = runs;
    std::uint32_t* to = buffer.data();
    constexpr std::uint32_t kDigits = 1u << 11;
    constexpr int kPasses = 3;
    // The sign bit flipped, so unsigned order is the clusters' signed order.
    const auto key = [&](std::uint32_t run) { return firsts[run] ^ 0x80000000u; };
    std::vector<std::size_t> counts(kPasses * (kDigits + 1));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t k = key(runs[i]);
        for (int pass = 0; pass < kPasses; ++pass)
            ++counts[pass * (kDigits + 1) + ((k >> (11 * pass)) & (kDigits - 1)) + 1];
    }
    for (int pass = 0; pass < kPasses; ++pass) {
        const int shift = 11 * pass;
        const auto digit = [&](std::uint32_t run) { return (key(run) >> shift) & (kDigits - 1); };
        std::size_t* const start = counts.data() + pass * (kDigits + 1);
        if (start[digit(from[0]) + 1] == n) continue;  // nothing moves
        for (std::size_t d = 1; d <= kDigits; ++d) start[d] += start[d - 1];
        for (std::size_t i = 0; i < n; ++i) to[start[digit(from[i])]++] = from[i];
        std::swap(from, to);
    }
    if (from != runs) std::copy(from, from + n, runs);
}

}  // namespace

void OwnerIndex::sort_new_runs() const {
    const std::size_t closed = closed_runs();
    if (pieced_runs_ == closed) return;
    // by_first_ holds the first runs in order (none once a load has let it go).
    const std::size_t sorted = by_first_.size();
    by_first_.resize(closed);
    for (std::size_t run = sorted; run < closed; ++run)
        by_first_[run] = static_cast<std::uint32_t>(run);
    try {
        radix_sort_runs(by_first_.data() + sorted, closed - sorted, run_first_.data());
    } catch (...) {
        by_first_.resize(sorted);
        throw;
    }
    // New runs come after the old in map order, so a stable merge keeps map order among
    // equals. It takes a buffer if it can have one and works in place otherwise.
    std::inplace_merge(by_first_.begin(), by_first_.begin() + sorted, by_first_.end(),
                       [this](std::uint32_t a, std::uint32_t b) {
                           return as_cluster(run_first_[a]) < as_cluster(run_first_[b]);
                       });
    pieced_runs_ = 0;
    try {
        build_pieces(pieces_);
    } catch (...) {
        // Half-built pieces would answer wrongly: none, and every run is looked through.
        clear_pieces();
        throw;
    }
    pieced_runs_ = closed;
}

void OwnerIndex::clear_pieces() const {
    pieces_.resize(0);
    clipped_.resize(0);
    overlaps_.resize(0);
    pieced_runs_ = 0;
}

// A sweep over the runs in cluster order. Where one run lies alone it gives a piece;
// where runs lie over each other it gives overlaps, one per stretch listed by the same
// runs, holding the first and the last of them in map order and how many there are.
// Each piece after a component's first follows an overlap that a run's start began, so
// there are never more pieces written than runs read.
void OwnerIndex::build_pieces(GrowingArray<std::uint32_t>& out) const {
    clipped_.resize(0);
    overlaps_.resize(0);
    const std::size_t n = by_first_.size();
    out.resize(n);
    std::size_t written = 0;
    const auto first_of = [this](std::size_t i) {
        return std::int64_t{as_cluster(run_first_[by_first_[i]])};
    };
    const auto last_of = [this](std::uint32_t run) { return std::int64_t{run_at(run).last()}; };
    std::set<std::uint32_t> active;                         // runs over the sweep's place
    std::set<std::pair<std::int64_t, std::uint32_t>> ends;  // their last clusters
    std::int64_t at = 0;
    std::size_t i = 0;
    while (i < n || !active.empty()) {
        if (active.empty()) {
            const std::uint32_t run = by_first_[i];
            // A run that lies alone, as nearly every run does, is its own piece.
            if (i + 1 == n || first_of(i + 1) > last_of(run)) {
                out[written++] = run;
                ++i;
                continue;
            }
            at = first_of(i);
        }
        for (; i < n && first_of(i) == at; ++i) {
            active.insert(by_first_[i]);
            ends.insert({last_of(by_first_[i]), by_first_[i]});
        }
        const std::int64_t next_first = i < n ? first_of(i) : ends.rbegin()->first + 1;
        const std::int64_t last = std::min(next_first - 1, ends.begin()->first);
        if (active.size() == 1) {
            const std::uint32_t run = *active.begin();
            if (at == as_cluster(run_first_[run])) {
                out[written++] = run;
            } else {
                clipped_.push_back({static_cast<std::int32_t>(at), run});
                out[written++] = kOverlapBit | static_cast<std::uint32_t>(clipped_.size() - 1);
            }
        } else {
            const Overlap o{static_cast<std::int32_t>(at), static_cast<std::int32_t>(last),
                            *active.begin(), *active.rbegin(),
                            static_cast<std::uint32_t>(active.size())};
            if (!overlaps_.empty() && overlaps_.back().last + std::int64_t{1} == at &&
                overlaps_.back().first_run == o.first_run &&
                overlaps_.back().last_run == o.last_run &&
                overlaps_.back().listings == o.listings) {
                overlaps_.back().last = o.last;
            } else {
                overlaps_.push_back(o);
            }
        }
        at = last + 1;
        while (!ends.empty() && ends.begin()->first < at) {
            active.erase(ends.begin()->second);
            ends.erase(ends.begin());
        }
    }
    out.resize(written);
}

std::optional<OwnerIndex::Listed> OwnerIndex::listed_in_sorted(std::int32_t cluster) const {
    const auto overlap =
        std::upper_bound(overlaps_.begin(), overlaps_.end(), cluster,
                         [](std::int32_t c, const Overlap& o) { return c < o.first; });
    if (overlap != overlaps_.begin() && cluster <= (overlap - 1)->last) {
        const Overlap& o = *(overlap - 1);
        return Listed{o.first_run, o.last_run, o.listings};
    }
    const auto piece =
        std::upper_bound(pieces_.begin(), pieces_.end(), cluster,
                         [this](std::int32_t c, std::uint32_t p) { return c < piece_first(p); });
    if (piece == pieces_.begin()) return std::nullopt;
    const std::uint32_t p = *(piece - 1);
    const std::uint32_t run = (p & kOverlapBit) != 0 ? clipped_[p & ~kOverlapBit].run : p;
    if (cluster > run_at(run).last()) return std::nullopt;
    return Listed{run, run, 1};
}

std::optional<OwnerIndex::Listed> OwnerIndex::listed(std::int32_t cluster) const {
    if (run_first_.size() - pieced_runs_ > kUnsortedRuns) {
        try {
            sort_new_runs();
        } catch (const std::bad_alloc&) {
            // What was pieced stays; the rest is looked through below.
        }
    }
    std::optional<Listed> found = listed_in_sorted(cluster);
    for (std::size_t run = pieced_runs_; run < run_first_.size(); ++run) {
        const ClusterRun r = run_at(run);
        if (cluster < r.first || cluster > r.last()) continue;
        const auto index = static_cast<std::uint32_t>(run);
        if (!found) {
            found = Listed{index, index, 0};
        }
        found->last_run = index;
        ++found->listings;
    }
    return found;
}

void OwnerIndex::finish_load() {
    run_open_ = false;
    // Growth left room at the arrays' ends; nothing more comes.
    records_.shrink_to_fit();
    entry_runs_.shrink_to_fit();
    entry_np_.shrink_to_fit();
    run_first_.shrink_to_fit();
    run_listing_.shrink_to_fit();
    fragmented_sizes_.shrink_to_fit();
    const std::size_t closed = closed_runs();
    // A few new runs are merged into the order as a question would merge them; otherwise
    // every run is sorted afresh and the pieces made in the order's own place. Either
    // way the order goes: nothing needs it once every run is in.
    if (closed - pieced_runs_ <= kUnsortedRuns) {
        sort_new_runs();
        by_first_.release();
        pieces_.shrink_to_fit();
        return;
    }
    clear_pieces();
    by_first_.release();
    by_first_.resize(closed);
    for (std::size_t run = 0; run < closed; ++run) by_first_[run] = static_cast<std::uint32_t>(run);
    try {
        radix_sort_runs(by_first_.data(), closed, run_first_.data());
        build_pieces(by_first_);
    } catch (...) {
        by_first_.release();
        clear_pieces();
        throw;
    }
    pieces_.swap(by_first_);
    by_first_.release();
    pieces_.shrink_to_fit();
    pieced_runs_ = closed;
}

std::optional<std::int16_t> OwnerIndex::painted_np(std::int32_t cluster) const {
    const auto found = listed(cluster);
    if (!found) return std::nullopt;
    return entry_np_[entry_of_run(found->last_run)];
}

OwnerIndex::Owner OwnerIndex::listing(std::size_t run, std::int32_t cluster) const {
    const std::size_t entry = entry_of_run(run);
    const ClusterRun r = run_at(run);
    Owner owner;
    owner.entry = entry;
    owner.np = entry_np_[entry];
    owner.path = records_.at(entry);
    owner.place = run_listing_[run] - run_listing_[entry_runs_[entry]] +
                  static_cast<std::size_t>(std::int64_t{cluster} - r.first) + 1;
    owner.chain_length = chain(entry).size();
    // Runs end exactly where the category table's rule says a chain does not go on.
    owner.continues = cluster != r.first;
    return owner;
}

std::optional<OwnerIndex::Owner> OwnerIndex::owner_of(std::int32_t cluster) const {
    const auto found = listed(cluster);
    if (!found) return std::nullopt;
    // The cell shows the last listing's colour, so that listing names the owner.
    Owner owner = listing(found->last_run, cluster);
    owner.others = found->listings - 1;
    return owner;
}

std::vector<OwnerIndex::Owner> OwnerIndex::other_listings(std::int32_t cluster,
                                                          std::size_t limit) const {
    std::vector<Owner> out;
    const auto found = listed(cluster);
    if (!found || found->listings < 2) return out;
    // Runs are numbered in map order and a run lists a cluster at most once, so the
    // other listings are the runs before the last one, from the first, that hold it.
    for (std::size_t run = found->first_run; run < found->last_run && out.size() < limit; ++run) {
        const ClusterRun r = run_at(run);
        if (cluster >= r.first && cluster <= r.last()) out.push_back(listing(run, cluster));
    }
    return out;
}

ChainView OwnerIndex::chain(std::size_t entry) const {
    const std::size_t begin = entry_runs_[entry];
    const std::size_t end =
        entry + 1 < entry_runs_.size() ? entry_runs_[entry + 1] : run_first_.size();
    const std::uint32_t listing_end = end < run_listing_.size() ? run_listing_[end] : listings_;
    return ChainView(run_first_.data() + begin, run_listing_.data() + begin, end - begin,
                     listing_end);
}

std::size_t OwnerIndex::fragments(std::size_t entry) const {
    const std::size_t end =
        entry + 1 < entry_runs_.size() ? entry_runs_[entry + 1] : run_first_.size();
    return end - entry_runs_[entry];
}

std::vector<OwnerIndex::Fragmented> OwnerIndex::fragmented() const {
    std::vector<Fragmented> out;
    out.reserve(fragmented_sizes_.size());
    for (const FragmentedSize& f : fragmented_sizes_) {
        const ChainView c = chain(f.entry);
        out.push_back({f.entry, c.run_count(), c.size(), f.size, entry_np_[f.entry]});
    }
    return out;
}

OwnerIndex::MemoryUse OwnerIndex::memory_use() const {
    MemoryUse use;
    use.runs = run_first_.capacity_bytes() + run_listing_.capacity_bytes() +
               by_first_.capacity_bytes() + pieces_.capacity_bytes() + clipped_.capacity_bytes();
    use.entries = entry_runs_.capacity_bytes() + entry_np_.capacity_bytes();
    use.records = records_.memory_bytes();
    use.other = overlaps_.capacity_bytes() + fragmented_sizes_.capacity_bytes();
    return use;
}

std::size_t OwnerIndex::memory_bytes() const {
    const MemoryUse use = memory_use();
    return use.runs + use.entries + use.records + use.other;
}

}  // namespace mirelt
