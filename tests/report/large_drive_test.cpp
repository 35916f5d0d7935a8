// An ordinary drive of today, as a real image: a sparse 3 GiB FAT32 volume made with
// mkfs.fat holding a video of more than 32,767 clusters and a folder of 3,000 photos
// (mcopy), scanned by mirelt7 and loaded by mirelt-report. Byte counts past 32 bits, a
// five-digit hex count and a histogram bin of thousands all load and show exactly; and a
// 4 GiB stick of a million clusters, whose map loads whole.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

constexpr long long kClusterBytes = 8192;               // mkfs.fat -s 16
constexpr long long kVideoBytes = (300LL << 20) + 123;  // 38,401 clusters
constexpr int kPhotos = 3000;
static_assert(kVideoBytes / kClusterBytes > 32767);

std::string grouped(long long v) {
    std::string digits = std::to_string(v), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string hex(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llX", v);
    return buf;
}

// fsck.fat -n ends with "IMAGE: N files, USED/TOTAL clusters".
bool fsck_counts(const std::string& image, long long& used, long long& total) {
    const test::ChildOutcome o = test::run_child({"/sbin/fsck.fat", "-n", image});
    const std::size_t at = o.out.rfind(" files, ");
    if (at == std::string::npos) return false;
    char slash = 0;
    std::istringstream in(o.out.substr(at + 8));
    return static_cast<bool>(in >> used >> slash >> total) && slash == '/';
}

// A portable install: both programs beside the mtools.conf that names the image as
// drive `letter`; then mirelt7 scans it into `map` without a warning.
void install_and_scan(test::TempDir& dir, const std::string& image, char letter,
                      const std::string& map) {
    const test::ProgramDir programs(dir.path(), {MIRELT7_PATH, MIRELT_REPORT_PATH});
    dir.write("mtools.conf", std::string("drive ") + letter + ": file=\"" + image + "\"\n");
    const test::ChildOutcome scan =
        test::run_child({programs.file("mirelt7"), std::string(1, letter) + ":", "0", map});
    ASSERT_EQ(scan.status, 0) << scan.out;
    EXPECT_NE(scan.out.find(", 0 warnings"), std::string::npos) << scan.out;
}

TEST(LargeDrive, ThreeGiBFat32ScansAndLoadsWithEveryFigureExact) {
    test::TempDir dir("large-drive");
    const fs::path d = dir.path();
    // mtools away from the user's settings, as the demo drives are made.
    setenv("MTOOLSRC", dir.write("mtoolsrc", "mtools_skip_check=1\n").c_str(), 1);

    const std::string image = (d / "big.img").string();
    fs::resize_file(dir.write("big.img", ""), 3LL << 30);
    ASSERT_NO_FATAL_FAILURE(
        test::run_tool({"/sbin/mkfs.fat", "-F", "32", "-s", "16", "-n", "BIGDRIVE", image}));

    // The photos go in with one mcopy of their folder.
    fs::create_directories(d / "src" / "DCIM");
    long long photo_bytes = 0;
    for (int i = 0; i < kPhotos; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%04d.JPG", i);
        const std::string text = "photo " + std::to_string(i) + "\n";
        std::ofstream(d / "src" / "DCIM" / name, std::ios::binary) << text;
        photo_bytes += static_cast<long long>(text.size());
    }
    {
        std::ofstream video(d / "src" / "VIDEO.MP4", std::ios::binary);
        const std::string block(1 << 20, 'v');
        for (long long left = kVideoBytes; left > 0; left -= static_cast<long long>(block.size()))
            video.write(block.data(),
                        std::min<long long>(left, static_cast<long long>(block.size())));
    }
    const std::string src = (d / "src").string();
    ASSERT_NO_FATAL_FAILURE(test::run_tool(
        {"/usr/bin/mcopy", "-i", image, "-s", src + "/DCIM", src + "/VIDEO.MP4", "::"}));
    fs::remove_all(d / "src");

    long long used = 0, total = 0;
    ASSERT_TRUE(fsck_counts(image, used, total));
    ASSERT_GT(total * kClusterBytes, 1LL << 31) << "past what 32-bit byte counts held";
    ASSERT_GT(total, 0xFFFF) << "a count of five hex digits";

    const std::string map = (d / "Mirelt_F.mxt").string();
    ASSERT_NO_FATAL_FAILURE(install_and_scan(dir, image, 'f', map));

    const test::ChildOutcome report = test::run_child({(d / "mirelt-report").string(), map});
    ASSERT_EQ(report.status, 0) << report.out;
    const std::string& out = report.out;
    EXPECT_EQ(out.find("\nmessage\t"), std::string::npos) << out;
    const test::ReportOutput shown(out);

    const long long free_clusters = total - used;
    EXPECT_EQ(shown.value("drive"),
              "F:\t512\t8192\t" + std::to_string(free_clusters) + "\t" + std::to_string(total));
    EXPECT_EQ(shown.value("Text4"), "クラスタ総数 = " + hex(total) + "H");
    EXPECT_EQ(shown.value("Text5"), "空クラスタ数 = " + hex(free_clusters) + "H");
    EXPECT_EQ(shown.value("Text12"), "(" + grouped(used) + ")");
    EXPECT_EQ(shown.value("Text7"),
              "ドライブ空容量(ﾊﾞｲﾄ) = " + grouped(free_clusters * kClusterBytes));
    EXPECT_EQ(shown.value("Text8"), "ドライブ全容量(ﾊﾞｲﾄ) = " + grouped(total * kClusterBytes));
    EXPECT_EQ(shown.value("Text13"), "ドライブ使用量(ﾊﾞｲﾄ) = " + grouped(used * kClusterBytes));
    EXPECT_EQ(shown.value("Text14"),
              "ファイル長総計(ﾊﾞｲﾄ) = " + grouped(kVideoBytes + photo_bytes));
    EXPECT_EQ(shown.value("Frame5"), "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 = " + std::to_string(kPhotos + 1) + ")");

    // Every photo in bin 0, the video just short of full in bin 9; the photos are the
    // files of path number 1, and the table counts every used cluster.
    EXPECT_EQ(shown.value("hist"), "3000\t0\t0\t0\t0\t0\t0\t0\t0\t1\t0");
    EXPECT_EQ(shown.value("table", {"1"}), "0\t3000\t0\t0\t3000");
    const std::string totals = shown.value("table", {"7"});
    EXPECT_TRUE(totals.ends_with("\t" + std::to_string(used))) << totals;
}

// A 24-bit BMP as the viewer writes it: rows bottom up, each padded to 4 bytes.
struct Bmp {
    int width = 0, height = 0;
    std::string bytes;
    std::uint32_t rgb(int x, int y) const {
        const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
        const std::size_t at =
            54 + static_cast<std::size_t>(height - 1 - y) * row + static_cast<std::size_t>(x) * 3;
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
        return std::uint32_t{byte(at + 2)} << 16 | std::uint32_t{byte(at + 1)} << 8 | byte(at);
    }
};

Bmp read_bmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Bmp b;
    b.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (b.bytes.size() < 54) return b;
    const auto le32 = [&](std::size_t i) {
        std::int32_t v = 0;
        std::memcpy(&v, b.bytes.data() + i, 4);
        return v;
    };
    b.width = le32(18);
    b.height = le32(22);
    return b;
}

// A 4 GiB stick as mkfs.fat formats it (FAT32, 4 KiB clusters, about a million of
// them): scanned, its map loads whole, with the last cluster's row, the end marker and
// a left ruler thinned to labels that stand apart.
TEST(LargeDrive, FourGiBFat32LoadsItsWholeMap) {
    test::TempDir dir("large-drive");
    const fs::path d = dir.path();
    setenv("MTOOLSRC", dir.write("mtoolsrc", "mtools_skip_check=1\n").c_str(), 1);
    const std::string image = (d / "stick.img").string();
    fs::resize_file(dir.write("stick.img", ""), 4LL << 30);
    ASSERT_NO_FATAL_FAILURE(test::run_tool({"/sbin/mkfs.fat", "-F", "32", "-n", "STICK", image}));
    { std::ofstream(d / "NOTE.TXT", std::ios::binary) << std::string(10000, 'n'); }
    ASSERT_NO_FATAL_FAILURE(
        test::run_tool({"/usr/bin/mcopy", "-i", image, (d / "NOTE.TXT").string(), "::"}));
    long long used = 0, total = 0;
    ASSERT_TRUE(fsck_counts(image, used, total));
    ASSERT_GT(total, 523255) << "past the old 16-bit map";

    const std::string map = (d / "Mirelt_G.mxt").string();
    ASSERT_NO_FATAL_FAILURE(install_and_scan(dir, image, 'g', map));
    fs::remove(image);

    const std::string bmp = (d / "map.bmp").string();
    const test::ChildOutcome report =
        test::run_child({(d / "mirelt-report").string(), map, "--map", bmp, "--owner", "3"});
    ASSERT_EQ(report.status, 0) << report.out;
    const std::string& out = report.out;
    EXPECT_EQ(out.find("\nmessage\t"), std::string::npos) << out;
    const test::ReportOutput shown(out);
    EXPECT_EQ(shown.value("Text4"), "クラスタ総数 = " + hex(total) + "H");
    EXPECT_EQ(shown.value("Text12"), "(" + grouped(used) + ")");
    EXPECT_EQ(shown.value("owner", {"3"}), "0\t0:\\NOTE.TXT\t1\t3");

    // The left ruler: "00H" first, then every 2^s-th band, all apart; the last band
    // labelled lies on the map.
    std::vector<std::pair<std::string, std::pair<int, int>>> left;  // text, y and height
    for (const test::ReportLine& line : shown.all("ruler")) {
        if (line.fields.at(0) != "left") continue;
        ASSERT_EQ(line.fields.size(), 6u) << "side, text, x, y, width, height";
        left.push_back({line.fields[1], {std::stoi(line.fields[3]), std::stoi(line.fields[5])}});
    }
    ASSERT_GE(left.size(), 5u);
    EXPECT_EQ(left.front().first, "00H");
    EXPECT_EQ(left.back().first, "×100");
    const long long step = std::stoll(left[1].first, nullptr, 16) / 32;
    EXPECT_GT(step, 1) << "thinned";
    EXPECT_EQ(step & (step - 1), 0);
    for (std::size_t i = 1; i + 1 < left.size(); ++i) {
        EXPECT_EQ(std::stoll(left[i].first, nullptr, 16), static_cast<long long>(i) * step * 32);
        EXPECT_GE(left[i].second.first, left[i - 1].second.first + left[i - 1].second.second);
    }
    EXPECT_LE(static_cast<long long>(left.size() - 2) * step * 8192, total + 1);

    // The map's picture: the root's and the note's red cells at the top, the end marker's teal at
    // the bottom right, black between.
    const Bmp picture = read_bmp(bmp);
    ASSERT_GT(picture.width, 500);
    ASSERT_GT(picture.height, 300);
    const auto count = [&](std::uint32_t want, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < picture.width; ++x) n += picture.rgb(x, y) == want;
        return n;
    };
    EXPECT_GT(count(0xff0000u, 0, 3), 0) << "path 0 is red";
    EXPECT_GT(count(0x008080u, picture.height - 2, picture.height), 0) << "end marker";
    EXPECT_EQ(count(0x000000u, picture.height / 2 - 5, picture.height / 2 + 5), picture.width * 10)
        << "free clusters";
}

}  // namespace
}  // namespace mirelt
