// The yardstick for mirelt7 on exFAT: the least a program must do to write the same map of
// an intact exFAT volume. It maps the image, counts the free clusters in the allocation
// bitmap, walks every directory's entry sets, every chain and run, and writes the map; no
// checksums, no hashes, no warnings, no damage handling.
//
//   exfat_floor IMAGE DRIVE OUTPUT    (DRIVE as in the map's header, e.g. P:)

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "floor_io.h"
#include "scanner/map_writer.h"
#include "scanner/names.h"
#include "scanner/output_sink.h"

namespace {

const std::uint8_t* image;
// max_cluster is the highest valid cluster number, one more than the count, since numbering starts
// at 2.
std::uint32_t cluster_bytes, max_cluster;
// Byte offset of cluster 2; cluster c lies (c - 2) * cluster_bytes further on.
std::uint64_t heap_offset;
const std::uint32_t* fat;
mirelt::MapWriter* map;

// Builds a little-endian value of up to 8 bytes from the top byte down, so p needs no alignment:
// 34h 12h gives 12h, then 1234h.
std::uint64_t le(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The clusters of a chain, or of a run of `length` bytes when there is no chain.
void clusters_of(std::uint32_t c, bool run, std::uint64_t length, std::vector<std::uint32_t>& out) {
    out.clear();
    if (run) {
        // Rounds up: 5000 bytes in clusters of 4096 make two, c and c + 1.
        const std::uint64_t n = (length + cluster_bytes - 1) / cluster_bytes;
        for (std::uint64_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint32_t>(c + i));
        return;
    }
    // Any value outside the valid range ends the chain, the end mark as well as 0.
    while (c >= 2 && c <= max_cluster) {
        out.push_back(c);
        c = fat[c];
    }
}

// Goes depth first, writing each entry before its children. On entry path must end in a backslash;
// each name is appended to it and cut off again, so the caller gets its path back unchanged.
void walk(const std::vector<std::uint32_t>& dir, std::string& path, int depth, bool root) {
    // The clusters are joined into one buffer because an entry set may run from one cluster into
    // another that is not next to it on the volume.
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t c : dir) {
        const std::uint8_t* d = image + heap_offset + std::uint64_t{c - 2} * cluster_bytes;
        bytes.insert(bytes.end(), d, d + cluster_bytes);
    }
    std::vector<std::uint32_t> clusters;
    std::vector<std::uint16_t> name;
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        const std::uint8_t* e = bytes.data() + at;
        // A type of 0 marks the end of the directory.
        if (e[0] == 0) return;
        const std::size_t parent = path.size();
        if (root && (e[0] == 0x81 || e[0] == 0x82)) {
            path += e[0] == 0x81 ? "<Allocation Bitmap>" : "<Up-case Table>";
            clusters_of(static_cast<std::uint32_t>(le(e + 20, 4)), false, 0, clusters);
            map->entry(0, path, le(e + 24, 8), clusters);
            path.resize(parent);
            continue;
        }
        // Only file entries in use have type 85h; labels and deleted sets are passed over.
        if (e[0] != 0x85) continue;
        // The stream entry follows the file entry and holds the name length, first cluster and
        // size.
        const std::uint8_t* s = e + 32;
        const std::size_t length = s[3];
        name.clear();
        // Each name entry holds 15 UTF-16 units from byte 2 on. Unit 17 is in the second name
        // entry, at byte 2 + 2 * 2 = 6.
        for (std::size_t k = 0; k < length; ++k) {
            name.push_back(
                static_cast<std::uint16_t>(le(s + 32 * (1 + k / 15) + 2 + 2 * (k % 15), 2)));
        }
        mirelt::append_utf16_as_utf8(path, name);
        const bool directory = le(e + 4, 2) & 0x10;
        if (directory) path += '\\';
        const std::uint64_t size = le(s + 24, 8);
        const std::uint32_t start = static_cast<std::uint32_t>(le(s + 20, 4));
        // Flag 2 means the file is one contiguous run and the FAT does not describe it.
        clusters_of(start, s[1] & 2, size, clusters);
        if (start == 0) clusters.clear();
        // Capping the depth keeps the path number to one digit.
        map->entry(std::min(depth, 9), path, directory ? 0 : size, clusters);
        if (directory && !clusters.empty()) walk(clusters, path, depth + 1, false);
        path.resize(parent);
        // e[1] counts the entries after this one in its set. With 3, this adds 96 and the loop 32
        // more.
        at += 32 * std::size_t{e[1]};
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: exfat_floor IMAGE DRIVE OUTPUT\n");
        return 2;
    }
    image = map_whole_image(argv[1]);
    if (image == nullptr) return 1;
    const std::uint8_t* b = image;
    // Both sizes are stored as powers of two: 9 and 3 give sectors of 512 and clusters of 4096
    // bytes.
    const std::uint32_t sector = 1u << b[108];
    cluster_bytes = sector << b[109];
    fat = reinterpret_cast<const std::uint32_t*>(image + le(b + 80, 4) * sector);
    heap_offset = le(b + 88, 4) * sector;
    const auto clusters = static_cast<std::uint32_t>(le(b + 92, 4));
    max_cluster = clusters + 1;
    const auto root = static_cast<std::uint32_t>(le(b + 96, 4));

    // The bitmap: the root's 81h entry.
    std::vector<std::uint32_t> root_clusters, bitmap_clusters;
    clusters_of(root, false, 0, root_clusters);
    const std::uint8_t* r = image + heap_offset + std::uint64_t{root - 2} * cluster_bytes;
    std::uint64_t used = 0;
    for (std::uint32_t at = 0; at < cluster_bytes; at += 32) {
        if (r[at] != 0x81) continue;
        clusters_of(static_cast<std::uint32_t>(le(r + at + 20, 4)), false, 0, bitmap_clusters);
        // One bit per cluster, rounded up to whole bytes: 10 clusters take 2. Counting down keeps
        // the slack after the bitmap out of the sum.
        std::uint64_t left = (std::uint64_t{clusters} + 7) / 8;
        for (std::uint32_t c : bitmap_clusters) {
            const std::uint8_t* p = image + heap_offset + std::uint64_t{c - 2} * cluster_bytes;
            for (std::uint32_t i = 0; i < cluster_bytes && left > 0; ++i, --left) {
                used += std::popcount(p[i]);
            }
        }
        break;
    }

    int out_fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out_fd < 0) return 1;
    FdSink sink(out_fd);
    mirelt::MapWriter writer(sink);
    // walk writes through this pointer, so it must be set first.
    map = &writer;
    writer.header(argv[2], sector, cluster_bytes, static_cast<std::uint32_t>(clusters - used),
                  clusters);
    std::string path = "\\";
    writer.entry(0, path, 0, root_clusters);
    walk(root_clusters, path, 0, true);
    writer.finish();
    // A write error may show only on close, so its result decides the exit status.
    return ::close(out_fd) == 0 ? 0 : 1;
}
