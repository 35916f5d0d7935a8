// Scans exFAT images that mkfs.exfat made and the test writer filled, and compares every
// entry's clusters with sleuthkit's (fls and istat) and with what the writer put there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "scanner/command_line.h"
#include "scanner/exfat_directory.h"
#include "tests/scanner/exfat_image.h"
#include "tests/scanner/fat_fixture.h"
#include "tests/support/program_dir.h"

namespace mirelt {
namespace {

using test::ExfatImage;
using test::MapFile;

struct Scan {
    int status = -1;
    std::string out, err;
    MapFile map;
};

// mirelt7 on the image as drive F:, with the drive line's extra words.
Scan scan(const test::TempDir& dir, const std::string& file, const std::string& extra = "",
          const char* options = "4") {
    Scan s;
    std::ostringstream out, err;
    // Any map left by an earlier scan is removed, so that the one read below was written by this
    // run.
    const std::string map_file = dir.file("Mirelt_F.mxt");
    ::unlink(map_file.c_str());
    s.status = run_mirelt7({"f:", options, map_file}, test::drive_sources(dir, 'f', file, extra),
                           out, err);
    s.out = out.str();
    s.err = err.str();
    if (s.status == 0) s.map = test::read_map(map_file);
    return s;
}

// The peer's view: each path sleuthkit lists ("a/b.txt"; the system files under their
// own names) with the clusters istat gives it.
std::map<std::string, std::vector<std::uint32_t>> sleuthkit_view(const ExfatImage& image) {
    const std::string where =
        "-f exfat -o " + std::to_string(image.offset() / 512) + " " + test::quote(image.path());
    // Filled by one fls run for the names and one istat run per inode for the sectors, which are
    // turned into cluster numbers. Names without clusters stay in the view with an empty list, so
    // files of length 0 are compared as well.
    std::map<std::string, std::vector<std::uint32_t>> view;
    std::istringstream listing(test::must_run("fls -r -p " + where));
    std::string line;
    // fls lists what is inside the root, not the root itself, so that is put in by hand under the
    // empty name, which peer_name also gives for "\".
    std::vector<std::pair<std::string, std::string>> inodes = {{"", "2"}};  // the root
    while (std::getline(listing, line)) {
        // "r/r 1031:\tdocs/a.txt"; deleted ones carry "*", virtual ones are v/v or V/V.
        const std::size_t colon = line.find(":\t");
        if (colon == std::string::npos || line.find(" * ") != std::string::npos) continue;
        if (line.rfind("v/v", 0) == 0 || line.rfind("V/V", 0) == 0) continue;
        std::string name = line.substr(colon + 2);
        if (name.find("(Volume Label Entry)") != std::string::npos) continue;
        const std::size_t space = line.find(' ');
        // The inode stands between the first space and the colon: "1031" in the example above.
        inodes.emplace_back(name, line.substr(space + 1, colon - space - 1));
    }
    const std::uint64_t sectors_per_cluster = image.cluster_bytes() / 512;
    const std::uint64_t heap_sector = image.heap_offset() / 512;
    for (const auto& [name, inode] : inodes) {
        std::string command = "istat " + where;
        command += ' ';
        command += inode;
        std::istringstream stat(test::must_run(command));
        std::vector<std::uint32_t>& clusters = view[name];
        bool in_sectors = false;
        while (std::getline(stat, line)) {
            if (line.rfind("Sectors:", 0) == 0) {
                in_sectors = true;
                continue;
            }
            if (!in_sectors) continue;
            std::istringstream numbers(line);
            std::uint64_t sector = 0;
            while (numbers >> sector) {
                if (sector < heap_sector) continue;  // istat fills its last line with 0s
                // With 4096-byte clusters there are 8 sectors in each, so sector heap_sector + 17
                // belongs to cluster 17 / 8 + 2 = 4.
                const auto c =
                    static_cast<std::uint32_t>((sector - heap_sector) / sectors_per_cluster + 2);
                // istat prints each sector, so a cluster can turn up several times in a row;
                // comparing with the last one collapses them and keeps the chain's order.
                if (clusters.empty() || clusters.back() != c) clusters.push_back(c);
            }
        }
    }
    return view;
}

// "docs/a.txt" of "\docs\a.txt", "docs" of "\docs\", and sleuthkit's names for the tables.
std::string peer_name(const std::string& map_path) {
    if (map_path == "\\<Allocation Bitmap>") return "$ALLOC_BITMAP";
    if (map_path == "\\<Up-case Table>") return "$UPCASE_TABLE";
    std::string name = map_path.substr(1);
    if (!name.empty() && name.back() == '\\') name.pop_back();
    for (char& c : name) c = c == '\\' ? '/' : c;
    return name;
}

// One way to place the volume and to tell the scanner about it: offset and gpt go to the image
// writer, drive_line to the scanner. They have to name the same place.
struct ExfatCase {
    const char* name;
    std::uint64_t size_bytes;
    std::uint32_t cluster_bytes;
    std::uint64_t offset = 0;
    const char* drive_line = "";
    bool gpt = false;
};

std::ostream& operator<<(std::ostream& os, const ExfatCase& c) {
    return os << c.name;
}

class ExfatPeer : public testing::TestWithParam<ExfatCase> {};

// Checks the map against two witnesses: sleuthkit's reading of the image for every entry, and the
// writer's own record for the files and folders it made. The cluster sum near the end shows
// whether something used is left out.
TEST_P(ExfatPeer, EveryEntryAsSleuthkitAndTheWriterSeeIt) {
    const ExfatCase& c = GetParam();
    test::TempDir dir;
    ExfatImage image(dir, "card.img", c.size_bytes, c.cluster_bytes, "SDCARD", c.offset,
                     c.gpt ? ExfatImage::Table::gpt : ExfatImage::Table::mbr);
    test::fill_exfat_tree(image);
    image.write();
    // write reports failures from inside helpers, which does not stop this test; without this line
    // a bad image would be scanned and give misleading errors.
    ASSERT_FALSE(HasFailure());

    const Scan s = scan(dir, image.path(), c.drive_line);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "") << "a sound volume gives no warnings";
    EXPECT_NE(s.out.find("FAT type: exFAT\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("volume label: SDCARD\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("bytes per cluster: " + std::to_string(c.cluster_bytes) + "\n"),
              std::string::npos);
    EXPECT_EQ(s.map.sector_len, 512u);
    EXPECT_EQ(s.map.cluster_len, c.cluster_bytes);
    EXPECT_EQ(s.map.total_clusters, image.cluster_count());
    EXPECT_EQ(s.map.free_clusters, image.cluster_count() - image.used_clusters());

    const auto peer = sleuthkit_view(image);
    std::set<std::string> listed;
    std::uint64_t total = 0;
    for (const test::MapEntry& e : s.map.entries) {
        const std::string name = peer_name(e.path);
        listed.insert(name);
        total += e.clusters.size();
        ASSERT_EQ(peer.count(name), 1u) << e.path << " is not in fls's listing";
        EXPECT_EQ(e.clusters, peer.at(name)) << e.path;
        const bool directory = e.path.back() == '\\';
        // Depth is the number of folders above the entry: "\docs\a.txt" has 2 - 1 = 1 and "\docs\"
        // has 2 - 2 = 0. The root gives -1, which clamp lifts to 0, and bottom.txt under nine
        // levels gives 9, the upper limit.
        const int depth =
            static_cast<int>(std::count(e.path.begin(), e.path.end(), '\\')) - (directory ? 2 : 1);
        EXPECT_EQ(e.path_number, std::clamp(depth, 0, 9)) << e.path;
        if (directory) {
            EXPECT_EQ(e.size, 0u) << e.path;
        }
        // The writer keeps no record for the two tables, whose names begin with "$", and the root
        // is left to the sleuthkit comparison. For an empty name, name[0] yields the terminating
        // zero, so the order of the two tests does no harm.
        if (name[0] != '$' && !name.empty()) {
            ASSERT_EQ(image.clusters().count(name), 1u) << name;
            EXPECT_EQ(e.clusters, image.clusters().at(name)) << name;
        }
    }
    // The loop above finds entries sleuthkit lacks; this one finds those missing from the map.
    for (const auto& [name, clusters] : peer) EXPECT_EQ(listed.count(name), 1u) << name;
    EXPECT_EQ(total, image.used_clusters()) << "every used cluster belongs to one entry";
    EXPECT_EQ(s.map.entries[0].path, "\\");
    // The size is the exact byte count, not rounded up to the four clusters it occupies.
    EXPECT_EQ(s.map.find("\\chained.bin")->size, 3u * c.cluster_bytes + 1);
    EXPECT_EQ(s.map.find("\\docs\\日本語のファイル名.txt")->size, c.cluster_bytes + 3u);
    EXPECT_EQ(s.map.find("\\gone.txt"), nullptr) << "a deleted set is no entry";
    // The layouts are what they say: a fragmented file has gaps, the run has none.
    const auto gaps = [](const std::vector<std::uint32_t>& chain) {
        // Counts the steps that do not go to the next cluster. frag-a.bin holds 6 * cl - 7 bytes,
        // so six clusters, and with every other one taken each of its five steps is a gap.
        int n = 0;
        for (std::size_t i = 1; i < chain.size(); ++i) n += chain[i] != chain[i - 1] + 1;
        return n;
    };
    EXPECT_EQ(gaps(s.map.find("\\docs\\frag-a.bin")->clusters), 5);
    EXPECT_EQ(gaps(s.map.find("\\run.bin")->clusters), 0);
    EXPECT_EQ(s.map.find("\\run.bin")->clusters.size(), 5u);
}

// The mbr_partition and byte_offset cases build the same disk and differ in how the drive line
// names the volume's place: by partition number or by bytes, 1048576 being 1 << 20. In the GUID
// case the writer also leaves 1 MiB free at the end, so the volume has 62 MiB.
INSTANTIATE_TEST_SUITE_P(
    Clusters, ExfatPeer,
    testing::Values(ExfatCase{"clusters512", 16 << 20, 512},
                    ExfatCase{"clusters4k", 64 << 20, 4096},
                    ExfatCase{"clusters32k", 256 << 20, 32768},
                    ExfatCase{"clusters128k", std::uint64_t{1} << 30, 131072},
                    ExfatCase{"mbr_partition", 64 << 20, 4096, 1 << 20, "partition=1"},
                    ExfatCase{"byte_offset", 64 << 20, 4096, 1 << 20, "offset=1048576"},
                    ExfatCase{"gpt_partition", 64 << 20, 4096, 1 << 20, "partition=1", true}),
    [](const testing::TestParamInfo<ExfatCase>& info) { return std::string(info.param.name); });

// A damaged volume: the patch, and the one warning line it gives (or the failure).
struct ExfatDamage {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; each takes what it
    // needs from the image.
    void (*patch)(ExfatImage& image);
    const char* message;
    // True if the scan has to end with status 1 and the message instead of a map.
    bool fails = false;
};

std::ostream& operator<<(std::ostream& os, const ExfatDamage& d) {
    return os << d.name;
}

// Where the entry set of `path` keeps its stream extension's fields.
std::uint64_t stream_of(const ExfatImage& image, const std::string& path) {
    // The stream entry is the second in the set, 32 bytes in. From there the cases use the name
    // hash at 4, the valid length at 8, the first cluster at 20 and the length at 24.
    return image.set_offset(path) + 32;
}

std::uint32_t first_cluster(const ExfatImage& image, const std::string& path) {
    return image.clusters().at(path).front();
}

class ExfatDamageCase : public testing::TestWithParam<ExfatDamage> {};

// Starts from a volume fsck.exfat has accepted, so the one warning must come from the patch.
// Unless the case is meant to fail, the damage has to stay local: another folder's file is still
// listed and no cluster appears twice.
TEST_P(ExfatDamageCase, EndsBoundedWithOneWarning) {
    const ExfatDamage& d = GetParam();
    test::TempDir dir;
    ExfatImage image(dir, "card.img", 64 << 20, 4096, "SDCARD");
    test::fill_exfat_tree(image);
    image.write();
    ASSERT_FALSE(HasFailure());
    d.patch(image);

    const Scan s = scan(dir, image.path());
    if (d.fails) {
        EXPECT_EQ(s.status, 1);
        EXPECT_NE(s.err.find(d.message), std::string::npos) << s.err;
        EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
        return;
    }
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
    EXPECT_NE(s.err.find(d.message), std::string::npos) << s.err;
    // The rest of the tree is still there, each cluster listed once.
    EXPECT_NE(s.map.find("\\写真\\2024年\\smile😀.png"), nullptr);
    // A cluster may stand under one entry at most, even if two entries lead to it as in
    // cross_link. Valid numbers run from 2 to the cluster count plus 1.
    std::set<std::uint32_t> seen;
    for (const test::MapEntry& e : s.map.entries) {
        for (std::uint32_t c : e.clusters) {
            EXPECT_TRUE(seen.insert(c).second) << "cluster " << c << " listed twice";
            EXPECT_GE(c, 2u);
            EXPECT_LE(c, image.cluster_count() + 1);
        }
    }
}

// Where a patch changes a set and the reader is to get past its checksum, reseal follows;
// otherwise the checksum mismatch would be what it reports. Patches to the FAT, the bitmap and the
// boot regions need no reseal, since a set's checksum does not cover them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExfatDamageCase,
    testing::Values(
        ExfatDamage{"main_boot_checksum", [](ExfatImage& i) { i.flip(100); },
                    "the main boot region is damaged (its checksum does not match); the backup "
                    "is used"},
        ExfatDamage{"main_boot_sector_zeroed",
                    [](ExfatImage& i) { i.patch(64, std::vector<std::uint8_t>(56, 0)); },
                    "the main boot region is damaged (bytes per sector shift 0 is not 9 to 12); "
                    "the backup is used"},
        ExfatDamage{"both_boot_checksums",
                    [](ExfatImage& i) {
                        // Byte 100 lies in the volume serial number, so the checksum breaks while
                        // the fields needed to read the volume stay whole. The backup boot region
                        // starts at sector 12, so the same byte there is at 12 * 512 + 100.
                        i.flip(100);
                        i.flip(12 * 512 + 100);
                    },
                    "and so is its backup; the main one is used as it stands"},
        ExfatDamage{"both_boot_sectors",
                    [](ExfatImage& i) {
                        // Byte 108 is the shift for bytes per sector. With 0 in both regions
                        // neither gives a usable geometry, and the scan has to fail.
                        i.patch(108, {0});
                        i.patch(12 * 512 + 108, {0});
                    },
                    "not an exFAT volume: bytes per sector shift 0 is not 9 to 12; the backup "
                    "boot region cannot be used either",
                    true},
        ExfatDamage{"set_checksum",
                    [](ExfatImage& i) { i.patch(i.set_offset("chained.bin") + 8, {0x11}); },
                    "\\: chained.bin: the entry set's checksum does not match"},
        ExfatDamage{"name_hash",
                    [](ExfatImage& i) {
                        i.patch(stream_of(i, "docs/frag-b.bin") + 4, {0x12, 0x34});
                        i.reseal("docs/frag-b.bin");
                    },
                    "\\docs\\: frag-b.bin: the name's hash does not match"},
        ExfatDamage{"chain_into_free",
                    [](ExfatImage& i) { i.set_fat(i.clusters().at("chained.bin")[1], 0); },
                    "\\chained.bin: the chain reaches a free FAT entry after cluster"},
        ExfatDamage{"chain_into_bad",
                    [](ExfatImage& i) { i.set_fat(i.clusters().at("chained.bin")[1], 0xFFFFFFF7); },
                    "\\chained.bin: the chain reaches a bad-cluster mark"},
        ExfatDamage{"chain_loop",
                    [](ExfatImage& i) {
                        i.set_fat(i.clusters().at("chained.bin").back(),
                                  first_cluster(i, "chained.bin"));
                    },
                    "\\chained.bin: the chain loops back to cluster"},
        ExfatDamage{"run_past_heap",
                    [](ExfatImage& i) {
                        // 1 << 40 bytes in 4096-byte clusters are 1 << 28 = 268435456 clusters.
                        // Both length fields change together, so they still agree with each other.
                        // The run starts at 11, right after readme.txt's one cluster and
                        // chained.bin's four.
                        i.patch64(stream_of(i, "run.bin") + 8, std::uint64_t{1} << 40);
                        i.patch64(stream_of(i, "run.bin") + 24, std::uint64_t{1} << 40);
                        i.reseal("run.bin");
                    },
                    "\\run.bin: its run of 268435456 clusters from 11 goes past the heap's last "
                    "cluster 15873; no clusters listed"},
        ExfatDamage{"cross_link",
                    [](ExfatImage& i) {
                        // The run still has five clusters, so from chained.bin's first it covers
                        // all four of that file and one more. chained.bin comes earlier in the
                        // root, so run.bin is the one reported.
                        i.patch32(stream_of(i, "run.bin") + 20, first_cluster(i, "chained.bin"));
                        i.reseal("run.bin");
                    },
                    "\\run.bin: shares clusters with an earlier entry"},
        ExfatDamage{"free_in_bitmap",
                    [](ExfatImage& i) { i.free_in_bitmap(i.clusters().at("chained.bin")[2]); },
                    "\\chained.bin: 1 of its clusters (first"},
        ExfatDamage{"directory_loop",
                    [](ExfatImage& i) {
                        // docs now begins at the root's first cluster; a walk that kept no record
                        // of visited directories would go round without end.
                        i.patch32(stream_of(i, "docs") + 20, i.root_cluster());
                        i.reseal("docs");
                    },
                    "\\docs\\: the directory leads back to one already walked"},
        ExfatDamage{"set_too_short",
                    [](ExfatImage& i) {
                        // Byte 1 is the count of secondary entries. reseal follows the new count
                        // and sums two entries, so the checksum holds and the count itself is what
                        // gets reported.
                        i.patch(i.set_offset("readme.txt") + 1, {1});
                        i.reseal("readme.txt");
                    },
                    "a file entry set of 1 secondary entries (2 to 18 are possible) skipped"},
        ExfatDamage{"unknown_critical_entry",
                    [](ExfatImage& i) { i.patch(i.set_offset("readme.txt"), {0x86}); },
                    "unknown critical directory entry of type 0x86 skipped"},
        ExfatDamage{"upcase_checksum",
                    [](ExfatImage& i) {
                        // mkfs.exfat's root: label, bitmap, then the up-case table entry.
                        i.patch(
                            i.heap_offset() + std::uint64_t{i.root_cluster() - 2} * 4096 + 64 + 4,
                            {0, 0, 0, 0});
                    },
                    "the up-case table's checksum does not match"},
        ExfatDamage{"truncated_image",
                    [](ExfatImage& i) { ASSERT_EQ(::truncate(i.path().c_str(), 40 << 20), 0); },
                    "the image is truncated: it holds 41943040 of the volume's"}),
    [](const testing::TestParamInfo<ExfatDamage>& info) { return std::string(info.param.name); });

// A tree deeper than any path the map shows whole: the paths are shortened in their middle
// and the walk ends.
TEST(ExfatDeepTree, PathsAreShortenedAsOnFat) {
    test::TempDir dir;
    ExfatImage image(dir, "deep.img", 16 << 20, 512);
    std::string path;
    for (int level = 0; level < 40; ++level) {
        // Each level adds 120 characters and, after the first, a slash, so 40 levels make a path
        // of 4839 before the file name, well past the 4096 checked below.
        path += (path.empty() ? "" : "/") + std::string(120, static_cast<char>('a' + level % 26));
    }
    image.folder(path);
    image.file(path + "/last.txt", 10, ExfatImage::Layout::run);
    image.write();
    ASSERT_FALSE(HasFailure());
    const Scan s = scan(dir, image.path());
    ASSERT_EQ(s.status, 0) << s.err;
    // The root and the two tables, the 40 folders, and the file.
    EXPECT_EQ(s.map.entries.size(), 3u + 40u + 1u);
    const test::MapEntry& last = s.map.entries.back();
    EXPECT_LE(last.path.size(), 4096u);
    EXPECT_NE(last.path.find("..."), std::string::npos);
    // 9 is the length of "\last.txt": the shortening has to spare the end.
    EXPECT_EQ(last.path.substr(last.path.size() - 9), "\\last.txt");
    // Path numbers stop at 9, though the file lies 40 folders deep.
    EXPECT_EQ(last.path_number, 9);
    EXPECT_NE(s.err.find("it is shown shortened in its middle"), std::string::npos);
}

// Through a descriptor, as the viewer hands over a device: the volume is found whole, in
// an MBR partition of type 07h, or in a GUID partition table's basic data partition; option
// 4 prints the exFAT figures.
struct Placement {
    const char* name;
    std::uint64_t offset;
    ExfatImage::Table table;
};

std::ostream& operator<<(std::ostream& os, const Placement& p) {
    return os << p.name;
}

class ExfatDescriptor : public testing::TestWithParam<Placement> {};

TEST_P(ExfatDescriptor, FindsTheVolumeAndPrintsItsFigures) {
    const Placement& p = GetParam();
    test::TempDir dir;
    ExfatImage image(dir, "disk.img", 48 << 20, 32768, "カメラ", p.offset, p.table);
    image.file("DCIM/100CAMERA/IMG_0001.JPG", 100000, ExfatImage::Layout::run);
    image.write();
    ASSERT_FALSE(HasFailure());

    // run_mirelt7 runs in this process, so it can use the descriptor by its number, and the
    // descriptor must stay open until it returns. No drive sources are given, so the volume has to
    // be found through the descriptor alone.
    const int fd = ::open(image.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::ostringstream out, err;
    const std::string map_file = dir.file("Mirelt_K.mxt");
    const int status = run_mirelt7({"k:", "4", map_file, "--device-fd", std::to_string(fd)},
                                   DriveSources{}, out, err);
    ::close(fd);
    ASSERT_EQ(status, 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::string heap = std::to_string(image.heap_offset()) + " (0x";
    for (const std::string& line :
         {std::string("FAT type: exFAT"), std::string("bytes per cluster: 32768"),
          "cluster heap offset: " + heap, std::string("allocation bitmap cluster: 2"),
          std::string("volume label: カメラ"),
          "data clusters: " + std::to_string(image.cluster_count())}) {
        // The heap line is matched up to "(0x", as its hexadecimal part is not worked out here.
        // The others must end in a newline, so that 32768 cannot match the start of a longer
        // number.
        const std::string whole = line.back() == 'x' ? line : line + "\n";
        EXPECT_NE(out.str().find(whole), std::string::npos) << line << "\n" << out.str();
    }
    const MapFile map = test::read_map(map_file);
    const test::MapEntry* photo = map.find("\\DCIM\\100CAMERA\\IMG_0001.JPG");
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->clusters, image.clusters().at("DCIM/100CAMERA/IMG_0001.JPG"));
    EXPECT_EQ(photo->path_number, 2);
}

INSTANTIATE_TEST_SUITE_P(Places, ExfatDescriptor,
                         testing::Values(Placement{"whole", 0, ExfatImage::Table::mbr},
                                         Placement{"mbr", 1 << 20, ExfatImage::Table::mbr},
                                         Placement{"gpt", 1 << 20, ExfatImage::Table::gpt}),
                         [](const testing::TestParamInfo<Placement>& info) {
                             return std::string(info.param.name);
                         });

#ifdef MIRELT_REPORT_PATH
// A 256 GB card as mkfs.exfat lays it out (1,953,053 clusters of 128 KiB) with files past
// 4 GiB, a run and a chain: the sizes are written whole and the viewer's loader reads the
// whole map, counting every used cluster.
TEST(ExfatLargeCard, SizesPast4GiBAndTheViewerLoadsTheMap) {
    test::TempDir dir;
    // The file is sparse, and the writer stores tables and directories but no file contents, so
    // 256 GB of image takes little room on disk.
    ExfatImage image(dir, "sdxc.img", 256000000000, 131072, "SDXC");
    // Both video sizes need more than 32 bits. In 131072-byte clusters the run takes 40960 + 1
    // clusters and the chain 36864 + 1.
    const std::uint64_t five_gib = std::uint64_t{5} << 30;
    image.file("video/long take.mp4", five_gib + 12345, ExfatImage::Layout::run);
    image.file("video/chained.mov", (std::uint64_t{9} << 29) + 1, ExfatImage::Layout::chained);
    image.file("notes.txt", 4000, ExfatImage::Layout::fragmented);
    image.write();
    ASSERT_FALSE(HasFailure());
    // The expected report below contains this count as a literal, so a different layout stops the
    // test here.
    ASSERT_EQ(image.cluster_count(), 1953053u) << "mkfs.exfat's layout drifted";

    const Scan s = scan(dir, image.path(), "", "0");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "");
    const test::MapEntry* take = s.map.find("\\video\\long take.mp4");
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->size, five_gib + 12345);
    EXPECT_EQ(take->clusters, image.clusters().at("video/long take.mp4"));
    EXPECT_EQ(s.map.find("\\video\\chained.mov")->size, (std::uint64_t{9} << 29) + 1);

    const test::ProgramDir viewer(dir.file("viewer"), {MIRELT_REPORT_PATH});
    const test::ChildOutcome report = test::run(test::quote(viewer.file("mirelt-report")) + " " +
                                                test::quote(dir.file("Mirelt_F.mxt")));
    ASSERT_EQ(report.status, 0) << report.out.substr(0, 2000);
    EXPECT_EQ(report.out.find("message\t"), std::string::npos);
    const std::uint32_t used = image.used_clusters();
    EXPECT_NE(report.out.find("drive\tF:\t512\t131072\t" + std::to_string(1953053 - used) +
                              "\t1953053\n"),
              std::string::npos)
        << report.out.substr(0, 600);
    // The totals row ends in the clusters counted.
    const std::size_t totals = report.out.find("table\t7\t");
    ASSERT_NE(totals, std::string::npos);
    const std::string row = report.out.substr(totals, report.out.find('\n', totals) - totals);
    EXPECT_EQ(row.substr(row.rfind('\t') + 1), std::to_string(used)) << row;
}
#endif

// Entries the format lets a reader skip: a volume GUID (a benign primary), a vendor
// extension in a file's set (a benign secondary), and a set not in use; the file is read.
TEST(ExfatDirectory, SkipsBenignEntriesAndSetsNotInUse) {
    const UpcaseTable upcase;
    // Builds a sound set of four entries by hand: file, stream, one name entry and the extra one
    // whose type is given. The name must fit the single name entry, so 15 units at most, and be
    // ASCII, as just the low byte of each unit is stored.
    auto set_of = [&](const std::u16string& name, std::uint8_t extra_type) {
        std::vector<std::uint8_t> set(32 * 4, 0);
        set[0] = 0x85;
        set[1] = 3;  // stream, one name entry, the extra
        set[4] = 0x20;
        set[32] = 0xC0;
        set[33] = 0x03;  // allocation possible, no FAT chain
        set[35] = static_cast<std::uint8_t>(name.size());
        const std::vector<std::uint16_t> units(name.begin(), name.end());
        // Both the hash and the checksum come from the scanner's own functions, so this test
        // checks the skipping, not the sums.
        const std::uint16_t hash = upcase.name_hash(units);
        set[36] = static_cast<std::uint8_t>(hash);
        set[37] = static_cast<std::uint8_t>(hash >> 8);
        set[52] = 7;     // first cluster
        set[56] = 0x10;  // 16 bytes
        set[64] = 0xC1;
        for (std::size_t i = 0; i < name.size(); ++i)
            set[66 + 2 * i] = static_cast<std::uint8_t>(name[i]);
        set[96] = extra_type;
        const std::uint16_t sum = exfat_set_checksum(set);
        set[2] = static_cast<std::uint8_t>(sum);
        set[3] = static_cast<std::uint8_t>(sum >> 8);
        return set;
    };
    std::vector<std::uint8_t> bytes(32, 0);
    bytes[0] = 0xA0;  // a volume GUID
    // Bit 5 marks an entry as benign, so a reader may pass over a type it does not know; 0xE0 and
    // 0xE1 have it, and 0xC1 has not.
    for (std::uint8_t type : {std::uint8_t{0xE0}, std::uint8_t{0xE1}}) {
        const std::vector<std::uint8_t> set = set_of(type == 0xE0 ? u"A.TXT" : u"B.TXT", type);
        bytes.insert(bytes.end(), set.begin(), set.end());
    }
    std::vector<std::uint8_t> gone = set_of(u"GONE.TXT", 0xE0);
    // Clears the in-use bit of every entry. The set goes in right after the volume GUID, so a
    // reader that stopped at it would miss both files.
    for (std::size_t at = 0; at < gone.size(); at += 32) gone[at] &= 0x7F;
    bytes.insert(bytes.begin() + 32, gone.begin(), gone.end());
    bytes.resize(bytes.size() + 64, 0);

    std::vector<std::string> warnings;
    const DirContents d = read_exfat_directory(
        bytes, upcase, nullptr, [&](const std::string& w) { warnings.push_back(w); });
    // gtest evaluates the streamed text when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.name(d.entries[0]), "A.TXT");
    EXPECT_EQ(d.name(d.entries[1]), "B.TXT");
    EXPECT_TRUE(d.entries[0].contiguous);
    EXPECT_EQ(d.entries[0].start, 7u);
    EXPECT_EQ(d.entries[0].size, 16u);
}

}  // namespace
}  // namespace mirelt
