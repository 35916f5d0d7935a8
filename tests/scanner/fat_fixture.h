#pragma once

// Real FAT images for the scanner tests: made with mkfs.fat and filled with mtools in a
// fresh temp dir, patched byte by byte for the damaged cases, and the map that the
// scanner writes read back.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/drive_table.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace mirelt::test {

std::string quote(const std::string& s);

// Runs a shell command line with mtools kept away from the user's settings; standard
// output and error together.
ChildOutcome run(const std::string& command);
// Same, failing the test when the command fails.
std::string must_run(const std::string& command);

// One image file and the mtools calls that fill it; paths are mtools paths ("/a/b.txt").
class FatImage {
  public:
    // mkfs_args go to mkfs.fat; size_sectors 512-byte sectors of the file (made sparse).
    // offset: where the volume starts in the file (a partitioned image).
    FatImage(const TempDir& dir, const std::string& name, std::uint64_t size_bytes,
             const std::string& mkfs_args, std::uint64_t offset = 0);

    const std::string& path() const { return path_; }
    std::uint64_t offset() const { return offset_; }
    std::string mtools_image() const;  // the -i argument

    void mkdir(const std::string& path) const;
    // Copies a file of `size` bytes to `path`.
    void put(const std::string& path, std::size_t size) const;
    // Copies many files of the given sizes into one directory in one mtools call.
    void put_many(const std::string& dir,
                  const std::vector<std::pair<std::string, std::size_t>>& files) const;
    void remove(const std::string& path) const;

    // The chain mshowfat gives for each path, in one call.
    std::map<std::string, std::vector<std::uint32_t>> mshowfat(
        const std::vector<std::string>& paths) const;

    struct FsckCounts {
        std::uint32_t data_clusters = 0;
        std::uint32_t used_clusters = 0;
        std::uint32_t sector_bytes = 0;
        std::uint32_t cluster_bytes = 0;
    };
    FsckCounts fsck() const;

    std::vector<std::uint8_t> read_bytes() const;
    void write_bytes(const std::vector<std::uint8_t>& bytes) const;

  private:
    const TempDir& dir_;
    std::string path_;
    std::uint64_t offset_;
};

// A directory tree with nested, long, Japanese and fragmented files on an image.
void fill_typical_tree(const FatImage& image, std::size_t scale);
// The mtools paths of everything that fill_typical_tree leaves on the image.
std::vector<std::string> typical_tree_paths();

struct MapEntry {
    int path_number = 0;
    std::string path;  // as written, "\a\b.txt"
    std::uint64_t size = 0;
    std::vector<std::uint32_t> clusters;
};
struct MapFile {
    std::string drive;  // "C:"
    std::uint32_t sector_len = 0, cluster_len = 0, free_clusters = 0, total_clusters = 0;
    std::vector<MapEntry> entries;
    const MapEntry* find(const std::string& path) const;
};
// Reads a map the way the scanner writes it, failing the test at any departure from the
// format (line ends, quoting, 16 numbers a line, commas).
MapFile read_map(const std::string& path);

// "\a\b\" for "/a/b" (directory) and back.
std::string map_path(const std::string& mtools_path, bool directory);
std::string mtools_path(const std::string& map_path);

// Writes the file's pages out and drops them from memory, so that it is read from the disk
// next, as a drive just plugged in is (where the file system lets go of them).
void drop_cached_pages(const std::string& path);

// A drive table source naming one drive.
DriveSources drive_sources(const TempDir& dir, char letter, const std::string& file,
                           const std::string& extra = "");

}  // namespace mirelt::test
