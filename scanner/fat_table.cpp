#include "scanner/fat_table.h"

#include <sched.h>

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

// A whole number of entries per piece (3 bytes hold two FAT12 entries), few enough that a
// piece is still in the processor's cache when it is compared with the copy.
constexpr std::size_t piece_bytes = 3 * 4 * 65536;
// A word as stored, read as little-endian.
inline std::uint32_t le32_word(std::uint32_t stored) {
    if constexpr (std::endian::native == std::endian::little) {
        return stored;
    } else {
        return __builtin_bswap32(stored);
    }
}

// A slice costs a thread, its own mappings, and flushes of address translations on the
// other threads' processors each time it lets pages go: one of less than 4 MiB saves less
// time than that, as the walk beside it mostly takes longer anyway.
constexpr std::size_t slice_at_least = std::size_t{4} << 20;
constexpr unsigned max_slices = 4;
constexpr std::size_t release_step = std::size_t{2} << 20;

// The processors this process may run on: fewer than the machine has when it is pinned
// (taskset, a cgroup's cpuset), and then more threads than these only take turns.
unsigned usable_cores() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1U);
}

// Reads a stretch of the source once, front to back, piece by piece: through a mapping
// whose pages are let go of as it goes, so that memory stays flat however long the
// stretch, or into a buffer where the source cannot be mapped.
class PieceReader {
  public:
    PieceReader(BlockSource& volume, std::uint64_t offset, std::size_t length)
        : volume_(volume),
          offset_(offset),
          map_(length > 0 ? volume.map(offset, length) : MappedRange()) {}

    // Bytes [at, at + length) of the stretch, at or after the last piece; what the source
    // does not hold reads as 0.
    std::span<const std::uint8_t> piece(std::size_t at, std::size_t length) {
        if (!map_.empty()) {
            // In steps of a few MiB: each step costs the other threads' processors a flush
            // of their address translations.
            if (at >= released_ + release_step) {
                map_.release_before(at);
                released_ = at;
            }
            return map_.bytes().subspan(at, length);
        }
        buffer_.resize(std::max(buffer_.size(), length));
        std::span<std::uint8_t> out(buffer_.data(), length);
        std::size_t got = volume_.read(offset_ + at, out);
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), 0);
        return out;
    }

  private:
    BlockSource& volume_;
    std::uint64_t offset_;
    MappedRange map_;
    std::size_t released_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// Of `count` FAT32 entries stored at `mine` and at `copy`: how many of the first are free
// (top 4 bits masked) and whether the two differ in any. The hot loop on large volumes:
// one pass over both, whole little-endian words with no bounds test, which the compiler
// vectorises; on x86-64 it is built for AVX2 as well, taken where the processor has it.
#if defined(__x86_64__)
[[gnu::target_clones("avx2", "default")]]
#endif
Fat32Survey
free_and_same(const std::uint8_t* mine, const std::uint8_t* copy, std::size_t count) {
    std::uint32_t free = 0, differ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t a, b;
        std::memcpy(&a, mine + i * 4, 4);
        std::memcpy(&b, copy + i * 4, 4);
        free += (le32_word(a) & 0x0FFFFFFF) == 0;
        differ |= (a ^ b) & le32_word(0x0FFFFFFF);
    }
    return {free, differ == 0};
}

}  // namespace

FatTable FatTable::read(BlockSource& volume, const FatGeometry& g) {
    FatTable t;
    t.bits_ = g.fat_bits();
    t.max_cluster_ = g.data_clusters + 1;
    t.end_min_ = t.bits_ == 12 ? 0xFF8 : t.bits_ == 16 ? 0xFFF8 : 0x0FFFFFF8;
    std::uint64_t needed = fat_bytes_needed(g);
    t.needed_ = static_cast<std::size_t>(needed);
    std::uint64_t start = g.fat_offset(0);
    // The walk reads the entries its chains need through the mapping, so only their pages
    // come in; the survey reads the whole FAT apart from it.
    t.mapping_ = volume.map(start, t.needed_);
    t.from_disk_ = !t.mapping_.empty() && !t.mapping_.mostly_in_memory();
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

Fat32Survey FatTable::survey_fat32(std::span<const std::uint8_t> mine,
                                   std::span<const std::uint8_t> copy, std::size_t at) const {
    const std::size_t first = std::max<std::size_t>(at / 4, 2);
    const std::size_t end = std::max(
        first, std::min<std::size_t>((at + mine.size()) / 4, std::size_t{max_cluster_} + 1));
    const std::size_t skip = (first - at / 4) * 4;
    return free_and_same(mine.data() + skip, copy.data() + skip, end - first);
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
    // Only FAT32 grows large enough for more than one slice.
    if (bits_ != 32) return 1;
    // Slices read at once from a disk would make it seek between them.
    if (from_disk_) return 1;
    auto slices = static_cast<unsigned>(needed_ / slice_at_least);
    return std::clamp(slices, 1U, std::min(usable_cores(), max_slices));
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
    // Both copies are passed over once, the copy compared while the piece of this FAT is
    // still in the processor's cache. This FAT is read apart from the walk's mapping, so
    // that the walk keeps only the pages its chains touch.
    const std::size_t mine_to = std::max(from, std::min(to, bytes_.size()));
    const std::size_t copy_to = std::max(from, std::min(to, copy_total));
    PieceReader mine_reader(volume, g.fat_offset(0) + from, mapped() ? mine_to - from : 0);
    PieceReader copy_reader(volume, start + from, copy_to - from);
    for (std::size_t at = from; at < to; at += piece_bytes) {
        std::span<const std::uint8_t> mine, copy;
        if (at < mine_to) {
            const std::size_t len = std::min(piece_bytes, mine_to - at);
            mine = mapped() ? mine_reader.piece(at - from, len) : bytes_.subspan(at, len);
        }
        if (at < copy_to) copy = copy_reader.piece(at - from, std::min(piece_bytes, copy_to - at));
        if (bits_ == 32 && !mine.empty()) {
            // Without a copy of the same length, this FAT is passed with itself.
            const bool alike = copy.size() == mine.size();
            const Fat32Survey piece = survey_fat32(mine, alike ? copy : mine, at);
            s.free += piece.free;
            if (alike && piece.same) continue;
        }
        if (!copy.empty()) {
            compare_piece(mine.first(std::min(mine.size(), copy.size())), copy, at, s.difference);
        }
    }
    return s;
}

}  // namespace mirelt
