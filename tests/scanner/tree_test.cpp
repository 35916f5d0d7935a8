// Large and deep trees on real images: a directory of thousands of entries and a chain
// of directories deeper than any recursion should go, all checked against mshowfat.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "scanner/command_line.h"
#include "tests/scanner/fat_fixture.h"

namespace mirelt {
namespace {

test::MapFile scan(const test::TempDir& dir, const test::FatImage& image, std::string* warnings) {
    std::ostringstream out, err;
    std::string map_file = dir.file("tree.mxt");
    EXPECT_EQ(
        run_mirelt7({"t:", "0", map_file}, test::drive_sources(dir, 't', image.path()), out, err),
        0);
    *warnings = err.str();
    return test::read_map(map_file);
}

TEST(Trees, DirectoryOfThousandsOfEntries) {
    test::TempDir dir;
    test::FatImage image(dir, "big.img", 16 << 20, "-F 16 -s 1");
    image.mkdir("/many");
    std::vector<std::pair<std::string, std::size_t>> files;
    std::vector<std::string> paths;
    for (int i = 0; i < 3000; ++i) {
        // Long names: three directory entries each, a directory of ~9000 entries. The
        // number comes first so that mtools finds each short name at once (names sharing
        // their first six characters make its search for a free ~N quadratic).
        std::string name = std::to_string(10000 + i) + " long file name.txt";
        files.push_back({name, static_cast<std::size_t>(1 + (i % 3) * 600)});
        paths.push_back("/many/" + name);
    }
    image.put_many("/many", files);
    std::string warnings;
    test::MapFile map = scan(dir, image, &warnings);
    EXPECT_EQ(warnings, "");
    ASSERT_EQ(map.entries.size(), 3001u);
    auto chains = image.mshowfat(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const test::MapEntry& e = map.entries[i + 1];
        ASSERT_EQ(e.path, test::map_path(paths[i], false)) << "directory order";
        EXPECT_EQ(e.clusters, chains[paths[i]]) << paths[i];
        EXPECT_EQ(e.path_number, 1);
    }
    EXPECT_EQ(map.entries[0].clusters, image.mshowfat({"/many"})["/many"]);
}

TEST(Trees, DeepDirectoriesKeepPathNumberNine) {
    test::TempDir dir;
    test::FatImage image(dir, "deep.img", 8 << 20, "-F 16 -s 1");
    std::string path;
    std::vector<std::string> paths;
    const int levels = 120;
    for (int i = 0; i < levels; ++i) {
        path += "/d";
        image.mkdir(path);
        paths.push_back(path);
    }
    image.put(path + "/bottom.txt", 1000);
    image.put("/d/d/sibling.txt", 10);  // after the deep branch in directory order
    std::string warnings;
    test::MapFile map = scan(dir, image, &warnings);
    EXPECT_EQ(warnings, "");
    ASSERT_EQ(map.entries.size(), static_cast<std::size_t>(levels + 2));
    auto chains = image.mshowfat(paths);
    for (int i = 0; i < levels; ++i) {
        const test::MapEntry& e = map.entries[i];
        EXPECT_EQ(e.path, test::map_path(paths[i], true));
        EXPECT_EQ(e.path_number, std::min(i, 9));
        EXPECT_EQ(e.clusters, chains[paths[i]]);
    }
    EXPECT_EQ(map.entries[levels].path, test::map_path(path + "/bottom.txt", false));
    EXPECT_EQ(map.entries[levels].path_number, 9);
    EXPECT_EQ(map.entries[levels + 1].path, "\\d\\d\\sibling.txt");
    EXPECT_EQ(map.entries[levels + 1].path_number, 2);
}

TEST(Trees, ShortNamesInCodePage932AndCaseFlags) {
    test::TempDir dir;
    test::FatImage image(dir, "names.img", 1474560, "-F 12");
    image.put("/RAW1.TXT", 10);
    image.put("/RAW2.TXT", 10);
    image.put("/RAW3.TXT", 10);
    image.put("/lower.txt", 10);
    std::vector<std::uint8_t> b = image.read_bytes();
    auto patch = [&](const char* from, const char* to) {
        for (std::size_t at = 0; at + 32 <= b.size(); at += 32) {
            if (std::equal(from, from + 11, b.begin() + static_cast<std::ptrdiff_t>(at))) {
                std::copy(to, to + 11, b.begin() + static_cast<std::ptrdiff_t>(at));
                return;
            }
        }
        ADD_FAILURE() << from;
    };
    patch("RAW1    TXT", "\x93\xFA\x96\x7B    TXT");  // 日本
    patch("RAW2    TXT", "\xC3\xBD\xC4     TXT");     // ﾃｽﾄ, half-width katakana
    patch("RAW3    TXT", "\x05\x40      TXT");        // a leading 0xE5 byte stored as 0x05
    image.write_bytes(b);
    std::string warnings;
    test::MapFile map = scan(dir, image, &warnings);
    EXPECT_EQ(warnings, "");
    EXPECT_NE(map.find("\\日本.TXT"), nullptr);
    EXPECT_NE(map.find("\\ﾃｽﾄ.TXT"), nullptr);
    EXPECT_NE(map.find("\\蕁.TXT"), nullptr);
    EXPECT_NE(map.find("\\lower.txt"), nullptr) << "the lower-case flags of the short entry";
}

// FAT12 packs two entries in three bytes, so every third sector boundary of the FAT
// splits an entry (clusters 341, 682, 1365, ...). Chains through those entries, made
// fragmented by deleting every other file, must match mshowfat's.
TEST(Trees, Fat12EntriesAcrossSectorBoundaries) {
    test::TempDir dir;
    test::FatImage image(dir, "f12.img", 1474560, "-F 12");
    std::vector<std::pair<std::string, std::size_t>> files;
    for (int i = 0; i < 60; ++i) files.push_back({"F" + std::to_string(i) + ".BIN", 512 * 23});
    image.put_many("/", files);
    for (int i = 0; i < 60; i += 2) image.remove("/F" + std::to_string(i) + ".BIN");
    image.put("/SPREAD.BIN", 512 * 700);  // fills the holes, then runs on past them
    std::vector<std::string> paths = {"/SPREAD.BIN"};
    for (int i = 1; i < 60; i += 2) paths.push_back("/F" + std::to_string(i) + ".BIN");
    std::string warnings;
    test::MapFile map = scan(dir, image, &warnings);
    EXPECT_EQ(warnings, "");
    auto chains = image.mshowfat(paths);
    std::size_t straddling = 0;
    for (const std::string& path : paths) {
        const test::MapEntry* e = map.find(test::map_path(path, false));
        ASSERT_NE(e, nullptr) << path;
        EXPECT_EQ(e->clusters, chains[path]) << path;
        for (std::uint32_t c : e->clusters) straddling += (c * 3 / 2) % 512 == 511;
    }
    EXPECT_GE(straddling, 2u) << "the files must pass through split entries";
}

// A long name whose character outside the BMP is a surrogate pair split between two
// slots (units 13 and 14). mtools cannot write such a name, so it is patched in; fls
// is the peer that reads it.
TEST(Trees, SurrogatePairAcrossLongNameSlots) {
    test::TempDir dir;
    test::FatImage image(dir, "sp.img", 1474560, "-F 12");
    image.put("/abcdefghijklmnopqrstuvwxyz", 10);
    std::vector<std::uint8_t> b = image.read_bytes();
    // Slot 1 ('a' to 'm') follows slot 2 ('n' to 'z') on disk.
    const std::uint8_t slot1_start[] = {0x01, 'a', 0, 'b', 0};
    auto it = std::search(b.begin(), b.end(), std::begin(slot1_start), std::end(slot1_start));
    ASSERT_NE(it, b.end());
    std::size_t slot1 = static_cast<std::size_t>(it - b.begin());
    std::size_t slot2 = slot1 - 32;
    ASSERT_EQ(b[slot2], 0x42);
    ASSERT_EQ(b[slot1 + 30], 'm');
    ASSERT_EQ(b[slot2 + 1], 'n');
    b[slot1 + 30] = 0x3D;  // U+1F600 as D83D DE00
    b[slot1 + 31] = 0xD8;
    b[slot2 + 1] = 0x00;
    b[slot2 + 2] = 0xDE;
    image.write_bytes(b);

    std::string warnings;
    test::MapFile map = scan(dir, image, &warnings);
    EXPECT_EQ(warnings, "");
    const std::string name = "abcdefghijkl\xF0\x9F\x98\x80opqrstuvwxyz";
    ASSERT_EQ(map.entries.size(), 1u);
    EXPECT_EQ(map.entries[0].path, "\\" + name);
    std::string listing = test::must_run("fls -p " + test::quote(image.path()));
    EXPECT_NE(listing.find("\t" + name + "\n"), std::string::npos) << listing;
}

}  // namespace
}  // namespace mirelt
