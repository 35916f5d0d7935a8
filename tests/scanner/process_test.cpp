// mirelt7 as the viewer starts it: a real process with an empty environment, finding its
// drives from the mtools.conf in its own folder; and killed while it writes its map.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/scanner/fat_fixture.h"
#include "tests/support/bytes.h"
#include "tests/support/program_dir.h"
#include "tests/support/sanitizers.h"

namespace mirelt {
namespace {

namespace fs = std::filesystem;

// Runs program with args and no environment at all; as_nobody drops to an unprivileged
// user first when running as root, so that permission checks apply; memory_limit, when
// not 0, caps the address space in bytes, and process_limit the processes and threads.
test::ChildOutcome run_process(const std::string& program, const std::vector<std::string>& args,
                               bool as_nobody, std::uint64_t memory_limit = 0,
                               std::uint64_t process_limit = 0) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run_child(argv, {.stderr_to = test::ChildOptions::Stderr::capture,
                                  .empty_environment = true,
                                  .as_nobody = as_nobody,
                                  .memory_limit = memory_limit,
                                  .process_limit = process_limit});
}

class ScannerProcess : public testing::Test {
  protected:
    void SetUp() override {
        // Open to the unprivileged user of the permission cases.
        fs::permissions(dir.path(),
                        fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
        image = std::make_unique<test::FatImage>(dir, "disk.img", 16 << 20, "-F 16");
        test::fill_typical_tree(*image, 1);
        // A portable install: the program and its mtools.conf in one folder.
        program = test::ProgramDir(app_dir).add(MIRELT7_PATH);
        std::ofstream(app_dir + "/mtools.conf") << "drive c: file=\"" << image->path() << "\"\n";
        fs::create_directory(out_dir);
    }

    test::TempDir dir;
    std::unique_ptr<test::FatImage> image;
    std::string app_dir = dir.file("app");
    std::string program;  // the copy in app_dir
    std::string out_dir = dir.file("out");
    std::string map_file = out_dir + "/Mirelt_C.mxt";
};

TEST_F(ScannerProcess, ScansWithAnEmptyEnvironmentFromItsOwnFolder) {
    test::ChildOutcome p = run_process(program, {"C:", "7", map_file}, false);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_NE(p.out.find("FAT type: FAT16\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("\\文書\\2026年\\報告書\\会議の議事録（第三回）.txt\n"),
              std::string::npos);
    test::MapFile map = test::read_map(map_file);
    EXPECT_EQ(map.drive, "C:");
    EXPECT_EQ(map.entries.size(), test::typical_tree_paths().size());

    test::ChildOutcome usage = run_process(program, {"C:"}, false);
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "mirelt7: expected DRIVE OPTIONS OUTPUT (mirelt7 --help for more)\n");
}

TEST_F(ScannerProcess, SaysWhenTheImageCannotBeReadForPermission) {
    fs::permissions(image->path(), fs::perms::owner_read | fs::perms::owner_write);
    if (::geteuid() != 0) {
        fs::permissions(image->path(), fs::perms::none);
    }
    test::ChildOutcome p = run_process(program, {"C:", "0", map_file}, true);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(
        p.err,
        "mirelt7: C: (" + image->path() +
            "): cannot open: Permission denied (reading it needs read permission: for a device, "
            "membership in its group, e.g. disk, or root)\n");
    EXPECT_FALSE(fs::exists(map_file));
}

TEST_F(ScannerProcess, AnUnwritableFolderLeavesTheOlderMapUntouched) {
    std::ofstream(map_file) << "older map";
    fs::permissions(out_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    if (::geteuid() != 0) fs::permissions(out_dir, fs::perms::owner_read | fs::perms::owner_exec);
    test::ChildOutcome p = run_process(program, {"C:", "0", map_file}, true);
    fs::permissions(out_dir, fs::perms::owner_all);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err, "mirelt7: cannot write " + map_file + ": Permission denied\n");
    EXPECT_EQ(test::read_file(map_file), "older map");
    EXPECT_EQ(std::distance(fs::directory_iterator(out_dir), fs::directory_iterator()), 1);
}

// Running out of memory is one line and exit status 1 like any other failure, and
// leaves neither a temporary file nor a changed older map.
TEST_F(ScannerProcess, RunningOutOfMemoryIsOneLineAndLeavesNoTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any useful limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizers reserve more address space than any useful limit";
#endif
#endif
    // 4 million clusters: a 16 MiB FAT, more than the limit leaves once the program runs.
    test::FatImage big(dir, "big.img", std::uint64_t{2} << 30, "-F 32 -s 1");
    std::ofstream(app_dir + "/mtools.conf") << "drive c: file=\"" << big.path() << "\"\n";
    std::ofstream(map_file) << "older map";
    test::ChildOutcome p = run_process(program, {"C:", "0", map_file}, false, 14 << 20);
    EXPECT_EQ(p.status, 1) << p.err;
    EXPECT_EQ(p.err, "mirelt7: C: (" + big.path() + "): out of memory\n");
    EXPECT_EQ(test::read_file(map_file), "older map");
    EXPECT_EQ(std::distance(fs::directory_iterator(out_dir), fs::directory_iterator()), 1);

    // The same scan without the limit works: the limit, not the image, made it fail.
    test::ChildOutcome fine = run_process(program, {"C:", "0", map_file}, false);
    EXPECT_EQ(fine.status, 0) << fine.err;
}

// The FAT copies are compared on a thread of their own beside the walk. Where no thread
// can be started, they are compared in turn, with the same findings and the same map.
TEST_F(ScannerProcess, WithoutASecondThreadTheCopiesAreStillCompared) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak check needs a thread of its own at exit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the leak check needs a thread of its own at exit";
#endif
#endif
    std::vector<std::uint8_t> b = image->read_bytes();
    const std::size_t fat_bytes = test::get16(b, 22) * 512;
    const std::size_t second_fat = test::get16(b, 14) * 512 + fat_bytes;
    b[second_fat + 2 * 7] ^= 0x01;
    image->write_bytes(b);
    // A FAT of 16 MiB, surveyed in parts where threads can be had; changed in two far apart.
    test::FatImage large(dir, "large.img", std::uint64_t{2} << 30, "-F 32 -s 1");
    large.put("/A.TXT", 3000);
    std::vector<std::uint8_t> boot(512);
    std::ifstream(large.path(), std::ios::binary).read(reinterpret_cast<char*>(boot.data()), 512);
    const std::uint64_t large_copy =
        (std::uint64_t{test::get16(boot, 14)} + test::get32(boot, 36)) * 512;
    for (std::uint64_t cluster : {500000, 3900000}) {
        std::fstream f(large.path(), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(large_copy + cluster * 4));
        f.put('\x07');
    }
    std::ofstream(app_dir + "/mtools.conf", std::ios::app)
        << "drive d: file=\"" << large.path() << "\"\n";
    fs::permissions(out_dir, fs::perms::all);  // written as nobody

    struct Case {
        const char* drive;
        std::string finding;
    };
    for (const Case& c :
         {Case{"C:", "the FAT copies differ in 1 entries (first at cluster 7)"},
          Case{"D:", "the FAT copies differ in 2 entries (first at cluster 500000)"}}) {
        test::ChildOutcome threaded = run_process(program, {c.drive, "0", map_file}, true);
        ASSERT_EQ(threaded.status, 0) << threaded.err;
        const std::string threaded_map = test::read_file(map_file);
        test::ChildOutcome alone = run_process(program, {c.drive, "0", map_file}, true, 0, 1);
        EXPECT_EQ(alone.status, 0) << alone.err;
        EXPECT_EQ(
            alone.err.rfind("mirelt7: warning: " + c.finding + "; the first FAT is used\n", 0), 0)
            << alone.err;
        EXPECT_EQ(alone.err, threaded.err);
        EXPECT_EQ(test::read_file(map_file), threaded_map);
    }
}

// The viewer kills the scanner (SIGKILL) when its console goes mid-scan. The map being
// written must not stay behind as a hidden temporary file. The scanner is held mid-scan
// by a progress pipe that nobody reads.
TEST_F(ScannerProcess, AKilledScanLeavesNoTemporaryFile) {
    std::vector<std::pair<std::string, std::size_t>> files;
    for (int i = 0; i < 1200; ++i) {
        files.push_back({std::to_string(10000 + i) + std::string(90, 'n') + ".txt", 10});
    }
    image->mkdir("/many");
    image->put_many("/many", files);
    std::ofstream(map_file) << "older map";

    test::Child scan({program, "C:", "3", map_file}, {.empty_environment = true});
    ASSERT_TRUE(scan.started());
    // Wait until the pipe is full, its content no longer growing: the scanner is then
    // blocked in the middle of its walk.
    int queued = 0, steady = 0;
    for (int i = 0; i < 1000 && steady < 5; ++i) {
        ::usleep(10000);
        int now = 0;
        ASSERT_EQ(::ioctl(scan.out_fd(), FIONREAD, &now), 0);
        steady = now == queued && now >= 16384 ? steady + 1 : 0;
        queued = now;
    }
    ASSERT_TRUE(scan.running()) << "the scan ended before it was killed";
    const int status = scan.kill();
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(test::read_file(map_file), "older map");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(out_dir)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Mirelt_C.mxt"});
}

// The standard streams are no drive: read as one and closed after, standard error would
// take the failure line with it (exit 1 and no message).
TEST_F(ScannerProcess, RefusesTheStandardStreamsAsTheDrive) {
    const char* const streams[] = {"standard input", "standard output", "standard error"};
    for (int fd = 0; fd <= 2; ++fd) {
        SCOPED_TRACE(fd);
        test::ChildOutcome p =
            run_process(program, {"C:", "0", map_file, "--device-fd", std::to_string(fd)}, false);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.err, "mirelt7: --device-fd " + std::to_string(fd) + " is " + streams[fd] +
                             ", not a drive\n");
        EXPECT_FALSE(fs::exists(map_file));
    }
}

// A script hands mirelt7 a descriptor for its progress and reads the lines there, while
// standard output and error stay what they are without it.
TEST_F(ScannerProcess, WritesProgressLinesToTheDescriptorItIsGiven) {
    const std::string lines_file = dir.file("progress.txt");
    const test::ChildOutcome plain = run_process(program, {"C:", "1", map_file}, false);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string plain_map = test::read_file(map_file);
    const test::ChildOutcome p = test::run_shell("exec env -i '" + program + "' C: 1 '" + map_file +
                                                 "' --progress-fd 5 5>'" + lines_file + "' 2>&1");
    ASSERT_EQ(p.status, 0) << p.out;
    EXPECT_EQ(p.out, plain.out + plain.err);
    EXPECT_EQ(test::read_file(map_file), plain_map);

    // mirelt7's summary line, "C: N entries, M used clusters, 0 warnings".
    std::uint64_t entries = 0, clusters = 0;
    ASSERT_EQ(std::sscanf(plain.out.substr(plain.out.rfind("C: ")).c_str(),
                          "C: %lu entries, %lu used clusters", &entries, &clusters),
              2);
    const std::regex line(
        R"(progress phase=(tables|tree|done) entries=(\d+) clusters=(\d+)( used=(\d+))? seconds=\d+\.\d)");
    std::istringstream in(test::read_file(lines_file));
    std::string text, last;
    std::uint64_t seen_entries = 0;
    int count = 0;
    while (std::getline(in, text)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        EXPECT_NE(last.find("phase=done"), 0u) << "a line after the last";
        const std::uint64_t now = std::stoull(m[2]);
        EXPECT_GE(now, seen_entries) << text;
        seen_entries = now;
        last = text;
        ++count;
    }
    EXPECT_GE(count, 2);
    EXPECT_EQ(last.rfind("progress phase=done entries=" + std::to_string(entries) +
                             " clusters=" + std::to_string(clusters) + " used=",
                         0),
              0u)
        << last;

    // What cannot take the lines is a usage error, before anything is read or written.
    fs::remove(map_file);
    const test::ChildOutcome closed =
        run_process(program, {"C:", "0", map_file, "--progress-fd", "9"}, false);
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.err, "mirelt7: --progress-fd 9 is not open for writing\n");
    const test::ChildOutcome input =
        run_process(program, {"C:", "0", map_file, "--progress-fd", "0"}, false);
    EXPECT_EQ(input.status, 2);
    EXPECT_EQ(input.err, "mirelt7: --progress-fd 0 is standard input\n");
    EXPECT_FALSE(fs::exists(map_file));
}

// A map larger than the file size limit (ulimit -f) ends like a full disk: one line, the
// older map kept, no temporary file; not death by SIGXFSZ. With and without O_TMPFILE.
TEST_F(ScannerProcess, AMapBeyondTheFileSizeLimitIsOneLineLikeAFullDisk) {
    std::vector<std::pair<std::string, std::size_t>> files;
    for (int i = 0; i < 300; ++i) files.push_back({"file" + std::to_string(i) + ".txt", 10});
    image->mkdir("/many");
    image->put_many("/many", files);  // a map of more than 8 KiB
    std::ofstream(map_file) << "older map";
    for (const char* preload : {"", "LD_PRELOAD=" WRITE_SHIM_PATH " SHIM_NO_TMPFILE=1"}) {
        if (*preload && test::under_sanitizers()) continue;
        SCOPED_TRACE(preload);
        const test::ChildOutcome p =
            test::run_shell("ulimit -f 8; exec env -i " + std::string(preload) + " '" + program +
                            "' C: 3 '" + map_file + "' >/dev/null");
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.out, "mirelt7: cannot write " + map_file + ": File too large\n");
        EXPECT_EQ(test::read_file(map_file), "older map");
        EXPECT_EQ(std::distance(fs::directory_iterator(out_dir), fs::directory_iterator()), 1);
    }
}

// mirelt7 killed at the worst moments of writing its map: just after the finished map is
// linked into the folder under its temporary name, and just before that name is renamed
// to the map's, with O_TMPFILE and (through a preloaded shim) without it. SIGTERM, the
// viewer's cancel, takes the temporary file with it; SIGKILL cannot, and the next scan of
// the same map removes what it left.
struct KillCase {
    const char* name;
    const char* stop;  // SHIM_STOP: "link" or "rename"
    bool without_tmpfile;
    int signal;
    bool leaves_temp;  // a temporary file is left once the scanner has ended
};

class KilledScan : public ScannerProcess, public testing::WithParamInterface<KillCase> {
  protected:
    // The names in the map's folder other than the map.
    std::vector<std::string> temporary_files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out_dir)) {
            if (e.path() != map_file) names.push_back(e.path().filename());
        }
        return names;
    }
};

TEST_P(KilledScan, LeavesTheOlderMapAndNothingThatOutlivesTheNextScan) {
    if (test::under_sanitizers()) GTEST_SKIP() << "the sanitizers' runtime must be loaded first";
    const KillCase& c = GetParam();
    std::ofstream(map_file) << "older map";
    std::vector<std::string> argv{"/usr/bin/env", "-i",
                                  std::string("LD_PRELOAD=") + WRITE_SHIM_PATH,
                                  std::string("SHIM_STOP=") + c.stop};
    if (c.without_tmpfile) argv.push_back("SHIM_NO_TMPFILE=1");
    argv.insert(argv.end(), {program, "C:", "0", map_file});
    test::Child scan(argv, {.stderr_to = test::ChildOptions::Stderr::capture});
    ASSERT_TRUE(scan.started());
    int status = 0;
    ASSERT_EQ(::waitpid(scan.pid(), &status, WUNTRACED), scan.pid());
    ASSERT_TRUE(WIFSTOPPED(status)) << "the scan ended before the shim stopped it";

    // Stopped with its map complete under a temporary name that cannot be guessed.
    const std::vector<std::string> during = temporary_files();
    ASSERT_EQ(during.size(), 1u);
    const std::string prefix = ".Mirelt_C.mxt.";
    ASSERT_EQ(during[0].rfind(prefix, 0), 0u) << during[0];
    EXPECT_EQ(during[0].size(), prefix.size() + 6) << during[0];
    EXPECT_EQ(during[0].find(std::to_string(scan.pid())), std::string::npos)
        << "no process id in the name: " << during[0];

    if (c.signal == SIGKILL) {
        scan.kill();
    } else {
        ::kill(scan.pid(), c.signal);
        ::kill(scan.pid(), SIGCONT);
        scan.finish();
    }
    EXPECT_EQ(test::read_file(map_file), "older map");
    EXPECT_EQ(temporary_files().size(), c.leaves_temp ? 1u : 0u);

    const test::ChildOutcome again = test::run_child(
        {program, "C:", "0", map_file},
        {.stderr_to = test::ChildOptions::Stderr::capture, .empty_environment = true});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(temporary_files(), std::vector<std::string>{})
        << "the next scan removes what the killed one left";
    EXPECT_NE(test::read_file(map_file), "older map");
}

INSTANTIATE_TEST_SUITE_P(
    Scanner, KilledScan,
    testing::Values(KillCase{"SigkillAfterTheLink", "link", false, SIGKILL, true},
                    KillCase{"SigkillBeforeTheRename", "rename", false, SIGKILL, true},
                    KillCase{"SigkillWithoutOTmpfile", "rename", true, SIGKILL, true},
                    KillCase{"SigtermAfterTheLink", "link", false, SIGTERM, false},
                    KillCase{"SigtermWithoutOTmpfile", "rename", true, SIGTERM, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelt
