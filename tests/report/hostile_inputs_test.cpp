// mirelt-report as a real process on inputs that are not what they seem: maps and
// configuration files that are FIFOs or devices, a map path holding a line end, a map of
// many header records and a picture path that is a symbolic link. Each run ends, bounded
// by `timeout`, with the outcome the viewer gives.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/program_dir.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

namespace fs = std::filesystem;

const std::string kMap =
    "0/D:\\\r\n512\r\n2048\r\n60\r\n100\r\n"
    "1:\\DOCS\\a.txt\r\n3000\r\n3\r\n4\r\n";

// The message line: the one text, then the reason in Japanese.
std::string failure_line(const std::string& escaped_path, const std::string& reason) {
    return "message\tFile Nmae " + escaped_path + " 読み込みエラー\\n" + reason + "\n";
}

struct Fixture {
    test::TempDir& dir;
    std::string report;
    std::string map;  // the map to load
    std::vector<std::string> extra_args;
};

struct HostileCase {
    const char* name;
    // Prepares the program directory and the arguments.
    std::function<void(Fixture&)> make;
    int status;
    // Checks the report's standard output and what is left in the folder.
    std::function<void(const Fixture&, const std::string& out)> check;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileInputs : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInputs, EndAsTheViewerDoes) {
    test::TempDir dir;
    const test::ProgramDir programs(dir.path(), {MIRELT_REPORT_PATH});
    Fixture f{dir, programs.file("mirelt-report"), "", {}};
    const std::string image = dir.file("d.img");
    test::run_tool({"/sbin/mkfs.fat", "-C", image, "1440"});
    dir.write("mtools.conf", "drive d: file=\"" + image + "\"\n");
    f.map = dir.write("map.mxt", kMap);
    GetParam().make(f);

    std::vector<std::string> argv{"/usr/bin/timeout", "60", f.report, f.map};
    argv.insert(argv.end(), f.extra_args.begin(), f.extra_args.end());
    const test::ChildOutcome o = test::run_child(argv);
    EXPECT_EQ(o.status, GetParam().status) << o.out;
    // Every line is one item: its kind, then fields after TABs.
    std::size_t start = 0;
    for (std::size_t end; (end = o.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_NE(o.out.substr(start, end - start).find('\t'), std::string::npos)
            << "a line without its kind:\n"
            << o.out;
    GetParam().check(f, o.out);
}

void make_fifo(const std::string& path) {
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

void expect_contains(const std::string& out, const std::string& part) {
    EXPECT_NE(out.find(part), std::string::npos) << part << " not in\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    Report, HostileInputs,
    testing::Values(
        HostileCase{"FifoMap", [](Fixture& f) { make_fifo(f.map); }, 1,
                    [](const Fixture& f, const std::string& out) {
                        expect_contains(out, failure_line(f.map, "通常のファイルではありません"));
                    }},
        HostileCase{"DevZeroMap", [](Fixture& f) { f.map = "/dev/zero"; }, 1,
                    [](const Fixture&, const std::string& out) {
                        expect_contains(out,
                                        failure_line("/dev/zero", "通常のファイルではありません"));
                    }},
        // The drive table comes without D: then: the viewer starts, and the map
        // of a drive it does not have loads all the same.
        HostileCase{"FifoConfiguration", [](Fixture& f) { make_fifo(f.dir.file("mtools.conf")); },
                    0,
                    [](const Fixture&, const std::string& out) {
                        expect_contains(out, "drive\tD:\t512\t2048\t60\t100\n");
                        expect_contains(out, "table\t1\t0\t1\t1\t0\t2\n");
                        expect_contains(out, "\ncaption\tドライブ D:\n");
                    }},
        HostileCase{"DevZeroConfiguration",
                    [](Fixture& f) {
                        const fs::path conf = fs::path(f.dir.file("mtools.conf"));
                        fs::remove(conf);
                        fs::create_symlink("/dev/zero", conf);
                    },
                    0,
                    [](const Fixture&, const std::string& out) {
                        expect_contains(out, "table\t1\t0\t1\t1\t0\t2\n");
                        expect_contains(out, "\ncaption\tドライブ D:\n");
                    }},
        HostileCase{
            "LineEndAndTabInTheMapPath", [](Fixture& f) { f.map = f.dir.write("a\nb\tc.mxt", ""); },
            1,
            [](const Fixture& f, const std::string& out) {
                expect_contains(
                    out,
                    failure_line(
                        f.dir.path() + "/a\\nb\\tc.mxt",
                        "1 行目: 0 で割る計算になりました "
                        "(ドライブの数値、使用中のクラスタか大きさのあるファイルがありません)"));
            }},
        // Each header lays the map out again and prints the rulers again; the load
        // ends as one of the same map with a single header.
        HostileCase{"ManyHeaders",
                    [](Fixture& f) {
                        std::string map;
                        for (int i = 0; i < 20000; ++i)
                            map += "0/D:\\\r\n512\r\n2048\r\n60\r\n100\r\n";
                        f.map = f.dir.write("headers.mxt", map + kMap);
                    },
                    0,
                    [](const Fixture&, const std::string& out) {
                        expect_contains(out, "drive\tD:\t512\t2048\t60\t100\n");
                        expect_contains(out, "table\t1\t0\t1\t1\t0\t2\n");
                    }},
        // --map through a symbolic link replaces the link, not its target's content.
        HostileCase{"BmpThroughASymlink",
                    [](Fixture& f) {
                        f.dir.write("target", "keep me");
                        const fs::path link = fs::path(f.dir.file("map.bmp"));
                        fs::create_symlink(fs::path(f.dir.file("target")), link);
                        f.extra_args = {"--map", link.string()};
                    },
                    0,
                    [](const Fixture& f, const std::string&) {
                        std::ifstream target(fs::path(f.dir.file("target")));
                        std::string kept((std::istreambuf_iterator<char>(target)), {});
                        EXPECT_EQ(kept, "keep me");
                        const fs::path link = fs::path(f.dir.file("map.bmp"));
                        EXPECT_FALSE(fs::is_symlink(link));
                        ASSERT_TRUE(fs::is_regular_file(link));
                        std::ifstream bmp(link, std::ios::binary);
                        char magic[2] = {};
                        bmp.read(magic, 2);
                        EXPECT_EQ(std::string(magic, 2), "BM");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelt
