#pragma once

// Hostile trees built by hand on an image that mkfs.fat made: directory entries and FAT
// chains written straight into the file, for shapes mtools cannot make in reasonable time
// (ten thousand nested directories, thousands of entries on one chain). Used by the tests
// and by the scanner's bench script; plain C++, no test framework.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mirelt::test {

using Slot = std::array<std::uint8_t, 32>;

// A short directory entry; attr 0x20 for a file, 0x10 for a directory.
Slot short_entry(const char (&name)[12], std::uint32_t cluster, std::uint32_t size,
                 std::uint8_t attr = 0x20);
// Slot `ord` of a long name: its 13 characters from text (ASCII), 0 and 0xFFFF after it.
Slot long_slot(std::uint8_t ord, const std::string& text, std::uint8_t checksum);
// The checksum long-name slots carry of an 11-byte short name.
std::uint8_t checksum_of(const char (&name)[12]);
// All slots of a long name (last slot first) followed by its short entry.
std::vector<Slot> named_entry(const std::string& long_name, const char (&short_name)[12],
                              std::uint32_t cluster, std::uint32_t size, std::uint8_t attr);

// An image file whose layout comes from its boot sector (FAT16 or FAT32, as mkfs.fat
// makes them); clusters are handed out from the first free one on, in order.
class HandBuiltImage {
  public:
    explicit HandBuiltImage(const std::string& path);
    ~HandBuiltImage();
    HandBuiltImage(const HandBuiltImage&) = delete;
    HandBuiltImage& operator=(const HandBuiltImage&) = delete;

    std::uint32_t cluster_bytes() const { return cluster_bytes_; }
    std::uint32_t root_cluster() const { return root_cluster_; }  // 0 on FAT16
    // A new chain of `count` consecutive clusters ending in an end mark; its first.
    std::uint32_t chain(std::uint32_t count);
    // Writes the entries into a directory: the root (0 for FAT16's fixed root), or a
    // chain from chain(), which must be long enough.
    void write_directory(std::uint32_t first_cluster, const std::vector<Slot>& entries);
    // ".", ".." and then the entries.
    void write_subdirectory(std::uint32_t cluster, std::uint32_t parent,
                            const std::vector<Slot>& entries);
    // Both FATs, written at the end (or here).
    void flush();

  private:
    void set_fat(std::uint32_t cluster, std::uint32_t value);

    int fd_ = -1;
    int bits_ = 16;
    std::uint32_t sector_ = 512, cluster_bytes_ = 0, root_cluster_ = 0;
    std::uint64_t fat_start_ = 0, fat_bytes_ = 0, root_start_ = 0, data_start_ = 0;
    std::uint32_t fats_ = 2, next_free_ = 0;
    std::vector<std::uint8_t> fat_;
};

// FAT16: one folder "\SHARED\" of `entries` files that all start on one chain of
// `chain_clusters` clusters (cross-linked files, as damage or an attack leaves them).
void build_shared_chain(const std::string& image, std::uint32_t entries,
                        std::uint32_t chain_clusters);
// `levels` directories each inside the one before; each level's name has name_length
// characters (a long name above 8), so the deepest path is about levels * (name_length + 1)
// bytes. The deepest directory holds one file, LAST.TXT, of one cluster.
void build_deep_tree(const std::string& image, std::uint32_t levels, std::uint32_t name_length);

}  // namespace mirelt::test
