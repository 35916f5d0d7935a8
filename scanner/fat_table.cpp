#include "scanner/fat_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>

namespace mirelt {
namespace {

std::uint64_t fat_bytes_needed(const FatGeometry& g) {
    std::uint64_t entries = std::uint64_t{g.data_clusters} + 2;
    int bits = g.fat_bits();
    return bits == 12 ? (entries * 3 + 1) / 2 : entries * static_cast<std::uint64_t>(bits / 8);
}

// A whole number of entries per piece (3 bytes hold two FAT12 entries).
constexpr std::size_t piece_bytes = 3 * 4 * 16384;
// A word as stored, read as little-endian.
inline std::uint32_t le32_word(std::uint32_t stored) {
    if constexpr (std::endian::native == std::endian::little) {
        return stored;
    } else {
        return __builtin_bswap32(stored);
    }
}

constexpr std::size_t stream_above = std::size_t{64} << 20;
constexpr std::size_t slice_at_least = std::size_t{2} << 20;
constexpr unsigned max_slices = 4;

}  // namespace

FatTable FatTable::read(BlockSource& volume, const FatGeometry& g) {
    FatTable t;
    t.bits_ = g.fat_bits();
    t.max_cluster_ = g.data_clusters + 1;
    t.end_min_ = t.bits_ == 12 ? 0xFF8 : t.bits_ == 16 ? 0xFFF8 : 0x0FFFFFF8;
    std::uint64_t needed = fat_bytes_needed(g);
    t.needed_ = static_cast<std::size_t>(needed);
    std::uint64_t start = g.fat_offset(0);
    // In memory, the survey reads it whole in slices beside the walk, which needs few of
    // its pages. From a disk it comes fastest brought in at once, in one stream.
    t.mapping_ = volume.map(start, t.needed_, Touch::as_needed);
    if (!t.mapping_.empty() && !t.mapping_.mostly_in_memory()) {
        t.from_disk_ = true;
        t.mapping_ = MappedRange();
        t.mapping_ = volume.map(start, t.needed_, Touch::all_at_once);
    }
    if (!t.mapping_.empty()) {
        t.bytes_ = t.mapping_.bytes();
        return t;
    }
    // Never allocate for more than the source holds: a damaged boot sector may claim a FAT
    // of gigabytes on a small image.
    std::uint64_t present = volume.size() > start ? volume.size() - start : 0;
    t.copy_.resize(static_cast<std::size_t>(std::min(needed, present)));
    t.copy_.resize(volume.read(start, t.copy_));
    t.bytes_ = t.copy_;
    return t;
}

std::uint32_t FatTable::count_free_fat32(std::span<const std::uint8_t> piece,
                                         std::size_t at) const {
    // The hot case on large volumes: whole little-endian words, no bounds test per entry,
    // in a loop the compiler can vectorise.
    std::size_t first = std::max<std::size_t>(at / 4, 2);
    std::size_t end = std::min<std::size_t>((at + piece.size()) / 4, std::size_t{max_cluster_} + 1);
    const std::uint8_t* p = piece.data() - at;
    std::uint32_t free = 0;
    for (std::size_t c = first; c < end; ++c) {
        std::uint32_t word;
        std::memcpy(&word, p + c * 4, 4);
        free += (le32_word(word) & 0x0FFFFFFF) == 0;
    }
    return free;
}

void FatTable::compare_piece(std::span<const std::uint8_t> mine, std::span<const std::uint8_t> copy,
                             std::size_t at, FatDifference& d) const {
    std::size_t len = copy.size();
    if (mine.size() == len && std::memcmp(copy.data(), mine.data(), len) == 0) return;
    // Entries this piece covers, decoded from both copies; pieces start on an entry.
    std::uint64_t first_entry = at * 8 / static_cast<std::size_t>(bits_);
    std::uint64_t end_entry = (at + len) * 8 / static_cast<std::size_t>(bits_);
    for (std::uint64_t e = std::max<std::uint64_t>(first_entry, 2);
         e < end_entry && e <= max_cluster_; ++e) {
        auto index = static_cast<std::uint32_t>(e - first_entry);
        if (decode_fat_entry(mine, bits_, index) != decode_fat_entry(copy, bits_, index)) {
            if (d.count == 0) d.first = static_cast<std::uint32_t>(e);
            ++d.count;
        }
    }
}

unsigned FatTable::survey_slices() const {
    // A slice costs a thread; one of a few MiB is worth it. Only FAT32 grows that large.
    if (bits_ != 32) return 1;
    // Slices read at once from a disk would make it seek between them.
    if (from_disk_) return 1;
    auto slices = static_cast<unsigned>(needed_ / slice_at_least);
    unsigned cores = std::max(std::thread::hardware_concurrency(), 1U);
    return std::clamp(slices, 1U, std::min(cores, max_slices));
}

FatSurvey FatTable::survey(BlockSource& volume, const FatGeometry& g, unsigned slice,
                           unsigned slices) const {
    FatSurvey s;
    // Entries past what the source held read as 0: free, and equal in both copies.
    if (slice == 0 && bits_ == 32) {
        std::size_t held = std::min<std::size_t>(bytes_.size() / 4, std::size_t{max_cluster_} + 1);
        s.free = max_cluster_ + 1 - static_cast<std::uint32_t>(std::max<std::size_t>(held, 2));
    } else if (slice == 0) {
        for (std::uint32_t c = 2; c <= max_cluster_; ++c) s.free += entry(c) == 0;
    }

    const bool has_copy = g.fat_count > 1;
    const std::uint64_t start = g.fat_offset(1);
    const std::size_t copy_total =
        has_copy ? static_cast<std::size_t>(std::min<std::uint64_t>(
                       needed_, volume.size() > start ? volume.size() - start : 0))
                 : 0;
    const std::size_t total = std::max(copy_total, bits_ == 32 ? bytes_.size() : 0);
    const std::size_t pieces = (total + piece_bytes - 1) / piece_bytes;
    const std::size_t from = pieces * slice / slices * piece_bytes;
    const std::size_t to = std::min(total, pieces * (slice + 1) / slices * piece_bytes);
    // A huge FAT is passed over in pieces read into two buffers, so that memory stays flat;
    // the walk then touches only the pages its chains need.
    const bool stream = needed_ > stream_above;
    const std::size_t copy_to = std::min(to, copy_total);
    MappedRange copy_map = has_copy && !stream && from < copy_to
                               ? volume.map(start + from, copy_to - from, Touch::all_at_once)
                               : MappedRange();
    std::vector<std::uint8_t> mine_piece, copy_piece;
    for (std::size_t at = from; at < to; at += piece_bytes) {
        std::span<const std::uint8_t> mine;
        if (at < bytes_.size()) {
            mine = bytes_.subspan(at, std::min(piece_bytes, bytes_.size() - at));
            if (stream) {
                mine_piece.resize(mine.size());
                volume.read(g.fat_offset(0) + at, mine_piece);
                mine = mine_piece;
            }
            if (bits_ == 32) s.free += count_free_fat32(mine, at);
        }
        if (at >= copy_total) continue;
        std::size_t len = std::min(piece_bytes, copy_total - at);
        std::span<const std::uint8_t> copy;
        if (!copy_map.empty()) {
            copy = copy_map.bytes().subspan(at - from, len);
        } else {
            copy_piece.assign(len, 0);
            volume.read(start + at, copy_piece);
            copy = copy_piece;
        }
        compare_piece(mine.first(std::min(mine.size(), len)), copy, at, s.difference);
    }
    return s;
}

}  // namespace mirelt
