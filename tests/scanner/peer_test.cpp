// Scans real images made with mkfs.fat and filled with mtools, and compares every chain
// with mshowfat and the cluster counts with fsck.fat.

#include <gtest/gtest.h>

#include <sstream>

#include "scanner/command_line.h"
#include "tests/scanner/fat_fixture.h"

namespace mirelt {
namespace {

using test::FatImage;
using test::MapFile;

// One set of values makes one volume: the size and mkfs.fat arguments build it, the rest is what
// the scan must report. The members with defaults come last, so that a case without a partition
// can leave them out.
struct VolumeCase {
    const char* name;
    std::uint64_t size_bytes;
    const char* mkfs_args;
    const char* fat_type;
    std::uint32_t sector_bytes;
    std::uint32_t expected_clusters;  // 0: whatever mkfs.fat chose
    std::uint64_t partition_offset = 0;
    const char* drive_line = "";  // how mtools.conf finds the volume in the file
};

// GoogleTest prints a failing case through this; without it the parameter would appear as a dump
// of its raw bytes.
std::ostream& operator<<(std::ostream& os, const VolumeCase& c) {
    return os << c.name;
}

class PeerComparison : public testing::TestWithParam<VolumeCase> {};

// One image is read by three programs: mirelt7 writes the map, fsck.fat supplies the totals and
// mshowfat the chain of each path. A wrong total thus shows up apart from a wrong chain.
TEST_P(PeerComparison, ChainsAndCountsMatchMtoolsAndFsck) {
    const VolumeCase& c = GetParam();
    test::TempDir dir;
    FatImage image(dir, "volume.img", c.size_bytes, c.mkfs_args, c.partition_offset);
    // The factor is 1, 2 or 8 for sectors of 512, 1024 or 4096 bytes. The file sizes expected at
    // the end use the same factor, so the two must change together.
    test::fill_typical_tree(image, c.sector_bytes / 512);

    DriveSources sources =
        test::drive_sources(dir, 'f', image.path(), c.partition_offset ? "partition=1" : "");
    std::ostringstream out, err;
    std::string map_file = dir.file("Mirelt_F.mxt");
    // The drive goes in as lower-case "f:" while the map must say "F:". A failed scan ends the
    // test here, because all that follows needs the map.
    ASSERT_EQ(run_mirelt7({"f:", "4", map_file}, sources, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "") << "a fresh volume gives no warnings";
    // This matters most for the boundary cases: 4084 clusters must be reported as FAT12, 4087 and
    // 65524 as FAT16, and 65525 as FAT32.
    EXPECT_NE(out.str().find(std::string("FAT type: ") + c.fat_type + "\n"), std::string::npos)
        << out.str();

    FatImage::FsckCounts fsck = image.fsck();
    // Checked before the map is compared: if mkfs.fat laid the volume out differently, a boundary
    // case would no longer sit on its boundary, and passing would prove nothing.
    if (c.expected_clusters) {
        ASSERT_EQ(fsck.data_clusters, c.expected_clusters) << "mkfs.fat parameters drifted";
    }
    MapFile map = test::read_map(map_file);
    EXPECT_EQ(map.drive, "F:");
    EXPECT_EQ(map.sector_len, fsck.sector_bytes);
    EXPECT_EQ(map.sector_len, c.sector_bytes);
    EXPECT_EQ(map.cluster_len, fsck.cluster_bytes);
    EXPECT_EQ(map.total_clusters, fsck.data_clusters);
    // fsck.fat's figures here are the used and the total clusters, so the free ones are their
    // difference.
    EXPECT_EQ(map.free_clusters, fsck.data_clusters - fsck.used_clusters);

    std::vector<std::string> paths = test::typical_tree_paths();
    auto chains = image.mshowfat(paths);
    bool fat32 = std::string(c.fat_type) == "FAT32";
    // On FAT32 the root directory is an ordinary cluster chain and gets an entry of its own. On
    // FAT12 and FAT16 it lies in a fixed area before the data clusters, so there is nothing to
    // list.
    ASSERT_EQ(map.entries.size(), paths.size() + (fat32 ? 1 : 0));
    if (fat32) {
        EXPECT_EQ(map.entries[0].path, "\\");
        EXPECT_EQ(map.entries[0].path_number, 0);
        EXPECT_FALSE(map.entries[0].clusters.empty());
    }
    // A cluster left out or listed twice shifts this sum. One of each would cancel out, which the
    // comparison path by path below is there to catch.
    std::uint64_t listed = 0;
    for (const test::MapEntry& e : map.entries) listed += e.clusters.size();
    EXPECT_EQ(listed, fsck.used_clusters) << "every used cluster belongs to one entry";

    for (const std::string& path : paths) {
        // The paths carry no type, so a name without a dot counts as a directory. A file without
        // an extension, or a directory with a dot, added to the typical tree would break this.
        bool directory = path.find('.') == std::string::npos;
        const test::MapEntry* e = map.find(test::map_path(path, directory));
        ASSERT_NE(e, nullptr) << path;
        EXPECT_EQ(e->clusters, chains[path]) << path;
        // The number is how many directories lie above the entry: "/README.TXT" has one slash and
        // gives 0, a file one directory down has two and gives 1.
        int depth = static_cast<int>(std::count(path.begin(), path.end(), '/')) - 1;
        EXPECT_EQ(e->path_number, depth) << path;
        // FAT records no length in a directory's own entry, so the size stays 0 even though the
        // directory has clusters.
        if (directory) {
            EXPECT_EQ(e->size, 0u) << path;
        }
    }
    // With 4096-byte sectors k is 8, so README.TXT must show 8000 bytes; with 512-byte sectors it
    // shows 1000.
    std::uint32_t k = c.sector_bytes / 512;
    EXPECT_EQ(map.find("\\README.TXT")->size, 1000 * k);
    EXPECT_EQ(map.find("\\文書\\2026年\\報告書\\会議の議事録（第三回）.txt")->size, 4000 * k);
    EXPECT_EQ(map.find("\\empty.txt")->size, 0u);
}

// Boundary counts: mkfs.fat -a -g 1/1 keeps the layout exact, so the sizes give these
// cluster counts (asserted through fsck.fat).
INSTANTIATE_TEST_SUITE_P(
    Volumes, PeerComparison,
    testing::Values(
        VolumeCase{"floppy", 1474560, "-F 12", "FAT12", 512, 2847},
        VolumeCase{"fat16", 16 << 20, "-F 16 -s 4", "FAT16", 512, 0},
        VolumeCase{"fat32", 80 << 20, "-F 32 -s 1", "FAT32", 512, 0},
        VolumeCase{"fat12_sector1024", 4 << 20, "-F 12 -S 1024 -s 1", "FAT12", 1024, 0},
        VolumeCase{"fat16_sector1024", 24 << 20, "-F 16 -S 1024 -s 2", "FAT16", 1024, 0},
        VolumeCase{"fat16_sector4096", 64 << 20, "-F 16 -S 4096 -s 1", "FAT16", 4096, 0},
        VolumeCase{"fat32_sector4096", 300 << 20, "-F 32 -S 4096 -s 1", "FAT32", 4096, 0},
        VolumeCase{"fat12_4084", 4141 * 512, "-a -g 1/1 -F 12 -s 1 -R 1 -r 512", "FAT12", 512,
                   4084},
        VolumeCase{"fat16_4087", 4152 * 512, "-a -g 1/1 -F 16 -s 1 -R 1 -r 512", "FAT16", 512,
                   4087},
        VolumeCase{"fat16_65524", 66069 * 512, "-a -g 1/1 -F 16 -s 1 -R 1 -r 512", "FAT16", 512,
                   65524},
        VolumeCase{"fat32_65525", 66581 * 512, "-a -g 1/1 -F 32 -s 1 -R 32", "FAT32", 512, 65525},
        VolumeCase{"mbr_partition", 40 << 20, "-F 16", "FAT16", 512, 0, 1 << 20, "partition=1"},
        VolumeCase{"byte_offset", 40 << 20, "-F 32 -s 1", "FAT32", 512, 0, 1 << 20,
                   "offset=1048576"}),
    [](const testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelt
