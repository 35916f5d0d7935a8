// The real viewer (viewer_probe) against a stand-in UDisks2 on a private bus, run as an
// unprivileged user: FAT block devices appear in the drive list with their labels, one
// the user cannot open is scanned through OpenDevice and its map loaded; a refusal and a
// vanished device end in the scan-failure message; without a bus or without UDisks2 the
// drive list is as before.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Qt>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/program_dir.h"
#include "tests/support/system_bus.h"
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
        // The unprivileged user's configuration folder: drives.conf keeps the letters.
        fs::create_directories(tmp.path() + "/config");
        fs::permissions(tmp.path() + "/config", fs::perms::all);
        test::ProgramDir(app_dir).add(MIRELT7_PATH);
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

    std::vector<std::string> probe_argv(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{VIEWER_PROBE, app_dir, udev_dir};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    static test::ChildOptions as_user() {
        test::ChildOptions options;
        options.as_nobody = true;
        return options;
    }
    void viewer_environment(const std::string& system_bus) const {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system_bus.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (tmp.path() + "/config").c_str(), 1);
    }

    // The viewer as the unprivileged user, with the given system bus.
    Probe probe(const std::vector<std::string>& args, const std::string& system_bus) {
        viewer_environment(system_bus);
        const test::ChildOutcome outcome = test::run_child(probe_argv(args), as_user());
        test::keep_off_the_system_bus();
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

    // A device comes or goes on the stand-in's bus, with UDisks2's signals.
    void send(const char* method, const std::string& name, const std::string& label = "") const {
        std::vector<std::string> argv{"/usr/bin/dbus-send",
                                      "--bus=" + address,
                                      "--print-reply",
                                      "--dest=org.freedesktop.UDisks2",
                                      "/org/freedesktop/UDisks2",
                                      std::string("org.mirelt.Test.") + method,
                                      "string:" + name};
        if (!label.empty()) argv.push_back("string:" + label);
        test::run_tool(argv);
    }

    // Another FAT image for a second device.
    std::string image(const std::string& name, const std::string& label, int kib) {
        const std::string path = tmp.path() + "/" + name;
        test::run_tool({"/sbin/mkfs.fat", "-C", "-n", label, path, std::to_string(kib)});
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        return path;
    }
    std::string device(const std::string& name, const std::string& file, const std::string& label,
                       const std::string& extra = "") const {
        return R"({"name": ")" + name + R"(", "device": "/dev/)" + name + R"(", "image": ")" +
               file + R"(", "type": "vfat", "label": ")" + label + "\"" + extra + "}";
    }

    test::TempDir tmp{"udisks"};
    std::string app_dir = tmp.subdir("app");
    std::string udev_dir = tmp.subdir("udev");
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
        stick_device("sde1", "", R"(, "type": "msdos")") + "," +
        stick_device("sdf1", "SDXC", R"(, "type": "exfat")")));
    if (::geteuid() != 0) {
        ASSERT_NE(::access(stick.c_str(), R_OK), 0) << "the image must be closed to the user";
    }

    Probe p = probe({"scan", "USBSTICK"}, address);
    ASSERT_EQ(p.status, 0) << p.values.at("error");
    // After the configured drive, by object path; an msdos volume without a label shows
    // its device; an exfat one is listed too; neither ext4 nor a device UDisks2 hides.
    EXPECT_EQ(p.drives, (std::vector<std::string>{"c: [floppy.img]", "d: [USBSTICK] 8 MB sdb1",
                                                  "e: 8 MB sde1", "f: [SDXC] 8 MB sdf1"}));
    EXPECT_TRUE(p.messages.empty()) << p.messages.front();
    EXPECT_EQ(p.values["caption"], "ドライブ D:");
    EXPECT_EQ(p.values["dialog"], "検索ドライブ  D:  [USBSTICK] 8 MB sdb1") << "whole, not cut off";
    EXPECT_EQ(p.values["cmd"],
              app_dir + "/mirelt7 D: 0 " + app_dir + "/Mirelt_D.mxt --device-fd 3 --progress-fd 4");
    EXPECT_EQ(calls(), "sdb1 r {} interactive\n")
        << "OpenDevice(\"r\", {}) once, polkit allowed to ask";
    // DATA, and B.TXT and A.TXT: the map of the stick was loaded.
    EXPECT_EQ(p.values["loaded"], "D: " + total + " dirs 1 files 2");
}

// Each refusal in its own words, with what the user can do; nothing is loaded.
TEST_F(UDisks, EachRefusalSaysWhatHappenedAndWhatToDo) {
    const std::string udisks = "org.freedesktop.UDisks2.Error.";
    struct Case {
        const char* label;
        std::string refuse;  // the stand-in's refusal; none: the device has gone
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"NOAGENT",
         udisks + "NotAuthorizedCanObtain",
         {"認証エージェントが動いていません", "起動してから", "polkit の規則"}},
        {"DISMISS", udisks + "NotAuthorizedDismissed", {"取り消されました", "もう一度"}},
        {"DENIED",
         udisks + "NotAuthorized",
         {"許可されませんでした", "管理者のパスワード", "polkit の規則"}},
        {"BROKEN", udisks + "Failed", {"UDisks2 がデバイスを開きませんでした: Error opening"}},
        {"GONE", "", {"UDisks2 がデバイスを開きませんでした: ", "OpenDevice"}},
    };
    std::string devices;
    char name = 'b';
    for (const Case& c : cases) {
        const std::string extra =
            c.refuse.empty() ? R"(, "gone": true)"
                             : R"(, "refuse": [")" + c.refuse + R"(", "Error opening the device"])";
        devices += (devices.empty() ? "" : ",") +
                   stick_device(std::string("sd") + name++ + "1", c.label, extra);
    }
    ASSERT_NO_FATAL_FAILURE(start_bus());
    ASSERT_NO_FATAL_FAILURE(start_service(devices));
    std::vector<std::string> seen;
    char letter = 'D';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Probe p = probe({"scan", c.label}, address);
        ASSERT_EQ(p.status, 0);
        ASSERT_EQ(p.messages.size(), 1u);
        const std::string head =
            std::string("ドライブ ") + letter++ + ": を検索できませんでした。\\n";
        EXPECT_EQ(p.messages[0].rfind(head, 0), 0u) << p.messages[0];
        for (const std::string& part : c.says)
            EXPECT_NE(p.messages[0].find(part), std::string::npos)
                << part << " in " << p.messages[0];
        EXPECT_EQ(p.messages[0].find("Not authorized"), std::string::npos);
        EXPECT_EQ(p.values["loaded"], " 0 dirs 0 files 0") << "nothing loaded";
        seen.push_back(p.messages[0].substr(head.size()));
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "each its own message";
    EXPECT_EQ(calls(),
              "sdb1 r {} interactive\nsdc1 r {} interactive\nsdd1 r {} interactive\n"
              "sde1 r {} interactive\n")
        << "the vanished device has no object left to call";
    for (char l = 'D'; l <= 'H'; ++l)
        EXPECT_FALSE(test::exists(app_dir + "/Mirelt_" + std::string(1, l) + ".mxt"));
}

// While polkit decides, the pointer is busy and the dialog says what it waits for.
TEST_F(UDisks, TheWaitForAuthorizationShows) {
    ASSERT_NO_FATAL_FAILURE(start_bus());
    ASSERT_NO_FATAL_FAILURE(start_service(stick_device("sdb1", "SLOW", R"(, "delay": 0.6)")));
    Probe p = probe({"scan", "SLOW"}, address);
    ASSERT_EQ(p.status, 0) << p.values["error"];
    EXPECT_EQ(p.values["waiting"],
              "ドライブ D: を開く許可を待っています…\t" + std::to_string(int(Qt::WaitCursor)));
    EXPECT_EQ(p.values["after"], "検索ドライブ  D:\t0") << "caption and pointer back";
    EXPECT_NE(p.values["loaded"].find(" files 2"), std::string::npos) << p.values["loaded"];
}

// A code page 932 label that UDisks2 garbles is read from udev's raw bytes; two devices
// with one label tell apart by size and node.
TEST_F(UDisks, LabelsReadAsTheVolumeHoldsThemAndAlikeDevicesTellApart) {
    test::write_file(udev_dir + "/b8:17",
                     "S:disk/by-label/\\x83e\\x83X\\x83g\nE:ID_FS_TYPE=vfat\n"
                     "E:ID_FS_LABEL=_e_X_g\nE:ID_FS_LABEL_ENC=\\x83e\\x83X\\x83g\n");
    test::write_file(udev_dir + "/b8:33", "E:ID_FS_TYPE=vfat\n");  // no label kept
    const std::string small = image("small.img", "CAMERA", 1440);
    ASSERT_NO_FATAL_FAILURE(start_bus());
    ASSERT_NO_FATAL_FAILURE(
        start_service(stick_device("sdb1", "_e_X_g", R"(, "number": "8:17")") + "," +
                      stick_device("sdc1", "PLAIN", R"(, "number": "8:33")") + "," +
                      device("loop0", small, "CAMERA") + "," + device("sdd1", stick, "CAMERA")));
    Probe p = probe({"list"}, address);
    EXPECT_EQ(p.drives, (std::vector<std::string>{"c: [floppy.img]", "d: [CAMERA] 1.4 MB loop0",
                                                  "e: [テスト] 8 MB sdb1", "f: [PLAIN] 8 MB sdc1",
                                                  "g: [CAMERA] 8 MB sdd1"}));
}

// Devices come and go while the viewer runs, and keep their letters: across a restart of
// the viewer, and when one leaves and comes back; a new one does not take a letter that
// another device has had.
TEST_F(UDisks, DevicesComeAndGoAndKeepTheirLetters) {
    const std::string other = image("other.img", "OTHER", 1440);
    ASSERT_NO_FATAL_FAILURE(start_bus());
    ASSERT_NO_FATAL_FAILURE(start_service(
        stick_device("sdb1", "FIRST", R"(, "uuid": "1111-AAAA")") + "," +
        device("sdc1", other, "SECOND", R"(, "uuid": "2222-BBBB")") + "," +
        device("sdd1", other, "THIRD", R"(, "uuid": "3333-CCCC", "plugged": false)")));
    const std::string first = "d: [FIRST] 8 MB sdb1", second = "e: [SECOND] 1.4 MB sdc1";
    Probe start = probe({"list"}, address);
    ASSERT_EQ(start.drives, (std::vector<std::string>{"c: [floppy.img]", first, second}));

    // A running viewer follows the signals.
    viewer_environment(address);
    test::Child viewer(probe_argv({"follow", "5"}), as_user());
    test::keep_off_the_system_bus();
    ASSERT_TRUE(viewer.started());
    FILE* out = ::fdopen(::dup(viewer.out_fd()), "r");
    ASSERT_NE(out, nullptr);
    const auto next_list = [&]() -> std::string {
        char line[4096];
        while (std::fgets(line, sizeof line, out)) {
            std::string text(line);
            if (text.rfind("list\t", 0) == 0) return text.substr(5, text.size() - 6);
        }
        return "(no more lines)";
    };
    EXPECT_EQ(next_list(), "c: [floppy.img] | " + first + " | " + second);
    send("Unplug", "sdb1");
    EXPECT_EQ(next_list(), "c: [floppy.img] | " + second) << "SECOND stays at E:";
    send("Plug", "sdd1");
    EXPECT_EQ(next_list(), "c: [floppy.img] | " + second + " | f: [THIRD] 1.4 MB sdd1")
        << "not D:, which FIRST had";
    send("Plug", "sdb1");
    EXPECT_EQ(next_list(),
              "c: [floppy.img] | " + first + " | " + second + " | f: [THIRD] 1.4 MB sdd1");
    // A device whose properties change (relabelled) shows its new label at its letter.
    send("Relabel", "sdc1", "RENAMED");
    EXPECT_EQ(next_list(), "c: [floppy.img] | " + first +
                               " | e: [RENAMED] 1.4 MB sdc1 | f: [THIRD] 1.4 MB sdd1");
    std::fclose(out);
    EXPECT_EQ(viewer.finish().status, 0);

    // The next start, with FIRST gone: the others where they were.
    send("Unplug", "sdb1");
    Probe restart = probe({"list"}, address);
    EXPECT_EQ(restart.drives,
              (std::vector<std::string>{"c: [floppy.img]", "e: [RENAMED] 1.4 MB sdc1",
                                        "f: [THIRD] 1.4 MB sdd1"}));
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
