// The FAT read through a mapping and read plainly give the same map, byte for byte, and
// the same warnings: on intact and damaged volumes, in partitions whose start is not on a
// page, on truncated images (where only the plain reading applies) and on a large FAT. A
// mapping whose pages are let go of as it is read still reads the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "scanner/fat_table.h"
#include "scanner/map_writer.h"
#include "scanner/output_sink.h"
#include "scanner/volume_scan.h"
#include "tests/scanner/fat_fixture.h"
#include "tests/scanner/hand_built_image.h"
#include "tests/scanner/string_sink.h"
#include "tests/scanner/unmapped_source.h"
#include "tests/support/temp_dir.h"
#include "volume/block_source.h"
#include "volume/boot_sector.h"
#include "volume/volume_location.h"

namespace mirelt {
namespace {

using test::StringSink;

struct Outcome {
    std::string map;
    std::string warnings;
    ScanSummary summary;
};

Outcome scan(BlockSource& file, std::uint64_t offset, int partition) {
    VolumeExtent extent = locate_volume(file, offset, partition);
    WindowBlockSource volume(file, extent.start, extent.length);
    StringSink sink;
    MapWriter map(sink);
    std::ostringstream out, warn;
    Outcome o;
    o.summary = scan_volume(volume, "V:", ScanOptions::from_bits(7), map, out, warn);
    map.finish();
    o.map = std::move(sink.text);
    o.warnings = warn.str();
    return o;
}

void expect_same(const Outcome& a, const Outcome& b, const std::string& what) {
    EXPECT_EQ(a.map.size(), b.map.size()) << what;
    EXPECT_TRUE(a.map == b.map) << what;
    EXPECT_EQ(a.warnings, b.warnings) << what;
    EXPECT_EQ(a.summary.entries, b.summary.entries) << what;
    EXPECT_EQ(a.summary.used_clusters, b.summary.used_clusters) << what;
    EXPECT_EQ(a.summary.free_clusters, b.summary.free_clusters) << what;
    EXPECT_EQ(a.summary.warnings, b.summary.warnings) << what;
}

std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (std::uint32_t{b[at + 1]} << 8);
}

struct VariantCase {
    const char* name;
    std::uint64_t image_bytes;
    const char* mkfs_args;
    std::uint64_t offset = 0;  // a partition at this byte
    // Fills the image; returns false when it is too large to hold in memory as well.
    std::function<void(test::FatImage&)> fill;
    bool mapped = true;     // whether the FAT can be mapped at all
    bool in_memory = true;  // also scanned from a copy in memory
    const char* warning = "";
};

void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadingVariants : public testing::TestWithParam<VariantCase> {};

TEST_P(ReadingVariants, MappedAndPlainReadingWriteTheSameMap) {
    const VariantCase& c = GetParam();
    test::TempDir dir;
    test::FatImage image(dir, "variant.img", c.image_bytes, c.mkfs_args, c.offset);
    c.fill(image);
    int partition = c.offset ? 1 : 0;

    FileBlockSource file(image.path());
    test::UnmappedBlockSource plain(file);
    Outcome mapped = scan(file, 0, partition);
    Outcome read = scan(plain, 0, partition);
    EXPECT_NE(mapped.summary.entries, 0u);
    EXPECT_NE(mapped.warnings.find(c.warning), std::string::npos) << mapped.warnings;
    expect_same(mapped, read, "mapped file and plain reading");
    if (c.in_memory) {
        std::vector<std::uint8_t> bytes = image.read_bytes();
        MemoryBlockSource memory(bytes);
        expect_same(mapped, scan(memory, 0, partition), "mapped file and memory");
    }

    // The mapping is used where it can be, and not where the FAT is cut short.
    VolumeExtent extent = locate_volume(file, 0, partition);
    WindowBlockSource volume(file, extent.start, extent.length);
    std::vector<std::uint8_t> boot(512);
    volume.read(0, boot);
    FatTable fat = FatTable::read(volume, parse_boot_sector(boot));
    EXPECT_EQ(fat.mapped(), c.mapped);
    WindowBlockSource plain_volume(plain, extent.start, extent.length);
    EXPECT_FALSE(FatTable::read(plain_volume, parse_boot_sector(boot)).mapped());
}

// The kibibytes of this process's memory that hold pages of the mapping at `address`.
long resident_kib(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        // A mapping's first line starts with its address range; its fields follow.
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &from, &to) == 2) {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            return std::stol(line.substr(4));
        }
    }
    return -1;
}

// A range that starts inside a page, let go of piece by piece as a pass over a FAT does
// (ends inside pages, one call going back), reads what the file holds wherever it is read
// again; what is let go of leaves this process's memory, in whole huge-page stretches.
TEST(MappedRangeRelease, PagesLetGoOfReadTheSameAgain) {
    test::TempDir dir;
    constexpr std::size_t huge = MappedRange::kHugePageBytes;
    std::string bytes(3 * huge + 5 * 4096 + 100, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    FileBlockSource file(dir.write("range.bin", bytes));
    const std::size_t from = 1000, length = bytes.size() - from;
    MappedRange range = file.map(from, length);
    ASSERT_FALSE(range.empty());
    auto matches = [&] {
        std::span<const std::uint8_t> seen = range.bytes();
        return seen.size() == length &&
               std::equal(seen.begin(), seen.end(), bytes.begin() + from,
                          [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    };
    EXPECT_TRUE(matches());
    const long whole_kib = resident_kib(range.bytes().data());
    EXPECT_GE(whole_kib, static_cast<long>(length / 1024)) << "every page read is resident";
    for (std::size_t end : {std::size_t{3000}, huge + 9000, std::size_t{4000}, 2 * huge + 16383,
                            length, length + 4096}) {
        SCOPED_TRACE(end);
        range.release_before(end);
        EXPECT_TRUE(matches());
    }
    // Let go of before 2 huge pages and a bit, and read nothing more: at least one whole
    // huge page's stretch has left memory, whatever the mapping's alignment.
    MappedRange second = file.map(from, length);
    ASSERT_FALSE(second.empty());
    volatile std::uint8_t sink = 0;
    for (std::size_t i = 0; i < length; i += 4096) sink = sink + second.bytes()[i];
    const long before = resident_kib(second.bytes().data());
    second.release_before(2 * huge + 100);
    const long after = resident_kib(second.bytes().data());
    EXPECT_LE(after, before - static_cast<long>(huge / 1024));
    EXPECT_GE(after, static_cast<long>(huge / 1024) - 4) << "the last huge page's stretch stays";
    // A view of memory has nothing to let go of.
    std::vector<std::uint8_t> memory(bytes.begin(), bytes.end());
    MemoryBlockSource source(memory);
    MappedRange view = source.map(0, memory.size());
    view.release_before(memory.size());
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), view.bytes().begin()));
}

void typical(test::FatImage& image) {
    test::fill_typical_tree(image, 1);
}

// The typical tree, then cross-linked and with the second FAT differing.
void damaged_fat16(test::FatImage& image) {
    test::fill_typical_tree(image, 1);
    std::vector<std::uint8_t> b = image.read_bytes();
    std::size_t fat = le16(b, 14) * 512, fat_bytes = le16(b, 22) * 512;
    auto chains = image.mshowfat({"/README.TXT"});
    for (std::uint32_t c : {3u, 40u, 41u, 300u}) b[fat + fat_bytes + c * 2] ^= 0x5A;
    // Cluster 3's successor in the first FAT now leads into README.TXT's chain.
    std::uint32_t first = chains["/README.TXT"].front();
    b[fat + 3 * 2] = static_cast<std::uint8_t>(first);
    b[fat + 3 * 2 + 1] = static_cast<std::uint8_t>(first >> 8);
    image.write_bytes(b);
}

void truncated_in_the_fat(test::FatImage& image) {
    test::fill_typical_tree(image, 1);
    test::must_run("truncate -s 300000 " + test::quote(image.path()));
}

void hostile_fat32(test::FatImage& image) {
    test::build_deep_tree(image.path(), 600, 30);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingVariants,
    testing::Values(VariantCase{"fat12", 1474560, "-F 12", 0, typical},
                    VariantCase{"fat16_damaged", 16 << 20, "-F 16 -s 4", 0, damaged_fat16, true,
                                true, "the FAT copies differ in"},
                    // 63 sectors: the volume, and so its FAT, starts inside a page.
                    VariantCase{"fat32_partition_off_page", 80 << 20, "-F 32 -s 1", 63 * 512,
                                typical},
                    VariantCase{"fat32_truncated_in_the_fat", 80 << 20, "-F 32 -s 1", 0,
                                truncated_in_the_fat, false, true, "the image is truncated"},
                    // Four million clusters on a sparse image, too large to copy into memory here.
                    VariantCase{"fat32_large_sparse", std::uint64_t{2} << 30, "-F 32 -s 1", 0,
                                hostile_fat32, true, false, "shown shortened"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelt
