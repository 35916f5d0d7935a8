// A FIFO at each path the viewer reads or writes: each is opened without waiting and
// refused for not being a regular file, where a plain open would block until a writer
// came (before any window appeared, or with the window frozen). A watchdog ends the test
// that blocks all the same, so that it fails instead of hanging.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "app/viewer_arguments.h"
#include "drives/drive_access.h"
#include "drives/mount_watcher.h"
#include "platform/added_drives.h"
#include "platform/drive_table.h"
#include "platform/mount_table.h"
#include "shell/help_file.h"
#include "tests/support/failure_text.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

struct FifoCase {
    const char* name;
    const char* file_name;  // the FIFO's name in the test's folder
    // Reads or writes the FIFO's path the way the viewer does; true when the outcome
    // is the refusal expected.
    std::function<bool(const std::string& fifo, const std::string& folder)> refused;
};

class FifoPaths : public testing::TestWithParam<FifoCase> {};

TEST_P(FifoPaths, AreOpenedWithoutWaitingAndRefused) {
    test::TempDir dir;
    const std::string fifo = dir.file(GetParam().file_name);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(20);  // a blocked open ends the test by SIGALRM
    EXPECT_TRUE(GetParam().refused(fifo, dir.path()));
    ::alarm(0);
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, FifoPaths,
    testing::Values(
        // mirelt95 FIFO: looked at to see whether it is a map; taken as an image to add.
        FifoCase{"StartArgument", "drive-image",
                 [](const std::string& fifo, const std::string&) {
                     const ViewerArguments a = parse_viewer_arguments({fifo});
                     return a.map_file.empty() && a.image_file == fifo;
                 }},
        FifoCase{"DrivesConfRead", "drives.conf",
                 [](const std::string& fifo, const std::string&) {
                     DriveSources sources;
                     sources.added_file = fifo;
                     return build_drive_table(sources).empty();
                 }},
        FifoCase{"DrivesConfAdd", "drives.conf",
                 [](const std::string& fifo, const std::string& folder) {
                     const std::string image = folder + "/d.img";
                     return !append_added_drive(fifo, added_drive_line('d', image, 0)).ok();
                 }},
        FifoCase{"MountTable", "mounts",
                 [](const std::string& fifo, const std::string&) {
                     return read_fat_mounts(fifo).empty();
                 }},
        FifoCase{"MountTableWatched", "mounts",
                 [](const std::string& fifo, const std::string&) {
                     return !MountWatcher(fifo).watching();
                 }},
        FifoCase{"HelpFile", kHelpFileName,
                 [](const std::string&, const std::string& folder) {
                     return test::failure_text(load_help_file(folder))
                                .find("通常のファイルではありません") != std::string::npos;
                 }},
        // An added drive's file, opened for the scanner: the scanner refuses a FIFO.
        FifoCase{"DriveFile", "drive.img",
                 [](const std::string& fifo, const std::string&) {
                     Drive drive;
                     drive.letter = 'D';
                     drive.file = fifo;
                     drive.origin = DriveOrigin::added;
                     NoDevices none;
                     const Result<DriveAccess> access = open_for_scanner(drive, none);
                     struct stat st {};
                     return access && access->fd() >= 0 && ::fstat(access->fd(), &st) == 0 &&
                            S_ISFIFO(st.st_mode);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelt
