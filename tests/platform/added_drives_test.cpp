/*
 * Appends a drive line to a drives.conf in several starting states and compares the whole file, or
 * checks that the path is refused and its entry kept. Each table row carries a function that sets
 * up the path and the text expected afterwards. The last test takes the result on through the
 * drive table, to see that the old and the new line still read as two drives.
 */
#include "platform/added_drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/drive_table.h"
#include "tests/support/failure_text.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

// What drives.conf holds before an image is added, and what it must hold after.
struct AddCase {
    const char* name;
    std::function<void(const std::string& conf)> make;  // nothing there when empty
    const char* after;                                  // nullptr: refused, left as it was
};

class AddedDrives : public testing::TestWithParam<AddCase> {};

const char* const kNew = "drive h: file=\"/h.img\"\n";

TEST_P(AddedDrives, WriteTheWholeFileWithEveryLineEnded) {
    test::TempDir dir;
    // Rows with a function get the parent folder from the test; NoFileYet gets neither folder nor
    // file, and the append must still end with a file that holds just kNew.
    const std::string conf = dir.file("mirelt95/drives.conf");
    if (GetParam().make) {
        ::mkdir(dir.file("mirelt95").c_str(), 0700);
        GetParam().make(conf);
    }
    struct stat before {};
    ::lstat(conf.c_str(), &before);
    const std::string why = test::failure_text(append_added_drive(conf, kNew));
    // A refused row returns here, so the read below is not tried on a FIFO, where opening for
    // reading would wait for a writer.
    if (!GetParam().after) {
        EXPECT_NE(why, "");
        struct stat after {};
        ASSERT_EQ(::lstat(conf.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "what was there stays";
        return;
    }
    EXPECT_EQ(why, "");
    EXPECT_EQ(test::read_file(conf), GetParam().after);
}

void plain(const std::string& conf, const std::string& text) {
    test::write_file(conf, text);
}

// A missing line end is supplied before the new line, while a file already ending in \n gains no
// blank line. The CRLF row ends in \n too, so its \r\n stays and the added line gets a plain \n.
INSTANTIATE_TEST_SUITE_P(
    AddedDrives, AddedDrives,
    testing::Values(
        AddCase{"NoFileYet", {}, kNew},
        AddCase{"EmptyFile", [](const std::string& c) { plain(c, ""); }, kNew},
        AddCase{"LastLineEnded",
                [](const std::string& c) { plain(c, "drive g: file=\"/g.img\"\n"); },
                "drive g: file=\"/g.img\"\ndrive h: file=\"/h.img\"\n"},
        AddCase{"LastLineWithoutItsEnd",
                [](const std::string& c) { plain(c, "drive g: file=\"/g.img\""); },
                "drive g: file=\"/g.img\"\ndrive h: file=\"/h.img\"\n"},
        AddCase{"CrLfLines", [](const std::string& c) { plain(c, "drive g: file=\"/g.img\"\r\n"); },
                "drive g: file=\"/g.img\"\r\ndrive h: file=\"/h.img\"\n"},
        AddCase{"Fifo", [](const std::string& c) { ::mkfifo(c.c_str(), 0600); }, nullptr},
        AddCase{"Folder", [](const std::string& c) { ::mkdir(c.c_str(), 0700); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The reproduction: a hand-edited drives.conf whose last line has no end. Before, the new
// line ran into it, so G: went to the added image and H: never appeared.
TEST(AddedDrives, ADriveAddedAfterALastLineWithoutItsEndKeepsBoth) {
    test::TempDir dir;
    // Both images must exist, because the table lists only drives whose file is there.
    const std::string g = dir.write("g.img", "x"), h = dir.write("h.img", "x");
    const std::string conf = dir.write("drives.conf", "drive g: file=\"" + g + "\"");
    ASSERT_EQ(test::failure_text(append_added_drive(conf, added_drive_line('h', h, 0))), "");
    DriveSources sources;
    sources.added_file = conf;
    const std::vector<Drive> drives = build_drive_table(sources);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].designator() + drives[0].file, "G:" + g);
    EXPECT_EQ(drives[1].designator() + drives[1].file, "H:" + h);
}

}  // namespace
}  // namespace mirelt
