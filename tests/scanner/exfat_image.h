#pragma once

// exFAT images for the scanner tests. Debian's tools cannot put files into an exFAT image
// without mounting it, so mkfs.exfat makes the volume and this writer adds the tree: entry
// sets in the directories, FAT chains or NoFatChain runs, the allocation bitmap. Every
// image is checked with fsck.exfat -n once written.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace mirelt::test {

class ExfatImage {
  public:
    enum class Layout {
        run,         // consecutive clusters, NoFatChain
        chained,     // consecutive clusters with a FAT chain
        fragmented,  // every other free cluster, with a FAT chain
    };

    enum class Table { mbr, gpt };
    // mkfs.exfat with clusters of cluster_bytes on a sparse file of size_bytes. With an
    // offset, the volume is a partition that starts there: in an MBR (type 07h) or a GUID
    // partition table (basic data, the table's backup after it).
    ExfatImage(const TempDir& dir, const std::string& name, std::uint64_t size_bytes,
               std::uint32_t cluster_bytes, const std::string& label = "", std::uint64_t offset = 0,
               Table table = Table::mbr);

    // Paths are "a/b/c"; folders on the way are made as chained folders.
    void folder(const std::string& path, Layout layout = Layout::chained);
    void file(const std::string& path, std::uint64_t size, Layout layout);
    // A set marked not in use, as a deleted file leaves it: its clusters are free.
    void deleted(const std::string& path, std::uint64_t size);
    // Lays out everything added and writes it; then fsck.exfat -n must call it clean
    // (a gtest failure otherwise).
    void write();

    const std::string& path() const { return path_; }
    std::uint64_t offset() const { return offset_; }
    std::uint32_t cluster_bytes() const { return cluster_bytes_; }
    std::uint32_t cluster_count() const { return cluster_count_; }
    std::uint64_t heap_offset() const { return heap_offset_; }  // bytes, from the volume
    // The clusters the writer gave each path ("a/b.txt"), after write().
    const std::map<std::string, std::vector<std::uint32_t>>& clusters() const { return clusters_; }
    std::uint32_t used_clusters() const;

    // For the damaged cases, after write(): where a path's entry set lies (bytes from the
    // volume's start), and changes to the volume.
    std::uint64_t set_offset(const std::string& path) const { return set_offsets_.at(path); }
    std::uint64_t fat_offset() const { return fat_offset_; }
    std::uint32_t root_cluster() const { return root_cluster_; }
    void patch(std::uint64_t at, const std::vector<std::uint8_t>& bytes) const {
        write_at(at, bytes);
    }
    // Inverts a byte, so it differs whatever it was (mkfs.exfat's serial differs from image to
    // image).
    void flip(std::uint64_t at) const {
        write_at(at, {static_cast<std::uint8_t>(~read_at(at, 1)[0])});
    }
    void patch32(std::uint64_t at, std::uint32_t value) const;
    void patch64(std::uint64_t at, std::uint64_t value) const;
    // Sets a FAT entry of the first FAT.
    void set_fat(std::uint32_t cluster, std::uint32_t value) const {
        patch32(fat_offset_ + std::uint64_t{cluster} * 4, value);
    }
    // Marks a cluster free in the allocation bitmap.
    void free_in_bitmap(std::uint32_t cluster);
    // Writes the path's entry set checksum again, after a patch of the set.
    void reseal(const std::string& path) const;

  private:
    struct Node {
        std::string name;
        bool directory = false;
        bool deleted = false;
        std::uint64_t size = 0;
        Layout layout = Layout::chained;
        std::vector<std::size_t> children;
    };

    std::size_t node(const std::string& path, bool directory);
    std::vector<std::uint32_t> allocate(std::uint64_t count, Layout layout);
    void chain(const std::vector<std::uint32_t>& clusters);
    void lay_out(std::size_t index, const std::string& path,
                 const std::vector<std::uint32_t>& clusters);
    std::vector<std::uint8_t> entry_set(const Node& n, std::uint32_t first, std::uint64_t length);
    void read_volume();
    void write_back();
    void write_bitmap() const;
    std::vector<std::uint8_t> read_at(std::uint64_t at, std::size_t n) const;
    void write_at(std::uint64_t at, const std::vector<std::uint8_t>& bytes) const;
    std::uint64_t cluster_at(std::uint32_t c) const;

    std::string path_;
    std::uint64_t offset_;
    std::uint32_t cluster_bytes_;
    std::uint32_t sector_bytes_ = 512;
    std::uint32_t cluster_count_ = 0;
    std::uint64_t fat_offset_ = 0, heap_offset_ = 0;
    std::uint32_t root_cluster_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint8_t> bitmap_;
    std::vector<std::uint32_t> bitmap_clusters_;
    std::vector<std::uint16_t> upper_;
    std::vector<std::uint8_t> root_head_;  // the entries mkfs.exfat wrote in the root
    std::vector<Node> nodes_;              // nodes_[0] is the root
    std::uint32_t cursor_ = 2;
    std::map<std::string, std::vector<std::uint32_t>> clusters_;
    std::map<std::string, std::uint64_t> set_offsets_;
};

// Japanese, long and deep names, runs, chains and fragmented files, deleted sets; sizes
// scale with the cluster size.
void fill_exfat_tree(ExfatImage& image);

}  // namespace mirelt::test
