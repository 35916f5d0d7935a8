// Damaged volumes: each case is a real image patched in one place. The scan must warn,
// keep going and still list the rest of the tree.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "scanner/command_line.h"
#include "tests/scanner/fat_fixture.h"
#include "tests/support/bytes.h"

namespace mirelt {
namespace {

using test::Bytes;
using test::FatImage;
using test::get16;
using test::put16;
using test::put32;

// The FAT16 layout read straight from the boot sector, independent of the scanner.
struct Layout {
    std::size_t sector, fat_start, fat_bytes, root_start;
    int fats;
    explicit Layout(const Bytes& b)
        : sector(get16(b, 11)),
          fat_start(get16(b, 14) * sector),
          fat_bytes(get16(b, 22) * sector),
          root_start(fat_start + b[16] * fat_bytes),
          fats(b[16]) {}
    void set_fat(Bytes& b, std::uint32_t cluster, std::uint32_t value,
                 bool all_copies = true) const {
        for (int i = 0; i < (all_copies ? fats : 1); ++i)
            put16(b, fat_start + i * fat_bytes + cluster * 2, value);
    }
};

// Offset of the directory entry with this 11-byte short name.
std::size_t find_entry(const Bytes& b, const char* name11) {
    for (std::size_t at = 0; at + 32 <= b.size(); at += 32) {
        if (std::memcmp(&b[at], name11, 11) == 0 && b[at + 11] != 0x0F) return at;
    }
    ADD_FAILURE() << "no entry " << name11;
    return 0;
}

struct Scanned {
    int status = -1;
    std::string warnings;
    test::MapFile map;
};

class DamagedVolume : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        FatImage image(*dir_, "base.img", 8 << 20, "-F 16 -s 1 -n DAMAGED");
        image.put("/A.TXT", 1300);  // three clusters
        image.put("/B.TXT", 1100);
        image.mkdir("/DIR1");
        image.put("/DIR1/INNER.TXT", 700);
        image.mkdir("/DIR1/SUB");
        image.mkdir("/DIR2");
        image.put("/Long name file.txt", 600);
        image.put("/KEEP.TXT", 2000);
        base_ = new Bytes(image.read_bytes());
        chains_ = new std::map<std::string, std::vector<std::uint32_t>>(
            image.mshowfat({"/A.TXT", "/B.TXT", "/DIR1", "/DIR1/INNER.TXT", "/DIR1/SUB", "/DIR2",
                            "/KEEP.TXT", "/Long name file.txt"}));
    }
    static void TearDownTestSuite() {
        delete chains_;
        delete base_;
        delete dir_;
    }

  public:
    static const std::vector<std::uint32_t>& chain(const std::string& path) {
        return chains_->at(path);
    }

  protected:
    Scanned scan(const Bytes& bytes) {
        std::string image = dir_->file("damaged.img");
        std::ofstream(image, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::ostringstream out, err;
        Scanned s;
        std::string map_file = dir_->file("damaged.mxt");
        std::remove(map_file.c_str());
        s.status =
            run_mirelt7({"X:", "0", map_file}, test::drive_sources(*dir_, 'x', image), out, err);
        s.warnings = err.str();
        if (s.status == 0) s.map = test::read_map(map_file);
        return s;
    }

  public:
    // The untouched part of the tree is all there.
    static void expect_rest_of_tree(const test::MapFile& map) {
        const test::MapEntry* keep = map.find("\\KEEP.TXT");
        ASSERT_NE(keep, nullptr);
        EXPECT_EQ(keep->clusters, chain("/KEEP.TXT"));
        const test::MapEntry* inner = map.find("\\DIR1\\INNER.TXT");
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(inner->clusters, chain("/DIR1/INNER.TXT"));
        EXPECT_EQ(inner->path_number, 1);
    }

    static Bytes bytes() { return *base_; }
    static Layout layout() { return Layout(*base_); }
    static std::size_t entry(const char* name11) { return find_entry(*base_, name11); }

    // The entry listed for `path`; an empty one, with a failure, when there is none.
    static const test::MapEntry& listed(const test::MapFile& map, const std::string& path) {
        static const test::MapEntry none;
        const test::MapEntry* found = map.find(path);
        if (found == nullptr) ADD_FAILURE() << "no entry " << path;
        return found ? *found : none;
    }

    // The highest cluster any entry of the base image holds.
    static std::uint32_t last_cluster_used() {
        std::uint32_t last = 0;
        for (const auto& [path, c] : *chains_) {
            for (std::uint32_t x : c) last = std::max(last, x);
        }
        return last;
    }

  protected:
    static test::TempDir* dir_;
    static Bytes* base_;
    static std::map<std::string, std::vector<std::uint32_t>>* chains_;
};

test::TempDir* DamagedVolume::dir_ = nullptr;
Bytes* DamagedVolume::base_ = nullptr;
std::map<std::string, std::vector<std::uint32_t>>* DamagedVolume::chains_ = nullptr;

struct ChainCase {
    const char* name;
    std::function<std::uint32_t(const std::vector<std::uint32_t>& a, std::uint32_t total)> value;
    std::size_t kept;  // clusters of A.TXT still listed
    const char* warning;
};

class BrokenChain : public DamagedVolume, public testing::WithParamInterface<ChainCase> {};

// The second cluster of A.TXT gets a FAT value that ends its chain early, or the last
// one a value that loops back.
TEST_P(BrokenChain, StopsThereAndWarns) {
    const ChainCase& c = GetParam();
    Bytes b = bytes();
    const auto& a = chain("/A.TXT");
    std::uint32_t total = (static_cast<std::uint32_t>(b.size()) / 512);  // bound above clusters
    std::uint32_t at = std::string(c.name) == "loop" ? a[2] : a[1];
    layout().set_fat(b, at, c.value(a, total));
    Scanned s = scan(b);
    ASSERT_EQ(s.status, 0);
    EXPECT_NE(s.warnings.find("\\A.TXT: "), std::string::npos) << s.warnings;
    EXPECT_NE(s.warnings.find(c.warning), std::string::npos) << s.warnings;
    std::vector<std::uint32_t> kept(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(c.kept));
    ASSERT_NE(s.map.find("\\A.TXT"), nullptr);
    EXPECT_EQ(s.map.find("\\A.TXT")->clusters, kept);
    expect_rest_of_tree(s.map);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BrokenChain,
    testing::Values(
        ChainCase{"loop", [](auto& a, auto) { return a[0]; }, 3, "loops back to cluster"},
        ChainCase{"free", [](auto&, auto) { return 0u; }, 2, "free FAT entry"},
        ChainCase{"bad", [](auto&, auto) { return 0xFFF7u; }, 2, "bad-cluster mark"},
        ChainCase{"reserved", [](auto&, auto) { return 0xFFF0u; }, 2, "reserved value 0xFFF0"},
        ChainCase{"reserved_one", [](auto&, auto) { return 1u; }, 2, "reserved value 0x1"},
        ChainCase{"out_of_range", [](auto&, auto total) { return total + 100; }, 2,
                  "past the last cluster"}),
    [](const auto& info) { return std::string(info.param.name); });

// One patch of the base image and what the scan must then give: the warnings named (or
// none at all when none is), the entries it touched, and the rest of the tree intact
// unless the damage reaches it.
struct DamageCase {
    const char* name;
    std::function<void(Bytes& b)> damage;  // empty: the image as made
    // Each somewhere on standard error; given the damaged image.
    std::function<std::vector<std::string>(const Bytes& b)> warnings;
    std::function<void(const Scanned& s)> check;
    bool rest_of_tree = true;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class Damage : public DamagedVolume, public testing::WithParamInterface<DamageCase> {};

TEST_P(Damage, WarnsAndListsWhatItCan) {
    const DamageCase& c = GetParam();
    Bytes b = bytes();
    if (c.damage) c.damage(b);
    const Scanned s = scan(b);
    ASSERT_EQ(s.status, 0) << s.warnings;
    const std::vector<std::string> warnings =
        c.warnings ? c.warnings(b) : std::vector<std::string>{};
    if (warnings.empty()) {
        EXPECT_EQ(s.warnings, "");
    }
    for (const std::string& warning : warnings)
        EXPECT_NE(s.warnings.find(warning), std::string::npos) << warning << " in\n" << s.warnings;
    if (c.check) c.check(s);
    if (c.rest_of_tree) expect_rest_of_tree(s.map);
}

using V = DamagedVolume;
using Warnings = std::vector<std::string>;

// Where the base image's data area starts.
std::size_t data_start() {
    return V::layout().root_start + 512 * 32;
}

std::string sharing_warning(const std::string& path, std::uint32_t from) {
    return path + ": shares clusters with an earlier entry, from cluster " + std::to_string(from) +
           " on";
}

const DamageCase kDamageCases[] = {
    DamageCase{"intact", {}, {}, [](const Scanned&) { ASSERT_EQ(V::chain("/A.TXT").size(), 3u); }},
    DamageCase{
        "start_cluster_out_of_range",
        [](Bytes& b) { put16(b, V::entry("A       TXT") + 26, 0xFF00); },
        [](const Bytes&) { return Warnings{"\\A.TXT: start cluster 65280 is out of range"}; },
        [](const Scanned& s) {
            EXPECT_TRUE(V::listed(s.map, "\\A.TXT").clusters.empty());
            EXPECT_EQ(V::listed(s.map, "\\A.TXT").size, 1300u);
        }},
    DamageCase{
        "start_cluster_zero_with_a_size",
        [](Bytes& b) { put16(b, V::entry("A       TXT") + 26, 0); },
        [](const Bytes&) { return Warnings{"\\A.TXT: start cluster 0 with a size of 1300"}; },
        [](const Scanned& s) { EXPECT_TRUE(V::listed(s.map, "\\A.TXT").clusters.empty()); }},
    // As fsck.fat treats cross-links: the clusters stay with the entry listed first,
    // and the later entry's chain ends where it meets them. B.TXT starts on A.TXT's
    // second cluster; KEEP.TXT's second cluster leads into A.TXT.
    DamageCase{
        "entries_sharing_clusters",
        [](Bytes& b) {
            const auto& a = V::chain("/A.TXT");
            put16(b, V::entry("B       TXT") + 26, a[1]);
            V::layout().set_fat(b, V::chain("/KEEP.TXT")[1], a[2]);
        },
        [](const Bytes&) {
            const auto& a = V::chain("/A.TXT");
            return Warnings{sharing_warning("\\B.TXT", a[1]), sharing_warning("\\KEEP.TXT", a[2])};
        },
        [](const Scanned& s) {
            // One warning for each entry: no size warning on top.
            const auto& a = V::chain("/A.TXT");
            for (const auto& [path, from] :
                 {std::pair<std::string, std::uint32_t>{"\\B.TXT", a[1]}, {"\\KEEP.TXT", a[2]}}) {
                const std::size_t at = s.warnings.find(sharing_warning(path, from));
                ASSERT_NE(at, std::string::npos) << s.warnings;
                EXPECT_EQ(s.warnings.find(path + ": ", at + 1), std::string::npos) << s.warnings;
            }
            const auto& keep = V::chain("/KEEP.TXT");
            EXPECT_EQ(V::listed(s.map, "\\A.TXT").clusters, V::chain("/A.TXT"));
            EXPECT_TRUE(V::listed(s.map, "\\B.TXT").clusters.empty());
            EXPECT_EQ(V::listed(s.map, "\\KEEP.TXT").clusters,
                      std::vector<std::uint32_t>(keep.begin(), keep.begin() + 2));
        },
        /*rest_of_tree=*/false},
    // DIR1\SUB points at DIR1 itself: walking it would never end.
    DamageCase{"directory_leading_back",
               [](Bytes& b) { put16(b, V::entry("SUB        ") + 26, V::chain("/DIR1")[0]); },
               [](const Bytes&) {
                   return Warnings{"\\DIR1\\SUB\\: the directory leads back to one already walked"};
               },
               [](const Scanned& s) {
                   ASSERT_NE(s.map.find("\\DIR1\\SUB\\"), nullptr);
                   EXPECT_EQ(s.map.find("\\DIR1\\SUB\\INNER.TXT"), nullptr);
               }},
    DamageCase{
        "directory_with_start_cluster_zero",
        [](Bytes& b) { put16(b, V::entry("DIR2       ") + 26, 0); },
        [](const Bytes&) {
            return Warnings{"\\DIR2\\: directory with start cluster 0; it is not walked"};
        },
        [](const Scanned& s) { EXPECT_TRUE(V::listed(s.map, "\\DIR2\\").clusters.empty()); }},
    DamageCase{
        "size_and_chain_disagree", [](Bytes& b) { put32(b, V::entry("A       TXT") + 28, 10); },
        [](const Bytes&) { return Warnings{"\\A.TXT: size 10 needs 1 clusters, the chain has 3"}; },
        [](const Scanned& s) {
            EXPECT_EQ(V::listed(s.map, "\\A.TXT").clusters, V::chain("/A.TXT"));
            EXPECT_EQ(V::listed(s.map, "\\A.TXT").size, 10u);
        }},
    // FAT1 broken at one cluster, FAT2 intact: FAT1 is still the one used, and the
    // copies are told apart before the walk's own findings, as they are read first.
    DamageCase{
        "first_fat_differs",
        [](Bytes& b) { V::layout().set_fat(b, V::chain("/A.TXT")[1], 0, /*all_copies=*/false); },
        [](const Bytes&) {
            return Warnings{"the FAT copies differ in 1 entries (first at cluster " +
                                std::to_string(V::chain("/A.TXT")[1]) + "); the first FAT is used",
                            "A.TXT: the chain reaches a free FAT entry"};
        },
        [](const Scanned& s) {
            const auto& a = V::chain("/A.TXT");
            EXPECT_EQ(V::listed(s.map, "\\A.TXT").clusters,
                      std::vector<std::uint32_t>(a.begin(), a.begin() + 2));
            EXPECT_EQ(s.warnings.rfind("mirelt7: warning: the FAT copies differ", 0), 0)
                << s.warnings;
        }},
    // And the other way round: FAT2 broken, FAT1 intact gives the whole chain.
    DamageCase{"second_fat_differs",
               [](Bytes& b) {
                   const Layout l = V::layout();
                   put16(b, l.fat_start + l.fat_bytes + V::chain("/A.TXT")[1] * 2, 0);
               },
               [](const Bytes&) { return Warnings{"the FAT copies differ in 1 entries"}; },
               [](const Scanned& s) {
                   EXPECT_EQ(V::listed(s.map, "\\A.TXT").clusters, V::chain("/A.TXT"));
               }},
    // Cut just after the last cluster in use: the volume claims 8 MiB.
    DamageCase{"truncated_after_the_last_cluster_used",
               [](Bytes& b) { b.resize(data_start() + (V::last_cluster_used() - 1) * 512); },
               [](const Bytes& b) {
                   return Warnings{"the image is truncated: it holds " + std::to_string(b.size()) +
                                   " of the volume's 8388608 bytes"};
               },
               {}},
    // Cut inside the FAT: what is missing reads as free, and the scan still ends in a
    // map.
    DamageCase{"truncated_inside_the_fat", [](Bytes& b) { b.resize(V::layout().fat_start + 64); },
               [](const Bytes&) { return Warnings{"truncated"}; },
               [](const Scanned& s) {
                   EXPECT_EQ(s.map.total_clusters, V::bytes().size() / 512 - data_start() / 512);
               },
               /*rest_of_tree=*/false},
    // B.TXT's slot marks the end: what follows in the root is not read.
    DamageCase{"zero_entry_ends_the_directory",
               [](Bytes& b) { b[V::entry("B       TXT")] = 0x00; },
               {},
               [](const Scanned& s) {
                   ASSERT_EQ(s.map.entries.size(), 1u);
                   EXPECT_EQ(s.map.entries[0].path, "\\A.TXT");
               },
               /*rest_of_tree=*/false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Damage, testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SlotCase {
    const char* name;
    std::size_t byte;   // in the slots before the short entry
    std::size_t slots;  // how many of them, counting back from the short entry
    std::uint8_t value;
    const char* warning;
};

class BrokenLongName : public DamagedVolume, public testing::WithParamInterface<SlotCase> {};

TEST_P(BrokenLongName, FallsBackToTheShortName) {
    const SlotCase& c = GetParam();
    Bytes b = bytes();
    std::size_t short_entry = entry("LONGNA~1TXT");
    ASSERT_EQ(b[short_entry - 32 + 11], 0x0F);
    ASSERT_NE(scan(b).map.find("\\Long name file.txt"), nullptr);
    for (std::size_t i = 1; i <= c.slots; ++i) b[short_entry - 32 * i + c.byte] = c.value;
    Scanned s = scan(b);
    ASSERT_EQ(s.status, 0);
    EXPECT_NE(s.warnings.find(c.warning), std::string::npos) << s.warnings;
    EXPECT_EQ(s.map.find("\\Long name file.txt"), nullptr);
    const test::MapEntry* e = s.map.find("\\LONGNA~1.TXT");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->clusters, chain("/Long name file.txt"));
    expect_rest_of_tree(s.map);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BrokenLongName,
    testing::Values(
        // Both slots of the 18-character name carry a checksum of another short name.
        SlotCase{"checksum", 13, 2, 0x00,
                 "long name \"Long name file.txt\" does not match its short entry LONGNA~1.TXT"},
        // The slot just before the short entry claims to be the second of two.
        SlotCase{"orphan", 0, 1, 0x02, "orphan long-name slots"}),
    [](const auto& info) { return std::string(info.param.name); });

// Characters of a long name that would break a map record or a path are shown as "_",
// with one warning; the characters around them, and every other character, stay. At the
// name's first, tenth and last character (its last slot's fifth): \x01 \x1F " / \ DEL, and
// space ! # . 0 [ ~ é.
TEST_F(DamagedVolume, CharactersAMapCannotHoldAreShownAsUnderscores) {
    const std::string name = "Long name file.txt";
    const std::size_t short_entry = entry("LONGNA~1TXT");
    struct Place {
        std::size_t at;    // in the name
        std::size_t slot;  // 1 for characters 1 to 13, 2 for 14 to 18
        std::size_t unit;  // of that slot
    };
    for (const Place p : {Place{0, 1, 0}, Place{9, 1, 9}, Place{17, 2, 4}}) {
        for (const std::uint16_t unit :
             {0x01, 0x1F, 0x22, 0x2F, 0x5C, 0x7F, 0x20, 0x21, 0x23, 0x2E, 0x30, 0x5B, 0x7E, 0xE9}) {
            SCOPED_TRACE(testing::Message() << "character " << p.at << " = " << unit);
            static constexpr std::size_t offsets[13] = {1,  3,  5,  7,  9,  14, 16,
                                                        18, 20, 22, 24, 28, 30};
            Bytes b = bytes();
            put16(b, short_entry - 32 * p.slot + offsets[p.unit], unit);
            const bool unsafe =
                unit < 0x20 || unit == '"' || unit == '/' || unit == '\\' || unit == 0x7F;
            const std::string shown = unsafe         ? std::string("_")
                                      : unit == 0xE9 ? std::string("\xC3\xA9")
                                                     : std::string(1, static_cast<char>(unit));
            const std::string path = "\\" + name.substr(0, p.at) + shown + name.substr(p.at + 1);
            Scanned s = scan(b);
            ASSERT_EQ(s.status, 0);
            const test::MapEntry* e = s.map.find(path);
            ASSERT_NE(e, nullptr) << path;
            EXPECT_EQ(e->clusters, chain("/Long name file.txt"));
            const bool warned =
                s.warnings.find("characters of the name that a map cannot hold are shown as _") !=
                std::string::npos;
            EXPECT_EQ(warned, unsafe) << s.warnings;
            expect_rest_of_tree(s.map);
        }
    }
}

// Listed with the drive's figures, the paths and the chains on one stream, the difference
// of the copies still comes before the first line of the walk.
TEST_F(DamagedVolume, DifferingCopiesComeBeforeTheListing) {
    Bytes b = bytes();
    Layout l = layout();
    put16(b, l.fat_start + l.fat_bytes + chain("/KEEP.TXT")[0] * 2, 0);
    std::string image = dir_->write("listed.img", std::string(b.begin(), b.end()));
    for (const char* options : {"1", "2", "4"}) {
        std::ostringstream both;
        ASSERT_EQ(run_mirelt7({"X:", options, dir_->file("listed.mxt")},
                              test::drive_sources(*dir_, 'x', image), both, both),
                  0)
            << both.str();
        EXPECT_EQ(both.str().rfind("mirelt7: warning: the FAT copies differ in 1 entries", 0), 0)
            << "options " << options << ":\n"
            << both.str();
    }
}

TEST(DamagedFat32, FreeCountIsRecountedNotTakenFromFsinfo) {
    test::TempDir dir;
    FatImage image(dir, "fat32.img", 40 << 20, "-F 32 -s 1");
    image.put("/A.TXT", 5000);
    Bytes b = image.read_bytes();
    std::size_t fsinfo = get16(b, 48) * 512;
    ASSERT_EQ(std::string(b.begin() + fsinfo + 484, b.begin() + fsinfo + 488), "rrAa");
    put32(b, fsinfo + 488, 12345);  // a stale free count, as other tools leave it
    image.write_bytes(b);
    std::ostringstream out, err;
    std::string map_file = dir.file("Mirelt_X.mxt");
    ASSERT_EQ(
        run_mirelt7({"X:", "0", map_file}, test::drive_sources(dir, 'x', image.path()), out, err),
        0);
    FatImage::FsckCounts fsck = image.fsck();
    test::MapFile map = test::read_map(map_file);
    EXPECT_EQ(map.free_clusters, fsck.data_clusters - fsck.used_clusters);
    EXPECT_NE(map.free_clusters, 12345u);
}

// A large FAT is surveyed in parts at once. Differences of the copy anywhere in it are
// each counted once, the first is named wherever it lies, and the free count is still the
// whole first FAT's. The top 4 bits of a FAT32 entry are reserved: the copies may differ
// there and still hold the same entry.
struct CopyDamageCase {
    const char* name;
    std::vector<double> at;   // where runs of changed entries start, in parts of the FAT
    std::uint32_t run;        // changed entries in each run
    double reserved_at = -1;  // where a run of entries changed in their top 4 bits starts
};

class LargeFatCopies : public testing::TestWithParam<CopyDamageCase> {};

TEST_P(LargeFatCopies, AreComparedWhole) {
    const CopyDamageCase& c = GetParam();
    test::TempDir dir;
    // 4 million clusters: a FAT of 16 MiB.
    FatImage image(dir, "large.img", std::uint64_t{2} << 30, "-F 32 -s 1");
    image.put("/A.TXT", 5000);
    image.mkdir("/DIR");
    image.put("/DIR/B.TXT", 70000);
    FatImage::FsckCounts fsck = image.fsck();
    const std::uint32_t last = fsck.data_clusters + 1;

    std::fstream file(image.path(), std::ios::binary | std::ios::in | std::ios::out);
    Bytes boot(512);
    file.read(reinterpret_cast<char*>(boot.data()), 512);
    const std::uint64_t second_fat =
        (std::uint64_t{get16(boot, 14)} + test::get32(boot, 36)) * get16(boot, 11);
    // Flips bits of byte `byte` in `c.run` entries of the copy from `part` of the FAT on.
    auto change = [&](double part, std::size_t byte, std::uint8_t bits) {
        auto from = static_cast<std::uint32_t>(2 + part * (last - 2));
        from = std::min(from, last + 1 - c.run);
        Bytes entries(std::size_t{c.run} * 4);
        file.seekg(static_cast<std::streamoff>(second_fat + std::uint64_t{from} * 4));
        file.read(reinterpret_cast<char*>(entries.data()),
                  static_cast<std::streamsize>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); i += 4) entries[i + byte] ^= bits;
        file.seekp(static_cast<std::streamoff>(second_fat + std::uint64_t{from} * 4));
        file.write(reinterpret_cast<const char*>(entries.data()),
                   static_cast<std::streamsize>(entries.size()));
        return from;
    };
    if (c.reserved_at >= 0) change(c.reserved_at, 3, 0xF0);
    std::uint32_t first = 0, count = 0;
    for (double part : c.at) {
        const std::uint32_t from = change(part, 0, 0x01);
        if (count == 0) first = from;
        count += c.run;
    }
    file.close();

    // Read from memory, and again with the image's pages dropped, as a drive just plugged
    // in is read from the disk.
    for (bool from_disk : {false, true}) {
        SCOPED_TRACE(from_disk ? "from the disk" : "from memory");
        if (from_disk) test::drop_cached_pages(image.path());
        std::ostringstream out, err;
        std::string map_file = dir.file("Mirelt_X.mxt");
        ASSERT_EQ(run_mirelt7({"X:", "0", map_file}, test::drive_sources(dir, 'x', image.path()),
                              out, err),
                  0)
            << err.str();
        EXPECT_EQ(err.str(), "mirelt7: warning: the FAT copies differ in " + std::to_string(count) +
                                 " entries (first at cluster " + std::to_string(first) +
                                 "); the first FAT is used\n");
        test::MapFile map = test::read_map(map_file);
        EXPECT_EQ(map.free_clusters, fsck.data_clusters - fsck.used_clusters);
        EXPECT_EQ(map.entries.size(), 4u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeFatCopies,
    testing::Values(CopyDamageCase{"first_entry", {0.0}, 1}, CopyDamageCase{"last_entry", {1.0}, 1},
                    CopyDamageCase{"later_half_only", {0.6, 0.9}, 3},
                    CopyDamageCase{"reserved_bits_before", {0.7}, 2, 0.2},
                    // Wider than the parts the FAT is read in, over each quarter's border.
                    CopyDamageCase{
                        "across_each_quarter", {0.25 - 0.02, 0.5 - 0.02, 0.75 - 0.02}, 180000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedFat32, RootClusterOutOfRangeIsRefused) {
    test::TempDir dir;
    FatImage image(dir, "fat32.img", 40 << 20, "-F 32 -s 1");
    image.put("/A.TXT", 100);
    Bytes b = image.read_bytes();
    put32(b, 44, 0x0FFFFF00);
    image.write_bytes(b);
    std::string map_file = dir.write("Mirelt_X.mxt", "older map");
    std::ostringstream out, err;
    EXPECT_EQ(
        run_mirelt7({"X:", "0", map_file}, test::drive_sources(dir, 'x', image.path()), out, err),
        1);
    EXPECT_EQ(err.str(), "mirelt7: X: (" + image.path() +
                             "): not a FAT volume: FAT32 root directory cluster 268435200 is out "
                             "of range\n");
    std::ifstream in(map_file);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "older map");
}

}  // namespace
}  // namespace mirelt
