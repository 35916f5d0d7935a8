// Large and deep trees on real images: a directory of thousands of entries and a chain
// of directories deeper than any recursion should go, all checked against mshowfat.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mirelt
