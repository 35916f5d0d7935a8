// Boot sectors that mkfs.fat wrote, patched one field at a time.

#include "volume/boot_sector.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/scanner/fat_fixture.h"
#include "tests/support/bytes.h"
#include "volume/scan_error.h"

namespace mirelt {
namespace {

using Sector = test::Bytes;
using test::put16;
using test::put32;

// Makes one FAT16 and one FAT32 image for the whole suite and keeps just their first 512 bytes.
// Tests share these two sectors, so a test that patches one works on a copy; a change made in
// place would reach the tests that run after it.
class BootSector : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::TempDir dir;
        test::FatImage fat16(dir, "16.img", 16 << 20, "-F 16 -s 4 -n LABEL16");
        test::FatImage fat32(dir, "32.img", 64 << 20, "-F 32 -s 1");
        fat16_ = new Sector(fat16.read_bytes());
        fat16_->resize(512);
        fat32_ = new Sector(fat32.read_bytes());
        fat32_->resize(512);
    }
    static void TearDownTestSuite() {
        delete fat16_;
        delete fat32_;
    }
    // Gives the text of the ScanError, or "" when the sector is accepted. Another exception type
    // passes through and fails the test.
    static std::string refusal(const Sector& s) {
        try {
            parse_boot_sector(s);
        } catch (const ScanError& e) {
            return e.what();
        }
        return "";
    }
    static Sector* fat16_;
    static Sector* fat32_;
};

Sector* BootSector::fat16_ = nullptr;
Sector* BootSector::fat32_ = nullptr;

TEST_F(BootSector, ReadsTheLayout) {
    FatGeometry g = parse_boot_sector(*fat16_);
    EXPECT_EQ(g.type, FatType::fat16);
    EXPECT_EQ(g.bytes_per_sector, 512u);
    EXPECT_EQ(g.cluster_bytes(), 2048u);
    EXPECT_EQ(g.label, "LABEL16");
    EXPECT_EQ(g.total_sectors, 32768u);
    // The last 32 is the root directory: 512 entries of 32 bytes fill 32 sectors of 512 bytes.
    std::uint64_t data_sectors = g.total_sectors - g.reserved_sectors - 2 * g.fat_sectors - 32;
    EXPECT_EQ(g.data_clusters, data_sectors / 4);

    FatGeometry g32 = parse_boot_sector(*fat32_);
    EXPECT_EQ(g32.type, FatType::fat32);
    EXPECT_EQ(g32.root_cluster, 2u);
    // A FAT32 root directory is a cluster chain in the data area, so no fixed sectors are set
    // aside for it.
    EXPECT_EQ(g32.root_sectors, 0u);
    EXPECT_EQ(g32.label, "");
}

// One broken field: `patch` changes a copy of the sector that `fat32` picks, and `reason` is a
// part of the expected message.
struct Refusal {
    const char* name;
    bool fat32;
    std::function<void(Sector&)> patch;
    const char* reason;
};

TEST_F(BootSector, RefusesWithTheReason) {
    const Refusal cases[] = {
        {"sector 0", false, [](Sector& b) { put16(b, 11, 0); }, "bytes per sector 0 is not"},
        {"sector 256", false, [](Sector& b) { put16(b, 11, 256); }, "bytes per sector 256 is not"},
        {"sector 1000", false, [](Sector& b) { put16(b, 11, 1000); }, "bytes per sector 1000"},
        {"sector 8192", false, [](Sector& b) { put16(b, 11, 8192); }, "bytes per sector 8192"},
        {"cluster 0", false, [](Sector& b) { b[13] = 0; }, "sectors per cluster 0 is not"},
        {"cluster 3", false, [](Sector& b) { b[13] = 3; }, "sectors per cluster 3 is not"},
        {"no reserved", false, [](Sector& b) { put16(b, 14, 0); }, "no reserved sectors"},
        {"no FAT", false, [](Sector& b) { b[16] = 0; }, "no FAT"},
        {"no sectors", false,
         [](Sector& b) {
             // The total has a 16-bit field at 19 and a 32-bit one at 32; both must be 0 for the
             // volume to have no size.
             put16(b, 19, 0);
             put32(b, 32, 0);
         },
         "total sector count is 0"},
        {"FAT size 0", false,
         [](Sector& b) {
             put16(b, 22, 0);
             // In a FAT16 sector these bytes hold other fields, which could pass for a 32-bit FAT
             // size once the 16-bit one is 0.
             put32(b, 36, 0);
         },
         "FAT size is 0"},
        {"FAT too big", false, [](Sector& b) { put16(b, 22, 20000); }, "do not fit the volume"},
        {"FAT too small", false, [](Sector& b) { put16(b, 22, 4); }, "cannot hold all"},
        {"no root", false, [](Sector& b) { put16(b, 17, 0); }, "has no root directory"},
        {"FAT32 with root entries", true, [](Sector& b) { put16(b, 17, 512); },
         "clusters make it FAT32, but the boot sector has a FAT12/16 layout"},
        {"FAT32 root 0", true, [](Sector& b) { put32(b, 44, 0); },
         "FAT32 root directory cluster 0 is out of range"},
        {"FAT32 root past the end", true, [](Sector& b) { put32(b, 44, 0x0FFFFFF8); },
         "FAT32 root directory cluster 268435448 is out of range"},
    };
    for (const Refusal& c : cases) {
        Sector s = c.fat32 ? *fat32_ : *fat16_;
        c.patch(s);
        std::string why = refusal(s);
        // Searching from position 0 matches the prefix only at the start. An accepted sector gives
        // "", which fails both checks.
        EXPECT_EQ(why.rfind("not a FAT volume: ", 0), 0u) << c.name << ": " << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
    EXPECT_EQ(refusal(Sector(100, 0)), "not a FAT volume: shorter than one sector");
}

TEST_F(BootSector, TypeFollowsTheClusterCountOnly) {
    // Fewer sectors on the same layout: the count alone decides the type.
    Sector s = *fat16_;
    FatGeometry g = parse_boot_sector(s);
    std::uint32_t meta = g.reserved_sectors + 2 * g.fat_sectors + g.root_sectors;
    // With 4 sectors per cluster, 4084 clusters take 16336 sectors after the metadata. That is the
    // largest FAT12 count; 4 sectors more make 4085, the smallest FAT16 one.
    put16(s, 19, meta + 4084 * 4);
    EXPECT_EQ(parse_boot_sector(s).type, FatType::fat12);
    put16(s, 19, meta + 4085 * 4);
    EXPECT_EQ(parse_boot_sector(s).type, FatType::fat16);
    EXPECT_EQ(parse_boot_sector(s).data_clusters, 4085u);
}

}  // namespace
}  // namespace mirelt
