// The command line of mirelt7: usage, the one-line errors and their exit status, the
// option bits' output, and the output file that only a complete map replaces.

#include "scanner/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/scanner/fat_fixture.h"

namespace mirelt {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF as it is on disk. A file that cannot be opened gives an empty string,
// not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The iterator's order is unspecified, hence the sort. Hidden names are listed too, so a leftover
// temporary file shows up in the comparisons.
std::vector<std::string> folder_listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a new floppy image as drive G: with one folder and two files, and an output
// folder that starts empty. Tests may therefore change the image or the folder without affecting
// one another.
class CommandLine : public testing::Test {
  protected:
    void SetUp() override {
        image = std::make_unique<test::FatImage>(dir, "floppy.img", 1474560, "-F 12 -n TESTDISK");
        image->mkdir("/SUB");
        image->put("/SUB/FILE.TXT", 1500);
        image->put("/ROOT.TXT", 100);
        sources = test::drive_sources(dir, 'g', image->path());
        // Kept apart from the image and the other test files in dir, so that a listing of it shows
        // only what the runs leave behind.
        fs::create_directory(out_dir);
    }

    // Runs the command in this process on the fixture's drive. Both streams are emptied first, so
    // out and err hold the text of the latest call alone.
    int run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return run_mirelt7(args, sources, out, err);
    }

    // Has to stay the first member: out_dir and map_file are initialised from it, and members are
    // destroyed in reverse order, so the image goes before its folder.
    test::TempDir dir;
    std::unique_ptr<test::FatImage> image;
    DriveSources sources;
    std::string out_dir = dir.file("out");
    std::string map_file = out_dir + "/Mirelt_G.mxt";
    std::ostringstream out, err;
};

TEST_F(CommandLine, HelpPrintsTheUsage) {
    EXPECT_EQ(run({"--help"}), 0);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // usage text is left open.
    EXPECT_EQ(out.str().rfind("usage: mirelt7 DRIVE OPTIONS OUTPUT\n", 0), 0u) << out.str();
    EXPECT_EQ(err.str(), "");
}

struct UsageCase {
    std::vector<std::string> args;
    const char* message;
};

TEST_F(CommandLine, UsageErrorsExitWithTwo) {
    std::vector<UsageCase> cases = {
        {{}, "mirelt7: expected DRIVE OPTIONS OUTPUT (mirelt7 --help for more)\n"},
        {{"g:", "7"}, "mirelt7: expected DRIVE OPTIONS OUTPUT (mirelt7 --help for more)\n"},
        {{"g:", "7", "a", "b"},
         "mirelt7: expected DRIVE OPTIONS OUTPUT (mirelt7 --help for more)\n"},
        {{"gg", "7", "x.mxt"}, "mirelt7: gg is not a drive (a letter and a colon, e.g. C:)\n"},
        {{"1:", "7", "x.mxt"}, "mirelt7: 1: is not a drive (a letter and a colon, e.g. C:)\n"},
        {{"g:", "8", "x.mxt"}, "mirelt7: options 8 are not a number from 0 to 7\n"},
        {{"g:", "-1", "x.mxt"}, "mirelt7: options -1 are not a number from 0 to 7\n"},
        {{"g:", "", "x.mxt"}, "mirelt7: options  are not a number from 0 to 7\n"},
        {{"g:", "7", ""}, "mirelt7: no output file\n"},
    };
    for (const UsageCase& c : cases) {
        EXPECT_EQ(run(c.args), 2) << c.message;
        // The whole of the error text is compared, so a second line or a missing line end would
        // fail too.
        EXPECT_EQ(err.str(), c.message);
    }
    EXPECT_TRUE(folder_listing(out_dir).empty());
}

TEST_F(CommandLine, WritesTheMapForEitherCaseOfTheLetter) {
    for (const char* designator : {"g:", "G:"}) {
        ASSERT_EQ(run({designator, "0", map_file}), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        // With 512-byte clusters, SUB takes one, the 1500 bytes of FILE.TXT three and the 100
        // bytes of ROOT.TXT one: five in all.
        EXPECT_EQ(out.str(), "G: 3 entries, 5 used clusters, 0 warnings\n");
        test::MapFile map = test::read_map(map_file);
        EXPECT_EQ(map.drive, "G:");
        ASSERT_EQ(map.entries.size(), 3u);
        EXPECT_EQ(map.entries[0].path, "\\SUB\\");
        EXPECT_EQ(map.entries[1].path, "\\SUB\\FILE.TXT");
        EXPECT_EQ(map.entries[1].path_number, 1);
        EXPECT_EQ(map.entries[2].path, "\\ROOT.TXT");
        // The second pass writes over the first one's map, and still a single name is left.
        EXPECT_EQ(folder_listing(out_dir), std::vector<std::string>{"Mirelt_G.mxt"});
    }
    // The figures are sector size, cluster size, free clusters and total clusters: 2847 - 5 used =
    // 2842 free.
    EXPECT_EQ(slurp(map_file).rfind("0/G:\\\r\n512,512,2842,2847\r\n\"0:\\SUB\\\",0\r\n", 0), 0u)
        << slurp(map_file);
}

TEST_F(CommandLine, OptionBitsPrintPathsChainsAndDriveParameters) {
    // 3000 bytes need six clusters of 512. ROOT.TXT is removed only afterwards, so its cluster is
    // still taken while this file is written. The total becomes 1 + 3 + 6 = 10 used clusters.
    image->put("/FRAG.TXT", 3000);
    image->remove("/ROOT.TXT");
    ASSERT_EQ(run({"g:", "7", map_file}), 0) << err.str();
    test::MapFile map = test::read_map(map_file);
    std::string ranges;
    {
        const auto& c = map.find("\\SUB\\FILE.TXT")->clusters;
        ASSERT_EQ(c.size(), 3u);
        // First and last cluster joined by a dash: the expected text holds only if the three
        // clusters of FILE.TXT are consecutive.
        ranges = std::to_string(c[0]) + "-" + std::to_string(c[2]);
    }
    // Cluster numbers and the free count come from the map just written, so this also checks that
    // the printed text and the file agree. The data area offset is 33 sectors of 512 bytes: the
    // image's 2880 sectors less 2847 one-sector clusters.
    std::string expected =
        "drive G:\n"
        "FAT type: FAT12\n"
        "bytes per sector: 512\n"
        "bytes per cluster: 512\n"
        "data clusters: 2847\n"
        "free clusters: " +
        std::to_string(map.free_clusters) +
        "\n"
        "volume label: TESTDISK\n"
        "data area offset: 16896 (0x4200)\n"
        "\\SUB\\\n  " +
        std::to_string(map.entries[0].clusters[0]) + "\n\\SUB\\FILE.TXT\n  " + ranges + "\n";
    // Only the beginning is compared in full. The chain of FRAG.TXT depends on where its clusters
    // were placed, so the next check looks just for its path and the indent of the line below.
    EXPECT_EQ(out.str().substr(0, expected.size()), expected);
    EXPECT_NE(out.str().find("\\FRAG.TXT\n  "), std::string::npos);
    EXPECT_TRUE(out.str().ends_with("G: 3 entries, 10 used clusters, 0 warnings\n")) << out.str();

    // Only the chains: one line of ranges per entry, then the summary.
    ASSERT_EQ(run({"g:", "2", map_file}), 0);
    std::istringstream lines(out.str());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // Lines one to three are the chains, indented by two spaces; the fourth is the summary,
        // which the count after the loop includes.
        if (++count <= 3) {
            EXPECT_EQ(line.rfind("  ", 0), 0u) << line;
        }
    }
    EXPECT_EQ(count, 4);
}

// An MBR whose first entry is an extended partition.
std::string extended_partition_table() {
    std::string mbr(4096, '\0');
    // The first partition entry starts at byte 446: its type is at +4, its first sector at +8 and
    // its sector count at +12, the last two little-endian. This one covers sectors 1 to 4, inside
    // the eight sectors of the image.
    mbr[446 + 4] = 0x05;
    mbr[446 + 8] = 1;
    mbr[446 + 12] = 4;
    // Without these two signature bytes the sector would not count as a partition table, and the
    // case would end in another error.
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    return mbr;
}

TEST_F(CommandLine, FailuresAreOneLineAndKeepTheOlderMap) {
    std::string older = "0/G:\\\r\nolder map\r\n";
    // Binary, so that the CR LF text read back later can be compared byte for byte.
    std::ofstream(map_file, std::ios::binary) << older;
    std::string zeros = dir.write("zeros.img", std::string(4096, '\0'));
    std::string extended = dir.write("extended.img", extended_partition_table());
    fs::create_directory(dir.file("adir"));
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string prefix_of_image = "mirelt7: G: (" + image->path() + "): ";
    // Each case brings its own sources, because the image path and the drive line's extra settings
    // differ from one to the next.
    struct Case {
        DriveSources sources;
        std::string drive;
        std::string message;
    };
    // These two are made before the table because their expected messages quote the path of their
    // own configuration file.
    DriveSources bad_offset = test::drive_sources(dir, 'g', image->path(), "offset=12k");
    DriveSources bad_partition = test::drive_sources(dir, 'g', image->path(), "partition=5");
    std::vector<Case> cases = {
        {sources, "q:",
         "mirelt7: unknown drive Q: (no drive line in mtools.conf or ~/.mtoolsrc names it, and "
         "no mounted FAT filesystem has that letter)\n"},
        {test::drive_sources(dir, 'g', zeros), "g:",
         "mirelt7: G: (" + zeros +
             "): not a FAT volume: bytes per sector 0 is not a power of two from 512 to 4096\n"},
        {test::drive_sources(dir, 'g', dir.file("adir")), "g:",
         "mirelt7: G: (" + dir.file("adir") +
             "): cannot read a directory: a drive is an image file or a block device\n"},
        // Opened without waiting for a writer, and refused.
        {test::drive_sources(dir, 'g', fifo), "g:",
         "mirelt7: G: (" + fifo +
             "): cannot read a FIFO: a drive is an image file or a block device\n"},
        {test::drive_sources(dir, 'g', "/dev/zero"), "g:",
         "mirelt7: G: (/dev/zero): cannot read a character device: a drive is an image file or "
         "a block device\n"},
        {test::drive_sources(dir, 'g', zeros, "partition=2"), "g:",
         "mirelt7: G: (" + zeros +
             "): no partition table: partition 2 was asked for but the first sector has no "
             "MBR signature\n"},
        // A FAT boot sector carries the MBR signature too, but no partition entries.
        {test::drive_sources(dir, 'g', image->path(), "partition=2"),
         "g:", prefix_of_image + "partition 2 is empty\n"},
        {test::drive_sources(dir, 'g', extended, "partition=1"), "g:",
         "mirelt7: G: (" + extended +
             "): partition 1 is an extended partition, not a FAT volume\n"},
        {bad_offset, "g:",
         "mirelt7: G: the drive line in " + bad_offset.config_files[0] +
             " cannot be used: the offset 12k cannot be read\n"},
        {bad_partition, "g:",
         "mirelt7: G: the drive line in " + bad_partition.config_files[0] +
             " cannot be used: the partition number 5 cannot be read (1 to 4)\n"},
    };
    for (const Case& c : cases) {
        // run() would use the fixture's sources, so the command is called directly. That is why
        // err has to be emptied by hand before the next case.
        EXPECT_EQ(run_mirelt7({c.drive, "7", map_file}, c.sources, out, err), 1);
        EXPECT_EQ(err.str(), c.message);
        err.str("");
        // The content shows that the older map was not touched, the listing that no temporary file
        // was left beside it.
        EXPECT_EQ(slurp(map_file), older);
        EXPECT_EQ(folder_listing(out_dir), std::vector<std::string>{"Mirelt_G.mxt"});
    }
}

TEST_F(CommandLine, OutputThatCannotBeWritten) {
    std::string missing = dir.file("no-such-folder/Mirelt_G.mxt");
    EXPECT_EQ(run({"g:", "0", missing}), 1);
    EXPECT_EQ(err.str(), "mirelt7: cannot write " + missing + ": No such file or directory\n");

    // An output path that is a folder: refused, nothing is left.
    fs::create_directory(map_file);
    EXPECT_EQ(run({"g:", "0", map_file}), 1);
    EXPECT_EQ(err.str(), "mirelt7: cannot write " + map_file + ": Is a directory\n");
    // The one name left is the folder itself.
    EXPECT_EQ(folder_listing(out_dir), std::vector<std::string>{"Mirelt_G.mxt"});
    EXPECT_TRUE(fs::is_directory(map_file));
}

// Only a regular file is replaced: a device, a FIFO or a socket at the map's path stays
// as it is, refused in one line.
TEST_F(CommandLine, OutputThatIsNotARegularFileIsRefused) {
    std::string fifo = out_dir + "/fifo.mxt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string socket_path = out_dir + "/socket.mxt";
    // Binding creates the socket's file, and it stays after Python exits, since closing a socket
    // does not remove its path.
    test::must_run(
        "python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' " +
        test::quote(socket_path));
    struct Case {
        std::string path;
        std::string kind;
    };
    // As root, a device node of our own, so that a fault cannot replace the machine's
    // /dev/null.
    std::string device = "/dev/null";
    if (::geteuid() == 0) {
        device = out_dir + "/null.mxt";
        // Character device 1, 3 is the null device on Linux. Creating a node needs privilege, so
        // other users fall back on /dev/null itself.
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }
    std::vector<Case> cases = {{device, "a device"}, {fifo, "a FIFO"}, {socket_path, "a socket"}};
    for (const Case& c : cases) {
        // symlink_status does not follow links, so a regular file or a link put in the node's
        // place would show as a changed type.
        auto type_before = fs::symlink_status(c.path).type();
        EXPECT_EQ(run({"g:", "0", c.path}), 1) << c.path;
        EXPECT_EQ(err.str(), "mirelt7: cannot write " + c.path + ": it is " + c.kind +
                                 "; a map replaces only a regular file\n");
        EXPECT_EQ(fs::symlink_status(c.path).type(), type_before) << c.path;
    }
    std::vector<std::string> left = {"fifo.mxt", "socket.mxt"};
    // Position 1 keeps the list sorted (fifo, null, socket), as folder_listing returns it.
    // /dev/null lies outside the folder and is not listed.
    if (device != "/dev/null") left.insert(left.begin() + 1, "null.mxt");
    EXPECT_EQ(folder_listing(out_dir), left);
}

// A symbolic link at the map's path is replaced by the map; its target keeps its content.
TEST_F(CommandLine, ASymlinkAtTheOutputIsReplacedNotItsTarget) {
    std::string target = dir.write("target.txt", "not a map");
    fs::create_symlink(target, map_file);
    ASSERT_EQ(run({"g:", "0", map_file}), 0) << err.str();
    // is_symlink looks at the path itself, so this fails if the map was written through the link.
    EXPECT_FALSE(fs::is_symlink(map_file));
    EXPECT_EQ(test::read_map(map_file).entries.size(), 3u);
    EXPECT_EQ(slurp(target), "not a map");
}

TEST_F(CommandLine, ReplacesAnOlderMapAndKeepsNoTemporaryFile) {
    std::ofstream(map_file) << "older map";
    // Mode 0400 is unlike what a plain creation usually gives, so the later check can tell a kept
    // mode from a new one. It is set after the text is written, since an ordinary user could not
    // open the file for writing afterwards.
    fs::permissions(map_file, fs::perms::owner_read);
    ASSERT_EQ(run({"g:", "0", map_file}), 0) << err.str();
    EXPECT_EQ(test::read_map(map_file).entries.size(), 3u);
    EXPECT_EQ(folder_listing(out_dir), std::vector<std::string>{"Mirelt_G.mxt"});
    // The replaced map's mode stays.
    EXPECT_EQ(fs::status(map_file).permissions(), fs::perms::owner_read);

    // A new map: a plain creation's mode, not the temporary file's private one.
    std::string fresh = out_dir + "/Mirelt_N.mxt";
    ASSERT_EQ(run({"g:", "0", fresh}), 0) << err.str();
    // The umask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // new map should have mode 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(fresh).permissions()), 0666 & ~mask);
}

struct LargeDriveCase {
    std::uint64_t sectors;  // of 512 bytes, one a cluster, no alignment
    // The data clusters expected on the drive, checked first against fsck and then against the
    // map's total.
    std::uint32_t clusters;
};

class LargeDrive : public testing::TestWithParam<LargeDriveCase> {};

// However many clusters a drive has, its map is written without a warning: the viewer
// lays out every 32-bit cluster count.
TEST_P(LargeDrive, IsScannedWithoutAWarning) {
    const auto& c = GetParam();
    test::TempDir dir;
    // One sector per cluster without alignment makes the cluster count follow the image size
    // sector by sector.
    test::FatImage image(dir, "big.img", c.sectors * 512, "-a -F 32 -s 1");
    // Makes sure the image really has the size the case is about before the scan is judged on it.
    ASSERT_EQ(image.fsck().data_clusters, c.clusters);
    const DriveSources sources = test::drive_sources(dir, 'h', image.path());
    const std::string map_file = dir.file("Mirelt_H.mxt");
    std::ostringstream out, err;
    EXPECT_EQ(run_mirelt7({"h:", "0", map_file}, sources, out, err), 0);
    EXPECT_EQ(test::read_map(map_file).total_clusters, c.clusters);
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(out.str().ends_with(", 0 warnings\n")) << out.str();
}

// In both cases 8208 sectors lie outside the data area: 531463 - 8208 = 523255, and one more
// sector gives one more cluster, 523256.
INSTANTIATE_TEST_SUITE_P(PastSixteenBitRulers, LargeDrive,
                         testing::Values(LargeDriveCase{531463, 523255},
                                         LargeDriveCase{531464, 523256}));

}  // namespace
}  // namespace mirelt
