// The real viewer (viewer_probe) against a stand-in UDisks2 on a private bus, run as an
// unprivileged user: FAT block devices appear in the drive list with their labels, one
// the user cannot open is scanned through OpenDevice and its map loaded; a refusal and a
// vanished device end in the scan-failure message; without a bus or without UDisks2 the
// drive list is as before.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

namespace fs = std::filesystem;

// The data clusters of an image as fsck.fat counts them ("... files, used/total clusters").
std::string fsck_total_clusters(const std::string& image) {
    const std::string out = test::run_shell("fsck.fat -n '" + image + "'").out;
    const std::size_t end = out.rfind(" clusters");
    const std::size_t slash = out.rfind('/', end);
    return end == std::string::npos || slash == std::string::npos
               ? "?"
               : out.substr(slash + 1, end - slash - 1);
}

bool wait_for_file(const std::string& path) {
    for (int i = 0; i < 400; ++i) {
        if (test::exists(path) && !test::read_file(path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

struct Probe {
    int status = -1;
    std::vector<std::string> drives;
    std::vector<std::string> messages;
    std::map<std::string, std::string> values;
};

class UDisks : public testing::Test {
  protected:
    void SetUp() override {
        // Open to the unprivileged user: it runs the viewer and the scanner, which
        // writes its map into the program directory.
        fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        fs::permissions(app_dir, fs::perms::all);
        fs::copy_file(MIRELT7_PATH, app_dir + "/mirelt7");
        fs::permissions(app_dir + "/mirelt7", fs::perms::owner_all | fs::perms::group_exec |
                                                  fs::perms::group_read | fs::perms::others_exec |
                                                  fs::perms::others_read);
        // A configured drive, so that the listed devices come after it.
        const std::string floppy = tmp.path() + "/floppy.img";
        test::run_tool({"/sbin/mkfs.fat", "-C", "-F", "12", "-n", "CONF", floppy, "1440"});
        test::write_file(app_dir + "/mtools.conf", "drive c: file=\"" + floppy + "\"\n");

        stick = tmp.path() + "/stick.img";
        test::run_tool(
            {"/sbin/mkfs.fat", "-C", "-F", "16", "-s", "1", "-n", "USBSTICK", stick, "8192"});
        test::write_file(tmp.path() + "/a.txt", std::string(3000, 'a'));
        test::run_tool({"/usr/bin/mmd", "-i", stick, "::/DATA"});
        test::run_tool({"/usr/bin/mcopy", "-i", stick, tmp.path() + "/a.txt", "::/DATA/A.TXT"});
        test::run_tool({"/usr/bin/mcopy", "-i", stick, tmp.path() + "/a.txt", "::/B.TXT"});
    }

    void start_bus() {
        bus = std::make_unique<test::Child>(std::vector<std::string>{
            "/usr/bin/dbus-daemon", "--config-file=" BUS_CONFIG, "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus->started());
        // The daemon prints its address once it listens.
        char c = 0;
        while (::read(bus->out_fd(), &c, 1) == 1 && c != '\n') address += c;
        ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
    }

    // The stand-in service with these devices (JSON objects, see udisks_service.py).
    // Once it holds them open, the images are made unreadable for anyone but root.
    void start_service(const std::string& devices) {
        const std::string json = tmp.path() + "/devices.json";
        test::write_file(json, "[" + devices + "]");
        ready = tmp.path() + "/ready";
        service = std::make_unique<test::Child>(
            std::vector<std::string>{"/usr/bin/python3", UDISKS_SERVICE, address, json, ready});
        ASSERT_TRUE(wait_for_file(ready)) << "the stand-in UDisks2 did not start";
        fs::permissions(stick, fs::perms::none);
    }

    std::string stick_device(const std::string& name, const std::string& label,
                             const std::string& extra = "") const {
        return R"({"name": ")" + name + R"(", "device": "/dev/)" + name + R"(", "image": ")" +
               stick + R"(", "type": "vfat", "label": ")" + label + "\"" + extra + "}";
    }

    // The viewer as the unprivileged user, with the given system bus.
    Probe probe(const std::vector<std::string>& args, const std::string& system_bus) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system_bus.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (tmp.path() + "/config").c_str(), 1);
        std::vector<std::string> argv{VIEWER_PROBE, app_dir};
        argv.insert(argv.end(), args.begin(), args.end());
        test::ChildOptions as_user;
        as_user.as_nobody = true;
        const test::ChildOutcome outcome = test::run_child(argv, as_user);
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        ::unsetenv("XDG_CONFIG_HOME");
        Probe p;
        p.status = outcome.status;
        std::istringstream lines(outcome.out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t tab = line.find('\t');
            const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
            if (key == "drive")
                p.drives.push_back(value);
            else if (key == "message")
                p.messages.push_back(value);
            else
                p.values[key] = value;
        }
        return p;
    }

    std::string calls() const { return test::read_file(ready + ".calls"); }

    test::TempDir tmp{"udisks"};
    std::string app_dir = tmp.subdir("app");
    std::string stick;
    std::unique_ptr<test::Child> bus;
    std::unique_ptr<test::Child> service;
    std::string address;
    std::string ready;
};

TEST_F(UDisks, AUserWithoutRightsSeesTheStickScansItAndLoadsItsMap) {
    const std::string total = fsck_total_clusters(stick);
    ASSERT_NO_FATAL_FAILURE(start_bus());
    ASSERT_NO_FATAL_FAILURE(start_service(
        stick_device("sdb1", "USBSTICK") + "," +
        R"({"name": "sdc1", "device": "/dev/sdc1", "type": "ext4", "label": "LINUX"},)" +
        stick_device("sdd1", "HIDDEN", R"(, "hint_ignore": true)") + "," +
        stick_device("sde1", "", R"(, "type": "msdos")")));
    if (::geteuid() != 0) {
        ASSERT_NE(::access(stick.c_str(), R_OK), 0) << "the image must be closed to the user";
    }

    Probe p = probe({"scan", "USBSTICK"}, address);
    ASSERT_EQ(p.status, 0) << p.values.at("error");
    // After the configured drive, by object path; an msdos volume without a label shows
    // its device; neither ext4 nor a device UDisks2 hides.
    EXPECT_EQ(p.drives,
              (std::vector<std::string>{"c: [floppy.img]", "d: [USBSTICK]", "e: [sde1]"}));
    EXPECT_TRUE(p.messages.empty()) << p.messages.front();
    EXPECT_EQ(p.values["caption"], "ドライブ D:");
    EXPECT_EQ(p.values["cmd"],
              app_dir + "/mirelt7 D: 0 " + app_dir + "/Mirelt_D.mxt --device-fd 3");
    EXPECT_EQ(calls(), "sdb1 r {} interactive\n")
        << "OpenDevice(\"r\", {}) once, polkit allowed to ask";
    // DATA, and B.TXT and A.TXT: the map of the stick was loaded.
    EXPECT_EQ(p.values["loaded"], "D: " + total + " dirs 1 files 2");
}

TEST_F(UDisks, ARefusalOrAVanishedDeviceEndsInTheFailureMessage) {
    ASSERT_NO_FATAL_FAILURE(start_bus());
    ASSERT_NO_FATAL_FAILURE(start_service(
        stick_device("sdb1", "DENIED",
                     R"(, "refuse": ["org.freedesktop.UDisks2.Error.NotAuthorizedDismissed",)"
                     R"( "The authentication dialog was dismissed"])") +
        "," + stick_device("sdc1", "GONE", R"(, "gone": true)")));
    struct Case {
        const char* label;
        const char* drive;
        const char* error;
    };
    for (const Case& c : {Case{"DENIED", "D:", "The authentication dialog was dismissed"},
                          Case{"GONE", "E:", "OpenDevice"}}) {
        SCOPED_TRACE(c.label);
        Probe p = probe({"scan", c.label}, address);
        ASSERT_EQ(p.status, 0);
        ASSERT_EQ(p.messages.size(), 1u);
        const std::string head =
            std::string("ドライブ ") + c.drive +
            " を検索できませんでした。\\nUDisks2 がデバイスを開きませんでした: ";
        EXPECT_EQ(p.messages[0].rfind(head, 0), 0u) << p.messages[0];
        EXPECT_NE(p.messages[0].find(c.error), std::string::npos) << p.messages[0];
        EXPECT_EQ(p.values["loaded"], " 0 dirs 0 files 0") << "nothing loaded";
        EXPECT_FALSE(test::exists(app_dir + "/Mirelt_" + std::string(1, c.drive[0]) + ".mxt"));
    }
    EXPECT_EQ(calls(), "sdb1 r {} interactive\n")
        << "the vanished device has no object left to call";
}

TEST_F(UDisks, WithoutABusOrWithoutUDisksTheDriveListIsAsBefore) {
    const std::vector<std::string> configured{"c: [floppy.img]"};
    Probe no_bus = probe({"list"}, "unix:path=" + tmp.path() + "/no-such-bus");
    EXPECT_EQ(no_bus.status, 0);
    EXPECT_EQ(no_bus.drives, configured);
    EXPECT_TRUE(no_bus.messages.empty());

    ASSERT_NO_FATAL_FAILURE(start_bus());
    Probe no_service = probe({"list"}, address);
    EXPECT_EQ(no_service.status, 0);
    EXPECT_EQ(no_service.drives, configured);
    EXPECT_TRUE(no_service.messages.empty());
}

}  // namespace
}  // namespace mirelt
