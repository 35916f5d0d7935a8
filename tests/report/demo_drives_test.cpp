// The demo drives that scripts/run prepares, scanned by mirelt7 and loaded by
// mirelt-report, both copied into the program directory the demo script filled: every
// drive scans without a warning, fsck.fat agrees with the header, and the table counts
// every listed cluster except those of the rows the viewer keeps hidden (path 8 and 9).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/program_dir.h"
#include "tests/support/report_output.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

namespace fs = std::filesystem;

// Clusters per path number in a map mirelt7 wrote: each record line starts with the
// quoted path ("N:\..."), the lines after it up to the next record list its clusters.
std::array<long, 10> clusters_by_path_number(const std::string& map_file) {
    std::array<long, 10> count{};
    std::ifstream in(map_file, std::ios::binary);
    int path = -1;  // the header's lines come before any record
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '"') {
            path = line[1] - '0';
            continue;
        }
        if (path < 0 || path > 9) continue;
        std::istringstream parts(line);
        for (std::string f; std::getline(parts, f, ',');)
            if (!f.empty() && f != "\r") ++count[std::size_t(path)];
    }
    return count;
}

struct Fsck {
    long used = -1, total = -1;
};

// fsck.fat -n ends with "IMAGE: N files, USED/TOTAL clusters".
Fsck fsck_counts(const std::string& image) {
    const test::ChildOutcome o = test::run_child({"/sbin/fsck.fat", "-n", image});
    Fsck f;
    const std::size_t at = o.out.rfind(" files, ");
    if (at == std::string::npos) return f;
    std::istringstream in(o.out.substr(at + 8));
    char slash = 0;
    std::string word;
    if (in >> f.used >> slash >> f.total >> word && slash == '/' && word == "clusters") return f;
    return {};
}

struct DemoDrive {
    const char* letter;
    const char* image;
};

std::ostream& operator<<(std::ostream& os, const DemoDrive& d) {
    return os << d.letter << ": " << d.image;
}

class DemoDrives : public ::testing::TestWithParam<DemoDrive> {
  protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir;
        const std::string d = dir->path();
        made = test::run_child({"/bin/bash", MIRELT_DEMO_SCRIPT, d}).status == 0;
        programs = new test::ProgramDir(d, {MIRELT7_PATH, MIRELT_REPORT_PATH});
    }
    static void TearDownTestSuite() {
        delete programs;
        programs = nullptr;
        delete dir;
        dir = nullptr;
    }
    static test::TempDir* dir;
    // The programs, copied in beside the demo drives' images and mtools.conf.
    static test::ProgramDir* programs;
    static bool made;
};
test::TempDir* DemoDrives::dir = nullptr;
test::ProgramDir* DemoDrives::programs = nullptr;
bool DemoDrives::made = false;

TEST_P(DemoDrives, ScanToMapsThatTheReportLoads) {
    ASSERT_TRUE(made) << "scripts/make-demo-drives failed";
    const auto [letter, image_name] = GetParam();
    const fs::path d(dir->path());
    const std::string drive = std::string(1, char(std::toupper(letter[0]))) + ":";
    const std::string map = (d / ("Mirelt_" + std::string(letter) + ".mxt")).string();

    const test::ChildOutcome scan =
        test::run_child({programs->file("mirelt7"), std::string(letter) + ":", "0", map});
    ASSERT_EQ(scan.status, 0);
    EXPECT_NE(scan.out.find(drive + " "), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find(", 0 warnings"), std::string::npos) << scan.out;

    const test::ChildOutcome report = test::run_child({programs->file("mirelt-report"), map});
    ASSERT_EQ(report.status, 0) << report.out;
    EXPECT_EQ(report.out.find("\nmessage\t"), std::string::npos) << report.out;

    const test::ReportOutput shown(report.out);
    const std::vector<std::string> figures = shown.fields("drive");
    ASSERT_EQ(figures.size(), 5u) << report.out;
    EXPECT_EQ(figures[0], drive);
    const Fsck fsck = fsck_counts((d / image_name).string());
    ASSERT_GT(fsck.used, 0);
    EXPECT_EQ(std::stol(figures[4]), fsck.total);
    EXPECT_EQ(std::stol(figures[4]) - std::stol(figures[3]), fsck.used);

    const std::array<long, 10> listed = clusters_by_path_number(map);
    long all = 0;
    for (long n : listed) all += n;
    EXPECT_EQ(all, fsck.used) << "every used cluster is listed once";
    const std::vector<std::string> totals = shown.fields("table", {"7"});
    ASSERT_EQ(totals.size(), 5u) << report.out;
    EXPECT_EQ(std::stol(totals[4]), all - listed[8] - listed[9]);
    EXPECT_GT(listed[8], 0) << "the demo reaches depth 8";
    EXPECT_GT(std::stol(totals[3]), 0) << "the demo fragments files";
}

// mtools on an image, kept away from the user's settings; names are UTF-8.
test::ChildOutcome mtools(std::vector<std::string> argv) {
    argv.insert(argv.begin(),
                {"/usr/bin/env", "MTOOLSRC=/dev/null", "MTOOLS_SKIP_CHECK=1", "LC_ALL=C.UTF-8"});
    return test::run_child(argv);
}

struct Chain {
    std::size_t runs = 0;
    std::size_t clusters = 0;
};

// Every file's and folder's chain as mshowfat prints it ("::/a/b.txt <5-9> <12>"): its
// ranges of consecutive clusters, counted apart from the map and the loader.
std::map<std::string, Chain> mshowfat_chains(const std::string& image) {
    const test::ChildOutcome listing = mtools({"mdir", "-i", image, "-/", "-b", "::"});
    EXPECT_EQ(listing.status, 0) << listing.out;
    std::vector<std::string> argv{"mshowfat", "-i", image};
    std::istringstream names(listing.out);
    for (std::string name; std::getline(names, name);) {
        if (name.size() > 3 && name.back() == '/') name.pop_back();
        if (name.size() > 3) argv.push_back(name);
    }
    const test::ChildOutcome shown = mtools(argv);
    EXPECT_EQ(shown.status, 0) << shown.out;
    std::map<std::string, Chain> chains;
    std::istringstream lines(shown.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(" <");
        if (at == std::string::npos) continue;
        Chain& chain = chains[line.substr(0, at)];
        for (std::size_t open = line.find('<', at); open != std::string::npos;
             open = line.find('<', open + 1)) {
            const std::string range = line.substr(open + 1, line.find('>', open) - open - 1);
            const std::size_t dash = range.find('-');
            const long first = std::stol(range.substr(0, dash));
            const long last = dash == std::string::npos ? first : std::stol(range.substr(dash + 1));
            ++chain.runs;
            chain.clusters += static_cast<std::size_t>(last - first + 1);
        }
    }
    return chains;
}

// "3:\文書\a.txt" to "::/文書/a.txt"; a folder's "\" at the end goes.
std::string mtools_name(std::string record) {
    record = record.substr(record.find(':') + 1);
    if (record.size() > 1 && record.back() == '\\') record.pop_back();
    std::replace(record.begin(), record.end(), '\\', '/');
    return "::" + record;
}

TEST_P(DemoDrives, FragmentLinesAgreeWithTheChainsMshowfatPrints) {
    ASSERT_TRUE(made) << "scripts/make-demo-drives failed";
    const auto [letter, image_name] = GetParam();
    const fs::path d(dir->path());
    const std::string map = (d / ("Mirelt_" + std::string(letter) + "-frag.mxt")).string();
    ASSERT_EQ(
        test::run_child({programs->file("mirelt7"), std::string(letter) + ":", "0", map}).status,
        0);
    const test::ChildOutcome report =
        test::run_child({programs->file("mirelt-report"), map, "--fragments", "100000"});
    ASSERT_EQ(report.status, 0) << report.out;

    std::map<std::string, Chain> expected;
    std::size_t expected_clusters = 0;
    for (const auto& [name, chain] : mshowfat_chains((d / image_name).string())) {
        if (chain.runs < 2) continue;
        expected[name] = chain;
        expected_clusters += chain.clusters;
    }
    ASSERT_GE(expected.size(), 3u) << "the demo fragments files";

    std::map<std::string, Chain> listed;
    std::vector<std::pair<std::size_t, std::size_t>> order;  // runs and clusters, by rank
    const test::ReportOutput shown(report.out);
    for (const test::ReportLine& line : shown.all("fragments")) {
        // The rank, the runs, the clusters, the size and the record.
        const std::vector<std::string>& f = line.fields;
        ASSERT_EQ(f.size(), 5u) << testing::PrintToString(f);
        EXPECT_EQ(f[0], std::to_string(order.size() + 1)) << f[4];
        listed[mtools_name(f[4])] = {std::stoul(f[1]), std::stoul(f[2])};
        order.emplace_back(std::stoul(f[1]), std::stoul(f[2]));
    }
    for (const auto& [name, chain] : expected) {
        ASSERT_TRUE(listed.contains(name)) << name;
        EXPECT_EQ(listed[name].runs, chain.runs) << name;
        EXPECT_EQ(listed[name].clusters, chain.clusters) << name;
    }
    EXPECT_EQ(listed.size(), expected.size());
    // Most fragmented first, then the larger.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), std::greater<>()));
    EXPECT_EQ(shown.fields("fragmented"),
              (std::vector<std::string>{std::to_string(expected.size()),
                                        std::to_string(expected_clusters)}));
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoDrives,
                         ::testing::Values(DemoDrive{"a", "demo-floppy.img"},
                                           DemoDrive{"d", "demo-fat16.img"},
                                           DemoDrive{"e", "demo-fat32.img"}),
                         [](const auto& info) { return std::string(info.param.letter); });

}  // namespace
}  // namespace mirelt
