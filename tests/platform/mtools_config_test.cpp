#include "platform/mtools_config.h"

#include <gtest/gtest.h>

#include "tests/platform/temp_dir.h"

namespace mirelt {
namespace {

struct LineCase {
    const char* line;
    bool defines;
    char letter;
    const char* file;
    int partition;
    std::uint64_t offset;
};

class MtoolsLine : public testing::TestWithParam<LineCase> {};

TEST_P(MtoolsLine, Parses) {
    const LineCase& c = GetParam();
    auto drive = parse_mtools_line(c.line, "/cfg");
    ASSERT_EQ(drive.has_value(), c.defines) << c.line;
    if (!drive) return;
    EXPECT_EQ(drive->letter, c.letter);
    EXPECT_EQ(drive->file, c.file);
    EXPECT_EQ(drive->partition, c.partition);
    EXPECT_EQ(drive->offset, c.offset);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MtoolsLine,
    testing::Values(
        LineCase{R"(drive a: file="/dev/fd0" exclusive)", true, 'A', "/dev/fd0", 0, 0},
        LineCase{R"(drive c: file="/img/disk.img" partition=2)", true, 'C', "/img/disk.img", 2, 0},
        LineCase{R"(DRIVE e: FILE="/img/e.img" OFFSET=32256)", true, 'E', "/img/e.img", 0, 32256},
        LineCase{R"(drive f: file = "/img/f.img" offset=0x8000 cylinders=80)", true, 'F',
                 "/img/f.img", 0, 0x8000},
        LineCase{"drive g: file=/img/plain.img", true, 'G', "/img/plain.img", 0, 0},
        LineCase{R"(drive h: file="my disk.img")", true, 'H', "/cfg/my disk.img", 0, 0},
        LineCase{R"(  drive i: file="/x.img"  # the spare)", true, 'I', "/x.img", 0, 0},
        // Lines that define no drive or cannot be parsed.
        LineCase{R"(# drive a: file="/dev/fd0")", false, 0, "", 0, 0},
        LineCase{"mtools_skip_check=1", false, 0, "", 0, 0}, LineCase{"", false, 0, "", 0, 0},
        LineCase{R"(drive a: file="/dev/fd0)", false, 0, "", 0, 0},
        LineCase{R"(drive a: exclusive)", false, 0, "", 0, 0},
        LineCase{R"(drive 1: file="/x")", false, 0, "", 0, 0},
        LineCase{R"(drive ab: file="/x")", false, 0, "", 0, 0},
        LineCase{R"(drive c: file="/x" partition=5)", false, 0, "", 0, 0},
        LineCase{R"(drive c: file="/x" partition=0)", false, 0, "", 0, 0},
        LineCase{R"(drive c: file="/x" offset=12k)", false, 0, "", 0, 0},
        LineCase{R"(drive c: file="")", false, 0, "", 0, 0}));

TEST(MtoolsConfig, ReadsEveryDriveLineAndSkipsBrokenOnes) {
    test::TempDir dir;
    std::string path = dir.write("mtools.conf",
                                 "# demo drives\n"
                                 "mtools_skip_check=1\n"
                                 "drive a: file=\"floppy.img\"\r\n"
                                 "drive b: file=\"/unterminated\n"
                                 "drive d: file=\"" +
                                     dir.file("d.img") + "\" partition=1\n");
    auto drives = read_mtools_config(path);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].letter, 'A');
    EXPECT_EQ(drives[0].file, dir.file("floppy.img"));
    EXPECT_EQ(drives[1].letter, 'D');
    EXPECT_EQ(drives[1].partition, 1);
    EXPECT_TRUE(read_mtools_config(dir.file("missing.conf")).empty());
}

}  // namespace
}  // namespace mirelt
