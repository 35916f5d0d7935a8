#include "scanner/fat_table.h"

#include <algorithm>
#include <cstring>

namespace mirelt {
namespace {

std::uint64_t fat_bytes_needed(const FatGeometry& g) {
    std::uint64_t entries = std::uint64_t{g.data_clusters} + 2;
    int bits = g.fat_bits();
    return bits == 12 ? (entries * 3 + 1) / 2 : entries * static_cast<std::uint64_t>(bits / 8);
}

// A whole number of entries per piece (3 bytes hold two FAT12 entries).
constexpr std::size_t piece_bytes = 3 * 4 * 16384;
// Above this, the pages of a pass are let go behind it, so that a FAT of a gigabyte
// does not stay in memory; the walk reads back only the pages its chains touch.
constexpr std::size_t keep_pages_below = std::size_t{64} << 20;

}  // namespace

FatTable FatTable::read(BlockSource& volume, const FatGeometry& g) {
    FatTable t;
    t.bits_ = g.fat_bits();
    t.max_cluster_ = g.data_clusters + 1;
    t.end_min_ = t.bits_ == 12 ? 0xFF8 : t.bits_ == 16 ? 0xFFF8 : 0x0FFFFFF8;
    std::uint64_t needed = fat_bytes_needed(g);
    t.needed_ = static_cast<std::size_t>(needed);
    std::uint64_t start = g.fat_offset(0);
    t.mapping_ = volume.map(start, t.needed_);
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

std::uint32_t FatTable::count_free_fat32(std::size_t at, std::size_t length) const {
    // The hot case on large volumes: whole words, no bounds test per entry.
    std::size_t first = std::max<std::size_t>(at / 4, 2);
    std::size_t end = std::min<std::size_t>((at + length) / 4, std::size_t{max_cluster_} + 1);
    const std::uint8_t* p = bytes_.data();
    std::uint32_t free = 0;
    for (std::size_t c = first; c < end; ++c) {
        const std::uint8_t* e = p + c * 4;
        free += (e[0] | e[1] | e[2] | (e[3] & 0x0F)) == 0;
    }
    return free;
}

void FatTable::compare_piece(std::span<const std::uint8_t> copy, std::size_t at,
                             FatDifference& d) const {
    std::size_t len = copy.size();
    std::size_t mine = at < bytes_.size() ? std::min(len, bytes_.size() - at) : 0;
    if (mine == len && std::memcmp(copy.data(), bytes_.data() + at, len) == 0) return;
    // Entries this piece covers, decoded from both copies; pieces start on an entry.
    std::uint64_t first_entry = at * 8 / static_cast<std::size_t>(bits_);
    std::uint64_t end_entry = (at + len) * 8 / static_cast<std::size_t>(bits_);
    for (std::uint64_t e = std::max<std::uint64_t>(first_entry, 2);
         e < end_entry && e <= max_cluster_; ++e) {
        auto c = static_cast<std::uint32_t>(e);
        if (entry(c) !=
            decode_fat_entry(copy, bits_, static_cast<std::uint32_t>(e - first_entry))) {
            if (d.count == 0) d.first = c;
            ++d.count;
        }
    }
}

FatSurvey FatTable::survey(BlockSource& volume, const FatGeometry& g) const {
    FatSurvey s;
    const bool release = needed_ > keep_pages_below;
    // Entries past what the source held read as 0: free, and equal in both copies.
    if (bits_ == 32) {
        std::size_t held = std::min<std::size_t>(bytes_.size() / 4, std::size_t{max_cluster_} + 1);
        s.free = max_cluster_ + 1 - static_cast<std::uint32_t>(std::max<std::size_t>(held, 2));
    } else {
        for (std::uint32_t c = 2; c <= max_cluster_; ++c) s.free += entry(c) == 0;
    }

    const bool has_copy = g.fat_count > 1;
    const std::uint64_t start = g.fat_offset(1);
    const std::size_t copy_total =
        has_copy ? static_cast<std::size_t>(std::min<std::uint64_t>(
                       needed_, volume.size() > start ? volume.size() - start : 0))
                 : 0;
    MappedRange copy_map = has_copy ? volume.map(start, copy_total) : MappedRange();
    std::vector<std::uint8_t> piece;
    const std::size_t total = std::max(copy_total, bits_ == 32 ? bytes_.size() : 0);
    for (std::size_t at = 0; at < total; at += piece_bytes) {
        if (bits_ == 32 && at < bytes_.size()) {
            std::size_t len = std::min(piece_bytes, bytes_.size() - at);
            s.free += count_free_fat32(at, len);
            if (release) mapping_.release(at, len);
        }
        if (at >= copy_total) continue;
        std::size_t len = std::min(piece_bytes, copy_total - at);
        if (!copy_map.empty()) {
            compare_piece(copy_map.bytes().subspan(at, len), at, s.difference);
            if (release) copy_map.release(at, len);
        } else {
            piece.assign(len, 0);
            volume.read(start + at, piece);
            compare_piece(piece, at, s.difference);
        }
    }
    return s;
}

}  // namespace mirelt
