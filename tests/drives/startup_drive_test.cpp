/*
 * Checks which drive is selected at startup, how a drive is written in the drive list and read
 * back, and how the program's directory is trimmed. The startup choice is driven by a table of
 * drives, directory and expected index.
 */
#include "drives/startup_drive.h"

#include <gtest/gtest.h>

#include "tests/support/drives.h"

namespace mirelt {
namespace {

using test::drive;

struct StartupCase {
    const char* name;
    std::vector<Drive> drives;
    const char* app_dir;
    // Index into drives; std::nullopt when there is no drive to select.
    std::optional<std::size_t> expected;
};

class StartupDrive : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupDrive, SelectsTheDriveHoldingTheProgramElseTheFirst) {
    const auto& c = GetParam();
    EXPECT_EQ(startup_drive_index(c.drives, c.app_dir), c.expected);
}

// The longest mount wins: /mnt/usb/tools lies under /, /mnt and /mnt/usb/, so index 2 is expected.
// Mounts match by whole path parts, which keeps /mnt/usb2 out of /mnt/usb. A leading drive letter
// is matched without regard to case, and an unknown one falls back to index 0.
INSTANTIATE_TEST_SUITE_P(
    Tables, StartupDrive,
    ::testing::Values(
        StartupCase{
            "MountHoldsProgram", {drive('A', ""), drive('D', "/mnt/usb")}, "/mnt/usb/bin", 1},
        StartupCase{
            "ProgramAtTheMountItself", {drive('A', ""), drive('D', "/mnt/usb")}, "/mnt/usb", 1},
        StartupCase{"InnermostMountWins",
                    {drive('C', "/"), drive('D', "/mnt"), drive('E', "/mnt/usb/")},
                    "/mnt/usb/tools",
                    2},
        StartupCase{"RootHoldsEverything", {drive('C', "/"), drive('D', "/mnt/usb")}, "/opt/m", 0},
        StartupCase{
            "SimilarNameIsNoParent", {drive('A', ""), drive('D', "/mnt/usb")}, "/mnt/usb2/bin", 0},
        StartupCase{"NoMountHoldsItTakesTheFirst", {drive('B', ""), drive('C', "")}, "/opt/m", 0},
        StartupCase{"EmptyTable", {}, "/opt/m", std::nullopt},
        StartupCase{
            "DriveLetterDirectory", {drive('C', "/"), drive('D', "/mnt/usb")}, "d:\\MIRELT", 1},
        StartupCase{"DriveRoot", {drive('C', "/"), drive('D', "/mnt/usb")}, "D:", 1},
        StartupCase{"UnknownDriveLetter", {drive('C', "/"), drive('D', "")}, "Q:\\M", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriveList, ShowsLowerCaseLetterAndLabel) {
    EXPECT_EQ(drive_list_text(drive('C', "", "DEMO16")), "c: [DEMO16]");
    EXPECT_EQ(drive_list_text(drive('A', "")), "a:");
    // Reading back drops the label and returns the upper-case letter with its colon.
    EXPECT_EQ(drive_from_list_text("c: [DEMO16]"), "C:");
    EXPECT_EQ(drive_from_list_text("a:"), "A:");
}

TEST(AppDir, DropsATrailingSeparatorButKeepsTheRoot) {
    // Cutting the slash from the root would leave an empty path.
    EXPECT_EQ(app_dir_from("/opt/mirelt/"), "/opt/mirelt");
    EXPECT_EQ(app_dir_from("/opt/mirelt"), "/opt/mirelt");
    EXPECT_EQ(app_dir_from("/"), "/");
}

}  // namespace
}  // namespace mirelt
