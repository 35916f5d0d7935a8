/*
 * Turns a freshly formatted FAT16 or FAT32 image into a tree of chosen shape by writing directory
 * slots and FAT entries straight into the file. The constructor reads the layout from the boot
 * sector and loads one FAT into memory. From then on chain() hands out clusters and changes only
 * that copy, while directory contents go to the file at once. flush() must therefore come last, or
 * the directories point at chains the file does not hold. The two builders at the end follow that
 * order: reserve chains, write directories, flush.
 */
#include "tests/scanner/hand_built_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace mirelt::test {
namespace {

std::uint32_t get16(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8);
}
std::uint32_t get32(const std::uint8_t* p) {
    return get16(p) | (get16(p + 2) << 16);
}
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// A short write counts as a failure too, so a partly written structure never passes unnoticed.
void write_at(int fd, std::uint64_t at, const void* data, std::size_t size) {
    if (::pwrite(fd, data, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size)) {
        throw std::runtime_error("cannot write the hand-built image");
    }
}

// "D0000123   ": a unique short name per number.
void numbered_name(char (&name)[12], char lead, std::uint32_t n, const char* ext) {
    // One lead character, seven digits and a three-character extension fill the 11 bytes, and the
    // terminator takes the twelfth: 'F', 12, "DAT" gives "F0000012DAT". The modulo keeps the
    // number at seven digits, so names repeat after ten million.
    std::snprintf(name, sizeof name, "%c%07u%-3s", lead, static_cast<unsigned>(n % 10000000), ext);
}

}  // namespace

Slot short_entry(const char (&name)[12], std::uint32_t cluster, std::uint32_t size,
                 std::uint8_t attr) {
    Slot e{};
    std::memcpy(e.data(), name, 11);
    e[11] = attr;
    // The cluster number is split: its low half sits at byte 26, its high half at byte 20.
    put16(&e[26], cluster & 0xFFFF);
    put16(&e[20], cluster >> 16);
    put32(&e[28], size);
    return e;
}

Slot long_slot(std::uint8_t ord, const std::string& text, std::uint8_t checksum) {
    // Byte positions of the 13 UTF-16 units; the gaps hold the attribute, type, checksum and
    // cluster fields.
    static constexpr int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    Slot e{};
    e[0] = ord;
    e[11] = 0x0F;
    e[13] = checksum;
    // The mask drops the 0x40 last-slot mark, so ord 0x42 is slot 2 and starts at character 13.
    // The low five bits must be at least 1.
    std::size_t first = (static_cast<std::size_t>(ord & 0x1F) - 1) * 13;
    for (std::size_t i = 0; i < 13; ++i) {
        std::size_t at = first + i;
        std::uint16_t unit = at < text.size()    ? static_cast<std::uint8_t>(text[at])
                             : at == text.size() ? 0
                                                 : 0xFFFF;
        put16(&e[offsets[i]], unit);
    }
    return e;
}

std::uint8_t checksum_of(const char (&name)[12]) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) {
        // Rotates the sum right by one bit, then adds the next name byte modulo 256.
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) +
                                        static_cast<std::uint8_t>(name[i]));
    }
    return sum;
}

std::vector<Slot> named_entry(const std::string& long_name, const char (&short_name)[12],
                              std::uint32_t cluster, std::uint32_t size, std::uint8_t attr) {
    std::vector<Slot> slots;
    // Rounds up: 13 characters take one slot, 14 take two, 255 take twenty. An empty name gets no
    // long slots, just the short entry.
    std::size_t count = (long_name.size() + 12) / 13;
    std::uint8_t sum = checksum_of(short_name);
    // Slots are stored from the highest number down, so 14 characters give ord 0x42, then 0x01.
    for (std::size_t n = count; n >= 1; --n) {
        auto ord = static_cast<std::uint8_t>(n | (n == count ? 0x40 : 0));
        slots.push_back(long_slot(ord, long_name, sum));
    }
    slots.push_back(short_entry(short_name, cluster, size, attr));
    return slots;
}

HandBuiltImage::HandBuiltImage(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    std::uint8_t b[512];
    if (::pread(fd_, b, sizeof b, 0) != sizeof b) throw std::runtime_error("no boot sector");
    sector_ = get16(b + 11);
    cluster_bytes_ = sector_ * b[13];
    fats_ = b[16];
    std::uint32_t root_entries = get16(b + 17);
    // A zero 16-bit FAT size means FAT32, whose size is in the 32-bit field; the same test sets
    // bits_ below.
    std::uint32_t fat_sectors = get16(b + 22) != 0 ? get16(b + 22) : get32(b + 36);
    std::uint32_t total = get16(b + 19) != 0 ? get16(b + 19) : get32(b + 32);
    bits_ = get16(b + 22) != 0 ? 16 : 32;
    fat_start_ = std::uint64_t{get16(b + 14)} * sector_;
    fat_bytes_ = std::uint64_t{fat_sectors} * sector_;
    root_start_ = fat_start_ + fats_ * fat_bytes_;
    // The fixed root is rounded up to whole sectors. FAT32 has zero root entries, so there the
    // data area starts right after the FATs.
    data_start_ = root_start_ + (root_entries * 32 + sector_ - 1) / sector_ * sector_;
    std::uint64_t clusters = (std::uint64_t{total} * sector_ - data_start_) / cluster_bytes_;
    root_cluster_ = bits_ == 32 ? get32(b + 44) : 0;
    // Two extra entries, because cluster numbering starts at 2 and entries 0 and 1 are reserved.
    fat_.assign(static_cast<std::size_t>((clusters + 2) * static_cast<std::uint64_t>(bits_ / 8)),
                0);
    if (::pread(fd_, fat_.data(), fat_.size(), static_cast<off_t>(fat_start_)) !=
        static_cast<ssize_t>(fat_.size())) {
        throw std::runtime_error("cannot read the FAT");
    }
    // Takes everything past the root's single cluster as free without looking at the FAT, so the
    // image must hold no files yet.
    next_free_ = bits_ == 32 ? root_cluster_ + 1 : 2;
}

HandBuiltImage::~HandBuiltImage() {
    if (fd_ >= 0) ::close(fd_);
}

// Changes the copy in memory only. The bounds check is also what stops chain() when the volume
// runs out of clusters.
void HandBuiltImage::set_fat(std::uint32_t cluster, std::uint32_t value) {
    std::size_t at = std::size_t{cluster} * static_cast<std::size_t>(bits_ / 8);
    if (at + static_cast<std::size_t>(bits_ / 8) > fat_.size()) {
        throw std::runtime_error("the hand-built tree does not fit the image");
    }
    if (bits_ == 32)
        put32(&fat_[at], value);
    else
        put16(&fat_[at], value);
}

std::uint32_t HandBuiltImage::chain(std::uint32_t count) {
    std::uint32_t first = next_free_;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t c = first + i;
        // With next_free_ at 2 and a count of 3 on FAT16: 2 points to 3, 3 to 4, and 4 gets
        // 0xFFFF.
        set_fat(c, i + 1 == count ? (bits_ == 32 ? 0x0FFFFFFF : 0xFFFF) : c + 1);
    }
    next_free_ += count;
    return first;
}

// Writes in one run from the first cluster, which works because chain() gives consecutive
// clusters. The FAT is not touched here.
void HandBuiltImage::write_directory(std::uint32_t first_cluster,
                                     const std::vector<Slot>& entries) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(entries.size() * 32);
    for (const Slot& s : entries) bytes.insert(bytes.end(), s.begin(), s.end());
    std::uint64_t at = first_cluster == 0
                           ? root_start_
                           : data_start_ + std::uint64_t{first_cluster - 2} * cluster_bytes_;
    // Zeros after the entries end the directory within its last cluster.
    std::size_t whole = (bytes.size() / cluster_bytes_ + 1) * cluster_bytes_;
    // Entries that exactly fill their clusters get one more cluster of zeros: 16 entries in
    // 512-byte clusters write 1024 bytes, so the chain needs two. FAT16's fixed root is written
    // without padding.
    if (first_cluster != 0) bytes.resize(whole, 0);
    write_at(fd_, at, bytes.data(), bytes.size());
}

void HandBuiltImage::write_subdirectory(std::uint32_t cluster, std::uint32_t parent,
                                        const std::vector<Slot>& entries) {
    std::vector<Slot> all;
    all.reserve(entries.size() + 2);
    all.push_back(short_entry(".          ", cluster, 0, 0x10));
    // A ".." that leads to the root holds 0, even on FAT32 where the root has a real cluster
    // number.
    all.push_back(short_entry("..         ", parent == root_cluster_ ? 0 : parent, 0, 0x10));
    all.insert(all.end(), entries.begin(), entries.end());
    write_directory(cluster, all);
}

// Writes the same table over each FAT copy. The destructor only closes the file, so chains not
// flushed are lost.
void HandBuiltImage::flush() {
    for (std::uint32_t i = 0; i < fats_; ++i) {
        write_at(fd_, fat_start_ + i * fat_bytes_, fat_.data(), fat_.size());
    }
}

void build_shared_chain(const std::string& image, std::uint32_t entries,
                        std::uint32_t chain_clusters) {
    HandBuiltImage img(image);
    // Counts "." and ".." as well, and the added cluster leaves room for write_directory's
    // padding: 2000 entries in 512-byte clusters need 126.
    std::uint32_t dir_clusters = (entries + 2) * 32 / img.cluster_bytes() + 1;
    std::uint32_t dir = img.chain(dir_clusters);
    std::uint32_t shared = img.chain(chain_clusters);
    std::vector<Slot> files;
    files.reserve(entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
        char name[12];
        numbered_name(name, 'F', i, "DAT");
        // Each file claims the full length of the chain, so its size agrees with the clusters it
        // shares.
        files.push_back(short_entry(name, shared, chain_clusters * img.cluster_bytes()));
    }
    img.write_subdirectory(dir, img.root_cluster(), files);
    img.write_directory(img.root_cluster(), {short_entry("SHARED     ", dir, 0, 0x10)});
    img.flush();
}

void build_deep_tree(const std::string& image, std::uint32_t levels, std::uint32_t name_length) {
    HandBuiltImage img(image);
    // Three slots for ".", ".." and the short entry, plus the long-name slots: 255 characters make
    // 23 slots, or 736 bytes.
    std::uint32_t per_dir = static_cast<std::uint32_t>(3 + (name_length + 12) / 13) * 32;
    std::uint32_t dir_clusters = per_dir / img.cluster_bytes() + 1;
    auto entry_for = [&](std::uint32_t level, std::uint32_t cluster) {
        char name[12];
        numbered_name(name, 'D', level, "   ");
        if (name_length <= 8) {
            // The number's last name_length digits, as the short name.
            std::string digits = std::to_string(10000000 + level).substr(8 - name_length);
            // Clears the "D" name but leaves the terminator at index 11. Level 42 with a
            // name_length of 3 then becomes "042".
            std::memset(name, ' ', 11);
            std::copy(digits.begin(), digits.end(), name);
            return std::vector<Slot>{short_entry(name, cluster, 0, 0x10)};
        }
        // Level 42 with a name_length of 12 gives "42 " and nine n's.
        std::string text = std::to_string(level) + " ";
        text += std::string(name_length - text.size(), 'n');
        return named_entry(text, name, cluster, 0, 0x10);
    };
    std::uint32_t parent = img.root_cluster();
    std::uint32_t first = img.chain(dir_clusters);
    img.write_directory(img.root_cluster(), entry_for(0, first));
    std::uint32_t cluster = first;
    for (std::uint32_t level = 1; level < levels; ++level) {
        // The child's chain is reserved before its parent is written, since the parent's entry
        // needs the child's first cluster. After the loop, cluster is the deepest directory, still
        // unwritten, and parent the one above it.
        std::uint32_t child = img.chain(dir_clusters);
        img.write_subdirectory(cluster, parent, entry_for(level, child));
        parent = cluster;
        cluster = child;
    }
    // One file at the bottom: a map with no sized file leaves the viewer's mean undefined.
    img.write_subdirectory(cluster, parent, {short_entry("LAST    TXT", img.chain(1), 100)});
    img.flush();
}

}  // namespace mirelt::test
