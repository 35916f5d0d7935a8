// Trees built to exhaust a scanner: many entries on one cross-linked chain, and paths
// nested far past the platform's path limit. The scan ends with a map that lists every
// cluster once and whose records stay within what the viewer reads.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "mapdata/field_reader.h"
#include "scanner/command_line.h"
#include "tests/scanner/fat_fixture.h"
#include "tests/scanner/hand_built_image.h"
#include "tests/support/program_dir.h"

namespace mirelt {
namespace {

constexpr std::size_t path_limit = 4096;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct HostileCase {
    const char* name;
    std::uint64_t image_bytes;
    const char* mkfs_args;
    std::function<void(const std::string&)> build;
    std::size_t entries;           // records in the map
    const char* warning;           // the one warning each damaged entry gets
    std::size_t warnings;          // how many entries get it
    std::size_t deepest_name = 0;  // for trees: the deepest directory's name, in bytes
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileTree : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileTree, EndsWithAMapTheViewerReads) {
    const HostileCase& c = GetParam();
    test::TempDir dir;
    test::FatImage image(dir, "hostile.img", c.image_bytes, c.mkfs_args);
    c.build(image.path());
    std::string map_file = dir.file("hostile.mxt");
    std::ostringstream out, err;
    ASSERT_EQ(
        run_mirelt7({"h:", "1", map_file}, test::drive_sources(dir, 'h', image.path()), out, err),
        0)
        << err.str().substr(0, 2000);
    std::string warnings = err.str();
    EXPECT_EQ(count_of(warnings, "mirelt7: warning: "), c.warnings) << warnings.substr(0, 2000);
    EXPECT_EQ(count_of(warnings, c.warning), c.warnings);

    test::MapFile map = test::read_map(map_file);
    ASSERT_EQ(map.entries.size(), c.entries);
    // Each cluster at most once: the map is bounded by the volume, not by the damage.
    std::set<std::uint32_t> seen;
    std::size_t listed = 0;
    std::size_t longest = 0;
    for (const test::MapEntry& e : map.entries) {
        listed += e.clusters.size();
        seen.insert(e.clusters.begin(), e.clusters.end());
        longest = std::max(longest, e.path.size());
        EXPECT_EQ(e.path.find('"'), std::string::npos);
    }
    EXPECT_EQ(listed, seen.size());
    EXPECT_LE(longest, path_limit);
    // Every record, quotes and path number included, is far below the viewer's field limit.
    EXPECT_LT(longest + 4, FieldReader::kMaxFieldBytes);
    // The paths printed for option 1 are the map's, shortened alike.
    EXPECT_EQ(count_of(out.str(), "\n"), c.entries + 1);

    if (c.deepest_name > 0) {
        // The file at the bottom: its shortened path keeps the head and the tail.
        const test::MapEntry& last = map.entries.back();
        EXPECT_NE(last.path.find("..."), std::string::npos);
        EXPECT_EQ(last.path.rfind(map.entries.front().path, 0), 0u) << last.path.substr(0, 300);
        const std::string tail = "\\LAST.TXT";
        EXPECT_EQ(last.path.substr(last.path.size() - tail.size()), tail);
        EXPECT_EQ(last.clusters.size(), 1u);
        EXPECT_EQ(last.path_number, 9);
        const test::MapEntry& deepest = map.entries[map.entries.size() - 2];
        EXPECT_EQ(deepest.path.substr(deepest.path.size() - c.deepest_name - 2, 1), "\\");
        EXPECT_EQ(deepest.clusters.size(), 1u);
    }
#ifdef MIRELT_REPORT_PATH
    // And the viewer's own loader reads the whole map without a message. It runs from a
    // folder whose mtools.conf names the drive, which its drive list must have.
    const test::ProgramDir viewer(dir.file("viewer"), {MIRELT_REPORT_PATH});
    std::ofstream(viewer.file("mtools.conf")) << "drive h: file=\"" << image.path() << "\"\n";
    test::ChildOutcome report =
        test::run(test::quote(viewer.file("mirelt-report")) + " " + test::quote(map_file));
    EXPECT_EQ(report.status, 0) << report.out.substr(0, 2000);
    EXPECT_EQ(report.out.find("message\t"), std::string::npos);
#endif
}

// Levels whose path, "\" and each name with its "\", is longer than the limit.
// The file at the bottom adds "LAST.TXT".
std::size_t shortened_levels(std::size_t levels, std::size_t name) {
    std::size_t n = 0;
    for (std::size_t level = 1; level <= levels; ++level) n += 1 + level * (name + 1) > path_limit;
    return n + (1 + levels * (name + 1) + 8 > path_limit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileTree,
    testing::Values(
        // 2,000 files on one 30,000-cluster chain: written once, not 2,000 times.
        HostileCase{"shared_chain", 32 << 20, "-F 16 -s 1",
                    [](const std::string& img) { test::build_shared_chain(img, 2000, 30000); },
                    2001, "shares clusters with an earlier entry", 1999},
        HostileCase{"deep_tree", 8 << 20, "-F 16 -s 1",
                    [](const std::string& img) { test::build_deep_tree(img, 3000, 8); }, 3001,
                    "it is shown shortened in its middle", shortened_levels(3000, 8), 8},
        // 1,500 levels of 255-character names: paths of 384 KB in full.
        HostileCase{"deep_long_names", 8 << 20, "-F 16 -s 2",
                    [](const std::string& img) { test::build_deep_tree(img, 1500, 255); }, 1501,
                    "it is shown shortened in its middle", shortened_levels(1500, 255), 255},
        HostileCase{"deep_tree_fat32", 40 << 20, "-F 32 -s 1",
                    [](const std::string& img) { test::build_deep_tree(img, 2000, 40); }, 2002,
                    "it is shown shortened in its middle", shortened_levels(2000, 40), 40}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelt
