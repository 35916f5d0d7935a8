#include "platform/drive_table.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/added_drives.h"
#include "platform/mount_table.h"
#include "tests/support/failure_text.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

class DriveTable : public testing::Test {
  protected:
    std::string image(const std::string& name) { return dir.write(name, "x"); }
    std::string config(const std::string& name, const std::string& text) {
        return dir.write(name, text);
    }
    std::string drive_line(char letter, const std::string& file, const std::string& extra = "") {
        return std::string("drive ") + letter + ": file=\"" + file + "\" " + extra + "\n";
    }
    std::string letters(const std::vector<Drive>& drives) {
        std::string s;
        for (const Drive& d : drives) s += d.letter;
        return s;
    }

    test::TempDir dir;
};

TEST_F(DriveTable, LaterConfigurationReplacesALetter) {
    std::string a = image("a.img"), d1 = image("d1.img"), d2 = image("d2.img");
    DriveSources sources;
    sources.config_files = {
        config("etc.conf", drive_line('a', a) + drive_line('d', d1, "offset=512")),
        dir.file("no-such-mtoolsrc"),
        config("app.conf", drive_line('D', d2, "partition=3")),
    };
    auto drives = build_drive_table(sources);
    ASSERT_EQ(letters(drives), "AD");
    EXPECT_EQ(drives[1].file, d2);
    EXPECT_EQ(drives[1].partition, 3);
    EXPECT_EQ(drives[1].offset, 0u);
    EXPECT_EQ(drives[1].label, "d2.img");
    EXPECT_EQ(drives[0].designator(), "A:");
}

// A configuration path that holds a FIFO or a device is skipped: the table still comes
// from the other files, so the viewer and the scanner always start.
TEST_F(DriveTable, SkipsConfigurationPathsThatAreNoRegularFiles) {
    const std::string fifo = dir.file("fifo.conf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DriveSources sources;
    sources.config_files = {fifo, "/dev/zero", config("app.conf", drive_line('e', image("e.img")))};
    testing::internal::CaptureStderr();
    const auto drives = build_drive_table(sources);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(letters(drives), "E");
    EXPECT_NE(warnings.find(fifo + ": not a regular file"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("/dev/zero: not a regular file"), std::string::npos) << warnings;
}

// mtools tries the lines of one file for a letter in turn; a later file still replaces
// them all, even with a drive whose file is missing.
TEST_F(DriveTable, LinesOfOneFileForALetterAreAlternatives) {
    std::string first = image("first.img"), second = image("second.img"),
                later = image("later.img");
    DriveSources sources;
    sources.config_files = {
        config("etc.conf", drive_line('a', dir.file("gone.img")) + drive_line('a', first) +
                               drive_line('a', second) + drive_line('b', first) +
                               drive_line('c', first)),
        config("home.conf", drive_line('b', later, "offset=1024") + drive_line('b', second) +
                                drive_line('c', dir.file("gone-too.img"))),
    };
    auto drives = build_drive_table(sources);
    ASSERT_EQ(letters(drives), "AB");
    EXPECT_EQ(drives[0].file, first);
    EXPECT_EQ(drives[1].file, later);
    EXPECT_EQ(drives[1].offset, 1024u);
}

TEST_F(DriveTable, ListsOnlyDrivesWhoseFileExists) {
    std::string e = image("e.img");
    DriveSources sources;
    sources.config_files = {
        config("c.conf", drive_line('c', dir.file("gone.img")) + drive_line('e', e))};
    EXPECT_EQ(letters(build_drive_table(sources)), "E");
}

TEST_F(DriveTable, MountsTakeFreeLettersFromCInTableOrder) {
    std::string dev1 = image("sdb1"), dev2 = image("sdc1"), dev3 = image("sdd1"),
                configured = image("sde1");
    // C: is configured (its file missing), D: is a listed drive, so the mounts get E: and F:.
    std::string conf =
        config("c.conf", drive_line('c', dir.file("gone.img")) + drive_line('d', configured));
    std::string mounts = config(
        "mounts", "/dev/root / ext4 rw 0 0\n" + dev1 +
                      " /media/usb\\040stick vfat rw,relatime 0 0\n" + configured +
                      " /mnt/already ext4 rw 0 0\n" + configured + " /mnt/named vfat rw 0 0\n" +
                      dir.file("missing-dev") + " /mnt/x vfat rw 0 0\n" + dev2 +
                      " /mnt/old msdos ro 0 0\n" + dev3 + " /mnt/ntfs ntfs3 rw 0 0\n" + "broken\n");
    DriveSources sources{{conf}, mounts};
    auto drives = build_drive_table(sources);
    ASSERT_EQ(letters(drives), "DEF");
    EXPECT_EQ(drives[1].file, dev1);
    EXPECT_EQ(drives[1].mount_point, "/media/usb stick");
    EXPECT_EQ(drives[1].label, "/media/usb stick");
    EXPECT_EQ(drives[2].file, dev2);
    EXPECT_EQ(drives[2].mount_point, "/mnt/old");
}

// exFAT mounts join the table: the kernel's type says so, a FUSE mount's device says so in
// its boot sector (the name field after the jump), and other FUSE volumes stay out.
TEST_F(DriveTable, ExfatMountsByTypeOrByBootSector) {
    const std::string kernel = image("sdb1"),
                      fuse = dir.write("sdc1", std::string("\xEB\x76\x90") + "EXFAT   " +
                                                   std::string(500, '\0')),
                      ntfs = dir.write("sdd1", std::string("\xEB\x52\x90") + "NTFS    " +
                                                   std::string(500, '\0')),
                      short_dev = dir.write("sde1", std::string("\xEB\x76\x90") + "EXF");
    const std::string mounts =
        config("mounts", kernel + " /media/card exfat rw 0 0\n" + ntfs +
                             " /media/win fuseblk rw 0 0\n" + fuse + " /media/sd fuseblk rw 0 0\n" +
                             short_dev + " /media/short fuseblk rw 0 0\n" + dir.file("gone") +
                             " /media/gone fuseblk rw 0 0\n");
    DriveSources sources{{}, mounts};
    const auto drives = build_drive_table(sources);
    ASSERT_EQ(letters(drives), "CD");
    EXPECT_EQ(drives[0].mount_point, "/media/card");
    EXPECT_EQ(drives[1].file, fuse);
    EXPECT_EQ(drives[1].mount_point, "/media/sd");
}

Drive listed(const std::string& file, const std::string& label, const std::string& object) {
    Drive d;
    d.file = file;
    d.label = label;
    d.udisks_object = object;
    return d;
}

// Devices UDisks2 lists come after the configured drives and the mounts. One that is
// mounted or configured as a whole appears once, as that drive, now reachable through
// UDisks2; one configured with a partition stays as configured.
TEST_F(DriveTable, ListedDevicesFollowTheMountsAndAppearOnce) {
    const std::string mounted = image("sdb1"), whole = image("sdc"), parted = image("sdd"),
                      fresh = image("sde1"), other = image("sdf1");
    const std::string conf =
        config("c.conf", drive_line('c', whole) + drive_line('e', parted, "partition=1"));
    const std::string mounts = config("mounts", mounted + " /media/STICK vfat rw 0 0\n");
    DriveSources sources{{conf}, mounts};
    const std::string path = "/org/freedesktop/UDisks2/block_devices/";
    sources.listed = {listed(mounted, "STICK", path + "sdb1"), listed(whole, "WHOLE", path + "sdc"),
                      listed(parted, "PARTED", path + "sdd"), listed(fresh, "NEW", path + "sde1"),
                      listed(other, "sdf1", path + "sdf1")};
    const auto drives = build_drive_table(sources);
    ASSERT_EQ(letters(drives), "CDEFG");
    EXPECT_EQ(drives[0].udisks_object, path + "sdc");
    EXPECT_EQ(drives[0].label, "sdc") << "a configured drive keeps its label";
    EXPECT_EQ(drives[0].origin, DriveOrigin::configured);
    // A mounted device is lettered as the listed device it is, with its mount point.
    EXPECT_EQ(drives[1].file, mounted);
    EXPECT_EQ(drives[1].label, "STICK");
    EXPECT_EQ(drives[1].mount_point, "/media/STICK");
    EXPECT_EQ(drives[1].udisks_object, path + "sdb1");
    EXPECT_EQ(drives[1].origin, DriveOrigin::listed);
    EXPECT_EQ(drives[2].file, parted);
    EXPECT_EQ(drives[2].udisks_object, "");
    EXPECT_EQ(drives[3].file, fresh);
    EXPECT_EQ(drives[3].label, "NEW");
    EXPECT_EQ(drives[3].origin, DriveOrigin::listed);
    EXPECT_EQ(drives[4].udisks_object, path + "sdf1");
}

Drive device(const std::string& file, const std::string& uuid, std::uint64_t size) {
    Drive d = listed(file, "STICK", "/org/freedesktop/UDisks2/block_devices/" + file);
    d.uuid = uuid;
    d.size = size;
    return d;
}

// A device keeps the letter it got (by UUID and size) while it is free, across
// unplugging and restarts; a new device takes a letter no device has had while one is
// left. Each case is a run of the viewer on the devices present, with drives.conf kept.
TEST_F(DriveTable, DevicesKeepTheirLettersAcrossRuns) {
    const std::string a = image("a"), b = image("b"), c = image("c"), mounted = image("m");
    const std::string conf = dir.file("drives.conf");
    struct Run {
        const char* what;
        std::vector<Drive> devices;
        std::string configured;  // letters an mtools file takes, beside C:
        const char* expected;    // file names by letter, "-" for a configured drive
    };
    const Run runs[] = {
        {"first run", {device(a, "AAAA-0001", 64), device(b, "BBBB-0002", 64)}, "", "C- Da Eb"},
        {"a unplugged: b stays at E:", {device(b, "BBBB-0002", 64)}, "", "C- Eb"},
        {"c is new: not D:, which a had",
         {device(b, "BBBB-0002", 64), device(c, "CCCC-0003", 64)},
         "",
         "C- Eb Fc"},
        {"a back", {device(a, "AAAA-0001", 64), device(b, "BBBB-0002", 64)}, "", "C- Da Eb"},
        {"same UUID, other size: another device", {device(c, "AAAA-0001", 128)}, "", "C- Gc"},
        {"D: taken by a configuration: a moves for now",
         {device(a, "AAAA-0001", 64)},
         "d",
         "C- D- Ha"},
        {"D: free again", {device(a, "AAAA-0001", 64)}, "", "C- Da"},
        {"no UUID: nothing kept", {device(a, "", 64)}, "", "C- Ha"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        std::string lines = drive_line('c', image("conf.img"));
        for (char l : run.configured) lines += drive_line(l, image("conf2.img"));
        DriveSources sources{{config("c.conf", lines)}, ""};
        sources.added_file = conf;
        sources.listed = run.devices;
        const auto drives = build_drive_table(sources);
        std::string shown;
        for (const Drive& d : drives) {
            if (!shown.empty()) shown += ' ';
            shown += d.letter;
            shown += d.origin == DriveOrigin::listed ? d.file.substr(d.file.size() - 1) : "-";
        }
        EXPECT_EQ(shown, run.expected);
        EXPECT_EQ(test::failure_text(remember_device_letters(conf, drives)), "");
    }
    // Each device once, with the letter it first got; mtools reads the lines as comments.
    EXPECT_EQ(test::read_file(conf),
              "#device d: uuid=AAAA-0001 size=64\n#device e: uuid=BBBB-0002 size=64\n"
              "#device f: uuid=CCCC-0003 size=64\n#device g: uuid=AAAA-0001 size=128\n");
    EXPECT_TRUE(read_mtools_config(conf).empty());

    // Once every letter has been had, a new device takes a free one all the same.
    std::string full;
    for (char l = 'c'; l <= 'z'; ++l)
        full += "#device " + std::string(1, l) + ": uuid=X" + std::string(1, l) + " size=1\n";
    test::write_file(conf, full);
    DriveSources sources{{}, ""};
    sources.added_file = conf;
    sources.listed = {device(mounted, "NEW-0001", 1)};
    EXPECT_EQ(letters(build_drive_table(sources)), "C");
}

TEST(RememberedDevices, LinesThatDoNotReadAreSkipped) {
    const auto devices = parse_remembered_devices(
        "#device e: uuid=1234-ABCD size=67108864\r\n"
        "# device f: uuid=1 size=2\n"  // a comment of the user's
        "#device 1: uuid=1 size=2\n"   // no letter
        "#device g: size=2\n"          // no UUID
        "#device h: uuid=1 size=2x\n"  // a size that is no number
        "drive i: file=\"/x.img\"\n"
        "#device J: uuid=ZZ\n");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].letter, 'E');
    EXPECT_EQ(devices[0].uuid, "1234-ABCD");
    EXPECT_EQ(devices[0].size, 67108864u);
    EXPECT_EQ(devices[1].letter, 'J');
    EXPECT_EQ(devices[1].size, 0u);
    for (const char* uuid : {"", "a b", "a\"b", "a#b", "a\nb"})
        EXPECT_EQ(remembered_device_line({'E', uuid, 1}), "") << uuid;
}

// The images added in the viewer keep their letters across runs unless a configuration
// has taken one since; then that image moves to the first free letter, before mounts.
TEST_F(DriveTable, AddedImagesKeepTheirLettersUnlessTakenSince) {
    const std::string kept = image("kept.img"), moved = image("moved.img"),
                      named = image("named.img"), mounted = image("sdb1"),
                      taker = image("taker.img");
    DriveSources sources;
    sources.config_files = {config("c.conf", drive_line('c', taker) + drive_line('h', named) +
                                                 drive_line('d', dir.file("gone.img")))};
    sources.added_file =
        config("drives.conf", drive_line('g', kept) + drive_line('c', moved) +
                                  drive_line('k', named) + drive_line('m', dir.file("lost.img")));
    sources.mounts_file = config("mounts", mounted + " /media/X vfat rw 0 0\n");
    const auto drives = build_drive_table(sources);
    ASSERT_EQ(letters(drives), "CEFGH");
    EXPECT_EQ(drives[0].file, taker);
    EXPECT_EQ(drives[1].file, moved) << "C: taken, D: reserved by a configured drive";
    EXPECT_EQ(drives[1].origin, DriveOrigin::added);
    EXPECT_EQ(drives[1].label, "moved.img");
    EXPECT_EQ(drives[2].file, mounted);
    EXPECT_EQ(drives[3].file, kept);
    EXPECT_EQ(drives[3].origin, DriveOrigin::added);
    EXPECT_EQ(drives[4].file, named) << "named by the configuration, not repeated at K:";
    EXPECT_EQ(next_free_letter(drives), 'D') << "D: is free in the table";
}

TEST_F(DriveTable, RunsOutOfLettersQuietly) {
    std::string mounts;
    for (int i = 0; i < 30; ++i) {
        mounts += image("dev" + std::to_string(i)) + " /m" + std::to_string(i) + " vfat rw 0 0\n";
    }
    DriveSources sources{{}, config("mounts", mounts)};
    auto drives = build_drive_table(sources);
    ASSERT_EQ(drives.size(), 24u);
    EXPECT_EQ(drives.front().letter, 'C');
    EXPECT_EQ(drives.back().letter, 'Z');
}

TEST_F(DriveTable, FindsDrivesCaseInsensitively) {
    std::string a = image("a.img");
    DriveSources sources{{config("c.conf", drive_line('k', a))}, ""};
    auto drives = build_drive_table(sources);
    for (const char* designator : {"k:", "K:", "k", "K"}) {
        const Drive* d = find_drive(drives, designator);
        ASSERT_NE(d, nullptr) << designator;
        EXPECT_EQ(d->file, a);
    }
    for (const char* designator : {"", "j:", "k;", "k:\\", "kk"}) {
        EXPECT_EQ(find_drive(drives, designator), nullptr) << designator;
    }
}

TEST(MountTable, UndoesOctalEscapes) {
    EXPECT_EQ(unescape_mount_field(R"(/media/a\040b\011c\134d)"), "/media/a b\tc\\d");
    EXPECT_EQ(unescape_mount_field(R"(/x\04)"), R"(/x\04)");
    EXPECT_EQ(unescape_mount_field(R"(/x\9ab)"), R"(/x\9ab)");
    EXPECT_EQ(unescape_mount_field(R"(\)"), R"(\)");
}

TEST(DefaultSources, TakesTheHomeFromThePasswordDatabase) {
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    const char* old_home = std::getenv("HOME");
    std::string saved = old_home ? old_home : "";
    ::setenv("HOME", "/nonexistent-home", 1);
    DriveSources sources = default_drive_sources("/opt/mirelt/bin");
    if (old_home)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
    std::vector<std::string> expected = {"/etc/mtools.conf", std::string(pw->pw_dir) + "/.mtoolsrc",
                                         "/opt/mirelt/bin/mtools.conf"};
    EXPECT_EQ(sources.config_files, expected);
    EXPECT_EQ(sources.mounts_file, "/proc/self/mounts");
}

}  // namespace
}  // namespace mirelt
