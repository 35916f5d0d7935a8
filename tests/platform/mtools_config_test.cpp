/*
 * Checks how mtools configuration text becomes a list of drives, both from a string and from a
 * file on disk. The parser gets the text and a folder against which relative image paths are
 * resolved; the reader gets a path, and optionally a stream for warnings and a list for the faults
 * it finds. Two tables drive the parameterized tests, one of single lines and one of kinds of
 * file. The other tests cover input where several lines or drives affect each other. Files are
 * made in a temporary folder that each test owns.
 */
#include "platform/mtools_config.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

// One configuration text and the drive expected from it. When defines is false the test returns
// before it looks at the later fields, so those rows fill them with zeros and an empty string.
struct LineCase {
    const char* line;
    bool defines;
    char letter;
    // The path after resolution: file="my disk.img" is expected as "/cfg/my disk.img", while an
    // absolute path stays as written.
    const char* file;
    // 0 stands for a line that gives no partition; a written partition=0 is refused, so the two
    // cannot be confused.
    int partition;
    std::uint64_t offset;
};

class MtoolsLine : public testing::TestWithParam<LineCase> {};

// Each line alone as a configuration text: it defines one drive or none.
TEST_P(MtoolsLine, Parses) {
    const LineCase& c = GetParam();
    const std::vector<ConfiguredDrive> drives = parse_mtools_config(c.line, "/cfg");
    // This has to be fatal only in the sense of ending the test: a wrong count would make the
    // fields read below belong to no drive or to the wrong one.
    ASSERT_EQ(drives.size(), c.defines ? 1u : 0u) << c.line;
    if (drives.empty()) return;
    const ConfiguredDrive* drive = &drives.front();
    EXPECT_EQ(drive->letter, c.letter);
    EXPECT_EQ(drive->file, c.file);
    EXPECT_EQ(drive->partition, c.partition);
    EXPECT_EQ(drive->offset, c.offset);
}

// Letters come out in upper case and keywords match in either case. Numbers follow the C prefixes,
// so 020000 is 2 * 8^4 = 8192, and 08 is refused because 8 is no octal digit. A number must be
// read whole: 12k is not taken as 12.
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
        // mtools reads numbers as C does: a leading 0 is octal.
        LineCase{R"(drive j: file="/j.img" offset=020000)", true, 'J', "/j.img", 0, 8192},
        LineCase{R"(drive k: file="/k.img" offset=0 partition=04)", true, 'K', "/k.img", 4, 0},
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
        LineCase{R"(drive c: file="/x" offset=08)", false, 0, "", 0, 0},
        LineCase{R"(drive c: file="")", false, 0, "", 0, 0}));

TEST(MtoolsConfig, ReadsEveryDriveLineAndSkipsBrokenOnes) {
    test::TempDir dir;
    // The drive a: line ends in CR LF, and the carriage return must not end up in its path. The
    // unclosed quote on drive b: stops at its line end, so it costs that drive only and d: is
    // still read.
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
    // The relative name is resolved against the folder that holds the configuration file, not the
    // working directory.
    EXPECT_EQ(drives[0].file, dir.file("floppy.img"));
    EXPECT_EQ(drives[1].letter, 'D');
    EXPECT_EQ(drives[1].partition, 1);
    EXPECT_TRUE(read_mtools_config(dir.file("missing.conf")).empty());
}

// mtools takes a line end for a blank: drives may span lines or share one.
TEST(MtoolsConfig, DrivesSpanAndShareLines) {
    auto drives = parse_mtools_config(
        "drive a:\n"
        "    file=\"/a.img\"  # continued\n"
        "    offset=512\n"
        "drive b: file=\"/b.img\" drive c: file=\"/c.img\" partition=2\n"
        "drive d: file=\"/d.img\"\n"
        "  file=\"/unterminated\n"
        "  partition=1\n"
        "drive e: file=\"/e.img\" partition=9\n"
        "drive 1: file=\"/one.img\"\n"
        "  offset=4\n"
        "drive f: file =\n"
        "  \"/f.img\"",
        "/cfg");
    ASSERT_EQ(drives.size(), 5u);
    EXPECT_EQ(drives[0].letter, 'A');
    EXPECT_EQ(drives[0].file, "/a.img");
    // The comment on the line before ends at that line's end and does not end the drive, so this
    // offset still belongs to A:.
    EXPECT_EQ(drives[0].offset, 512u);
    EXPECT_EQ(drives[1].letter, 'B');
    EXPECT_EQ(drives[1].file, "/b.img");
    // The partition=2 later on the same line comes after "drive c:", so it must not reach back to
    // B:.
    EXPECT_EQ(drives[1].partition, 0);
    EXPECT_EQ(drives[2].letter, 'C');
    EXPECT_EQ(drives[2].partition, 2);
    // A broken line ends its drive: what came before it stands, what follows is dropped.
    EXPECT_EQ(drives[3].letter, 'D');
    EXPECT_EQ(drives[3].file, "/d.img");
    // The partition=1 stands after the unterminated line and is dropped, which leaves the value
    // for none given.
    EXPECT_EQ(drives[3].partition, 0);
    // E: has a bad partition and "drive 1:" names no drive.
    EXPECT_EQ(drives[4].letter, 'F');
    // The value may stand on the line after its equals sign.
    EXPECT_EQ(drives[4].file, "/f.img");
}

// Only a regular file of a sane size is read; anything else at a configuration path is
// skipped with one line naming it, without waiting (a FIFO would block a plain open until
// a writer came) and without reading it into memory (/dev/zero never ends).
struct ConfigFileCase {
    // Becomes the end of the test's name, where gtest takes only letters, digits and underscores,
    // and no duplicates.
    const char* name;
    // Runs inside the test rather than when the table is built, because the path depends on that
    // test's own temporary folder.
    std::function<std::string(test::TempDir&)> make;  // gives the path
    std::size_t drives;
    const char* warning;  // part of the one line written, "" for none
};

class ConfigFiles : public testing::TestWithParam<ConfigFileCase> {};

TEST_P(ConfigFiles, ReadOnlySmallRegularFiles) {
    test::TempDir dir;
    const std::string path = GetParam().make(dir);
    std::ostringstream warnings;
    EXPECT_EQ(read_mtools_config(path, warnings).size(), GetParam().drives);
    const std::string text = warnings.str();
    if (*GetParam().warning == '\0') {
        EXPECT_EQ(text, "");
    } else {
        // Position 0 means the warning begins with the path and a colon, not merely that it
        // mentions the path somewhere.
        EXPECT_EQ(text.find(path + ": "), 0u) << text;
        EXPECT_NE(text.find(GetParam().warning), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
}

// The lambdas below can use this without a capture because it has static storage.
const std::string kDriveLine = "drive e: file=\"/e.img\"\n";

INSTANTIATE_TEST_SUITE_P(
    MtoolsConfig, ConfigFiles,
    testing::Values(
        ConfigFileCase{"Regular",
                       [](test::TempDir& d) { return d.write("mtools.conf", kDriveLine); }, 1, ""},
        ConfigFileCase{"Missing", [](test::TempDir& d) { return d.file("mtools.conf"); }, 0, ""},
        ConfigFileCase{"Fifo",
                       [](test::TempDir& d) {
                           const std::string path = d.file("mtools.conf");
                           // ADD_FAILURE records the failure and goes on; the ASSERT macros return
                           // without a value, which does not compile in a lambda that gives a
                           // string.
                           if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
                           return path;
                       },
                       0, "not a regular file"},
        ConfigFileCase{"DevZero", [](test::TempDir&) { return std::string("/dev/zero"); }, 0,
                       "not a regular file"},
        ConfigFileCase{"Folder", [](test::TempDir& d) { return d.path(); }, 0,
                       "not a regular file"},
        ConfigFileCase{"LargerThanTheLimit",
                       [](test::TempDir& d) {
                           const std::string path = d.write("mtools.conf", kDriveLine);
                           // truncate lengthens the short file with zero bytes to one byte over
                           // the limit, so size alone decides, although the file starts with a
                           // good drive line.
                           if (::truncate(path.c_str(), kMaxConfigBytes + 1) != 0)
                               ADD_FAILURE() << "truncate";
                           return path;
                       },
                       0, "larger than 4 MiB"},
        ConfigFileCase{"JustAtTheLimit",
                       [](test::TempDir& d) {
                           const std::string path = d.write("mtools.conf", kDriveLine);
                           // The limit itself is still allowed, and the zero bytes after the first
                           // line must not hide its drive or add another.
                           if (::truncate(path.c_str(), kMaxConfigBytes) != 0)
                               ADD_FAILURE() << "truncate";
                           return path;
                       },
                       1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A file saved by an editor that writes a UTF-8 byte order mark: its first line stands.
TEST(MtoolsConfig, SkipsAByteOrderMarkAtTheStart) {
    test::TempDir dir;
    // The mark is a literal of its own because a hex escape takes every hex digit after it: joined
    // up, the d of "drive" would be read as part of \xBF.
    std::string path = dir.write("mtools.conf",
                                 "\xEF\xBB\xBF"
                                 "drive a: file=\"/a.img\"\n");
    auto drives = read_mtools_config(path);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].letter, 'A');
    EXPECT_EQ(drives[0].file, "/a.img");
    // Only at the start: elsewhere the bytes belong to a word.
    EXPECT_TRUE(parse_mtools_config("\n\xEF\xBB\xBF"
                                    "drive a: file=\"/a.img\"\n",
                                    "/")
                    .empty());
}

// A drive whose offset or partition number cannot be read is left out, and said why.
TEST(MtoolsConfig, ReportsDrivesWhoseNumbersCannotBeRead) {
    test::TempDir dir;
    std::string path = dir.write("mtools.conf",
                                 "drive c: file=\"/c.img\" offset=12k\n"
                                 "drive d: file=\"/d.img\" partition=9\n"
                                 "drive e: file=\"/e.img\" offset=0x10\n");
    std::vector<DriveLineFault> faults;
    // The stream is passed only to reach the third parameter; the faults collected there are what
    // this test checks.
    auto drives = read_mtools_config(path, std::cerr, &faults);
    // C: and D: are left out rather than kept with a default number, and E: after them is still
    // read, 0x10 being a valid offset.
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].letter, 'E');
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].letter, 'C');
    // Each fault carries the path of the configuration it came from, as it was passed in.
    EXPECT_EQ(faults[0].config, path);
    EXPECT_EQ(faults[0].why, "the offset 12k cannot be read");
    EXPECT_EQ(faults[1].letter, 'D');
    EXPECT_EQ(faults[1].why, "the partition number 9 cannot be read (1 to 4)");
}

TEST(MtoolsConfig, TildeIsTheHomeFromThePasswordDatabase) {
    const passwd* pw = ::getpwuid(::getuid());
    // getpwuid gives null when the user has no entry, and the fields are read right after this.
    ASSERT_NE(pw, nullptr);
    // Copied at once, since the entry lies in static storage that a later password lookup, such as
    // one made while parsing, may overwrite.
    std::string home = pw->pw_dir;
    std::string user = pw->pw_name;
    auto drives = parse_mtools_config(
        "drive a: file=\"~/disk.img\"\n"
        "drive b: file=\"~" +
            user +
            "/b.img\"\n"
            "drive c: file=\"~no-such-user-here/c.img\"\n",
        "/cfg");
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].file, home + "/disk.img");
    EXPECT_EQ(drives[1].file, home + "/b.img");
    // With no such user the tilde has no special meaning, so the word is an ordinary relative path
    // under /cfg.
    EXPECT_EQ(drives[2].file, "/cfg/~no-such-user-here/c.img");
}

}  // namespace
}  // namespace mirelt
