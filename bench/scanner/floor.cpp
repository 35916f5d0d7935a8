// The yardstick for mirelt7's speed: the least a program must do to write the same map of
// an intact FAT32 volume. It maps the image, counts the free clusters, walks every
// directory and every chain, and writes the map; no checks, no warnings, no damage
// handling, ASCII short names only. With --compare-copies it also compares the two FAT
// copies, as every scan must (mirelt7 warns when they differ): the least a scan costs.
//
//   floor IMAGE DRIVE OUTPUT [--compare-copies]    (DRIVE as in the map's header, e.g. P:)

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "floor_io.h"
#include "scanner/map_writer.h"
#include "scanner/output_sink.h"

namespace {

const std::uint8_t* image;
// max_cluster is the cluster count plus one, as the first cluster is number 2.
std::uint32_t cluster_bytes, max_cluster;
// Byte offset of cluster 2, where the data area begins.
std::uint64_t data_offset;
const std::uint32_t* fat;

std::uint32_t le16(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return le16(p) | (le16(p + 2) << 16);
}

mirelt::MapWriter* map;

// Only the low 28 bits of a FAT32 entry are the cluster number. The end mark and 0 both fall
// outside the valid range and stop the loop, so a file without clusters gives an empty list.
void chain(std::uint32_t c, std::vector<std::uint32_t>& clusters) {
    clusters.clear();
    while (c >= 2 && c <= max_cluster) {
        clusters.push_back(c);
        c = fat[c] & 0x0FFFFFFF;
    }
}

void entry(int depth, const std::string& path, std::uint32_t size,
           const std::vector<std::uint32_t>& clusters) {
    map->entry(std::min(depth, 9), path, size, clusters);
}

// For example E9h becomes C3h A9h: the upper bits go into the lead byte, the low six into the byte
// after it.
void append_utf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Writes each entry before descending into it. path must end in a backslash on entry and is back
// to the same text on return, since each name is cut off once its entry is done.
void walk(std::uint32_t dir_cluster, std::string& path, int depth) {
    std::vector<std::uint32_t> dir_clusters, clusters;
    chain(dir_cluster, dir_clusters);
    // Room for 20 pieces of 13 units, the most a long name takes. This state lives outside the
    // cluster loop so that a name may begin in one cluster and end in the next.
    std::vector<std::uint16_t> units(260);
    std::size_t long_length = 0;
    bool have_long = false;
    for (std::uint32_t dc : dir_clusters) {
        const std::uint8_t* d = image + data_offset + std::uint64_t{dc - 2} * cluster_bytes;
        for (std::uint32_t at = 0; at < cluster_bytes; at += 32) {
            const std::uint8_t* e = d + at;
            if (e[0] == 0) return;
            // A deleted entry also drops any long name collected so far, which would otherwise go
            // to the next file.
            if (e[0] == 0xE5) {
                have_long = false;
                continue;
            }
            if ((e[11] & 0x3F) == 0x0F) {
                // The units are not contiguous: they lie around the attribute, checksum and
                // cluster fields of the entry.
                static constexpr int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
                std::size_t seq = (e[0] & 0x1F) - 1;
                // The last piece is stored first and carries 40h, so it sets the length. A first
                // byte of 42h gives seq 1, a length of 26 and units 13 to 25; piece 1 then fills 0
                // to 12.
                if (e[0] & 0x40) {
                    have_long = true;
                    long_length = (seq + 1) * 13;
                    std::fill(units.begin(), units.end(), 0xFFFF);
                }
                for (int i = 0; i < 13; ++i)
                    units[seq * 13 + i] = static_cast<std::uint16_t>(le16(e + offsets[i]));
                continue;
            }
            // Skips volume labels and the dot entries; following those would lead back into this
            // directory or its parent without end.
            if (e[11] & 0x08 || e[0] == '.') {
                have_long = false;
                continue;
            }
            std::size_t parent = path.size();
            if (have_long) {
                // A name ends at a 0 unit, but one that fills its last piece exactly has none, so
                // the length is a bound too.
                for (std::size_t i = 0; i < long_length && units[i] != 0 && units[i] != 0xFFFF; ++i)
                    append_utf8(path, units[i]);
            } else {
                // Short names are padded with blanks, 8 bytes for the base and 3 for the
                // extension.
                std::size_t n = 8;
                while (n > 0 && e[n - 1] == ' ') --n;
                // Bit 08h of byte 12 means the base is shown in lower case, and 10h the same for
                // the extension: README and TXT with 18h give readme.txt.
                for (std::size_t i = 0; i < n; ++i)
                    path += static_cast<char>(e[12] & 0x08 && e[i] >= 'A' && e[i] <= 'Z' ? e[i] + 32
                                                                                         : e[i]);
                std::size_t x = 3;
                while (x > 0 && e[8 + x - 1] == ' ') --x;
                if (x > 0) path += '.';
                for (std::size_t i = 0; i < x; ++i)
                    path += static_cast<char>(e[12] & 0x10 && e[8 + i] >= 'A' && e[8 + i] <= 'Z'
                                                  ? e[8 + i] + 32
                                                  : e[8 + i]);
            }
            have_long = false;
            bool directory = e[11] & 0x10;
            if (directory) path += '\\';
            // The first cluster is stored in two halves, the low one at 26 and the high one at 20.
            std::uint32_t start = le16(e + 26) | (le16(e + 20) << 16);
            chain(start, clusters);
            entry(depth, path, directory ? 0 : le32(e + 28), clusters);
            // Cluster numbers below 2 have no place in the data area, so such a directory is
            // listed but not entered.
            if (directory && start >= 2) walk(start, path, depth + 1);
            path.resize(parent);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool compare_copies = argc == 5 && std::strcmp(argv[4], "--compare-copies") == 0;
    if (argc != 4 && !compare_copies) {
        std::fprintf(stderr, "usage: floor IMAGE DRIVE OUTPUT [--compare-copies]\n");
        return 2;
    }
    image = map_whole_image(argv[1]);
    if (image == nullptr) return 1;
    const std::uint8_t* b = image;
    std::uint32_t sector = le16(b + 11), spc = b[13], reserved = le16(b + 14), fats = b[16];
    std::uint32_t fat_sectors = le32(b + 36), total = le32(b + 32), root = le32(b + 44);
    cluster_bytes = sector * spc;
    // The data area follows the reserved sectors and all FAT copies: 32 reserved and two FATs of
    // 1000 sectors put it at sector 2032.
    data_offset = (std::uint64_t{reserved} + std::uint64_t{fats} * fat_sectors) * sector;
    // The division drops a partial cluster at the end of the volume.
    std::uint32_t clusters = static_cast<std::uint32_t>((total - data_offset / sector) / spc);
    max_cluster = clusters + 1;
    fat = reinterpret_cast<const std::uint32_t*>(image + std::uint64_t{reserved} * sector);
    std::uint32_t free = 0;
    for (std::uint32_t c = 2; c <= max_cluster; ++c) free += (fat[c] & 0x0FFFFFFF) == 0;
    if (compare_copies && fats > 1) {
        // The distance is in 4-byte entries, not bytes: 1000 sectors of 512 bytes are 128,000
        // entries.
        const auto* copy = fat + std::uint64_t{fat_sectors} * sector / 4;
        // Compares entries 0 to max_cluster only, as the rest of the last FAT sector belongs to no
        // cluster. A difference is reported, but the map is still written.
        if (std::memcmp(fat, copy, (std::size_t{max_cluster} + 1) * 4) != 0)
            std::fprintf(stderr, "the FAT copies differ\n");
    }

    int out_fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out_fd < 0) return 1;
    FdSink sink(out_fd);
    mirelt::MapWriter writer(sink);
    map = &writer;
    writer.header(argv[2], sector, cluster_bytes, free, clusters);
    std::string path = "\\";
    std::vector<std::uint32_t> root_clusters;
    // On FAT32 the root directory is an ordinary chain. It has no entry of its own, so it is
    // written here before the walk.
    chain(root, root_clusters);
    entry(0, path, 0, root_clusters);
    walk(root, path, 0);
    writer.finish();
    return ::close(out_fd) == 0 ? 0 : 1;
}
