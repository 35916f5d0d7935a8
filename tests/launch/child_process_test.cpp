// The plain POSIX launch with a stand-in scanner: exact arguments, no environment, a
// process group of its own, nothing inherited, and how its end is reported.

#include "launch/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "launch/scanner_command.h"
#include "tests/launch/run_process.h"
#include "tests/launch/scan_test_support.h"

namespace mirelt {
namespace {

using test::Record;
using test::run_process;
using test::StandIn;
using test::TempDir;

// Holds kProbeFd open without close-on-exec while a test runs.
class ProbeFd {
  public:
    // dup2 leaves close-on-exec off on the copy, so kProbeFd would reach the child unless the
    // launch closes it. The flag on the opened descriptor does not carry over.
    ProbeFd() { ::dup2(::open("/dev/null", O_RDONLY | O_CLOEXEC), test::kProbeFd); }
    ~ProbeFd() { ::close(test::kProbeFd); }
};

// Gathers both streams of a child. The sink holds a pointer to this object, which must therefore
// stay in place until the run is over; the bytes are copied, so the view need not outlive the
// call.
struct Collected {
    std::string out, err;
    ChildProcess::Sink sink() {
        return [this](OutputStream s, std::string_view bytes) {
            (s == OutputStream::out ? out : err).append(bytes);
        };
    }
};

TEST(ChildProcess, PassesExactlyTheScannerArgumentsAndNoEnvironment) {
    TempDir tmp;
    ProbeFd probe;
    // A shell would split or expand the blank, the quote and $(x) in these paths; the arguments
    // must arrive as they were given.
    for (const std::string name : {"plain", "with blank", "quote's $(x)"}) {
        const std::string app_dir = tmp.subdir(name);
        test::place_stand_in(app_dir, StandIn{});
        for (int opts = 0; opts < 8; ++opts) {
            SCOPED_TRACE(name + " opts " + std::to_string(opts));
            const ScannerCommand cmd = scanner_command(app_dir, "C:", std::int16_t(opts));
            Collected output;
            const Result<ExecResult> result = run_process(cmd.argv, output.sink());
            ASSERT_TRUE(result && result->succeeded());

            const Record record = test::read_record(app_dir);
            EXPECT_EQ(record.program, app_dir + "/mirelt7");
            EXPECT_EQ(record.args, (std::vector<std::string>{"C:", std::to_string(opts),
                                                             app_dir + "/Mirelt_C.mxt"}));
            EXPECT_TRUE(record.env.empty()) << testing::PrintToString(record.env);
            EXPECT_TRUE(record.own_group);
            EXPECT_TRUE(record.stdin_empty);
            EXPECT_FALSE(record.saw_inherited_fd);
            EXPECT_EQ(test::read_file(cmd.map_path), test::known_map("C:"));
            EXPECT_EQ(output.out, "scanning\n");
        }
    }
}

// A drive opened by the viewer reaches the scanner as descriptor 3 and is named on its
// command line; still nothing else of the viewer's is inherited, and the environment
// stays empty. Whatever number the viewer's descriptor has, 3 included.
TEST(ChildProcess, HandsOverTheDeviceAsDescriptorThreeAndNothingElse) {
    TempDir tmp;
    ProbeFd probe;
    const std::string app_dir = tmp.subdir("app");
    test::place_stand_in(app_dir, StandIn{});
    const std::string device = app_dir + "/device.img";
    test::write_file(device, std::string(4096, 'd'));
    // 3 is already the number the child must see, while 57 has to be moved there. The equal case
    // needs care: dup2 onto the same number does nothing and would leave close-on-exec set.
    for (const int number : {3, 57}) {
        SCOPED_TRACE(number);
        const int opened = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(opened, 0);
        ASSERT_EQ(::dup3(opened, number, O_CLOEXEC), number);
        if (opened != number) ::close(opened);

        ScannerCommand cmd = scanner_command(app_dir, "D:", 4);
        // Adds --device-fd 3 to both argv and cmd_line. The 3 is the child's number, while start()
        // is given the viewer's.
        add_device_fd(cmd, kInheritedFd);
        std::string expected = app_dir;
        expected += "/mirelt7 D: 4 ";
        expected += app_dir;
        expected += "/Mirelt_D.mxt --device-fd 3";
        EXPECT_EQ(cmd.cmd_line, expected);
        ChildProcess child;
        ASSERT_TRUE(child.start(cmd.argv, number).ok());
        Collected output;
        child.run_to_end(output.sink());
        ASSERT_TRUE(child.result().succeeded());
        EXPECT_EQ(::fcntl(number, F_GETFD), FD_CLOEXEC) << "the viewer keeps its own, unchanged";
        ::close(number);

        const Record record = test::read_record(app_dir);
        EXPECT_EQ(record.args, (std::vector<std::string>{"D:", "4", app_dir + "/Mirelt_D.mxt",
                                                         "--device-fd", "3"}));
        // The record names the file behind descriptor 3, so this shows that the device itself
        // arrived and not just some open descriptor.
        EXPECT_EQ(record.fd3, device);
        EXPECT_FALSE(record.saw_inherited_fd);
        EXPECT_TRUE(record.env.empty()) << testing::PrintToString(record.env);
    }
}

TEST(ChildProcess, ReportsStatusAndLastErrorLine) {
    struct Case {
        int exit_code;
        std::string err, last;
    };
    // The last error line is the last one that is not empty: the blank line after the sector 33
    // message is passed over, and text without a line end still counts.
    const std::vector<Case> cases = {
        {0, "", ""},
        {1, "mirelt7: X: not found\n", "mirelt7: X: not found"},
        {2, "warning\nmirelt7: read error at sector 33\n\n", "mirelt7: read error at sector 33"},
        {255, "no line end", "no line end"},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit_code);
        StandIn behaviour;
        behaviour.exit_code = c.exit_code;
        behaviour.stderr_text = c.err;
        test::place_stand_in(tmp.path(), behaviour);
        Collected output;
        const Result<ExecResult> result =
            run_process(scanner_command(tmp.path(), "X:", 0).argv, output.sink());
        // A non-zero exit is still a successful launch: the Result is ok, and succeeded() tells
        // how the scan went.
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(result->exited);
        EXPECT_EQ(result->exit_code, c.exit_code);
        EXPECT_EQ(result->succeeded(), c.exit_code == 0);
        EXPECT_EQ(result->last_error_line, c.last);
        EXPECT_EQ(output.err, c.err);
    }
}

TEST(ChildProcess, ReportsAFailedStart) {
    TempDir tmp;
    const std::string not_executable = tmp.path() + "/mirelt7";
    test::write_file(not_executable, "#!/usr/bin/perl\nexit 0;\n");
    ::chmod(not_executable.c_str(), 0644);
    struct Case {
        std::string program;
        int error;
    };
    // A missing path gives ENOENT; a file without an execute bit and a directory both give EACCES.
    for (const Case& c : {Case{tmp.path() + "/missing/mirelt7", ENOENT},
                          Case{not_executable, EACCES}, Case{tmp.path(), EACCES}}) {
        SCOPED_TRACE(c.program);
        ChildProcess child;
        const Result<> started = child.start({c.program, "C:", "0", tmp.path() + "/Mirelt_C.mxt"});
        ASSERT_FALSE(started.ok());
        // start() reports the errno value as the code; run_process below is checked for its text
        // as the message.
        EXPECT_EQ(started.error().code, c.error);
        EXPECT_FALSE(child.running());
        const Result<ExecResult> result = run_process({c.program}, {});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, std::strerror(c.error));
    }
}

TEST(ChildProcess, ReportsASignal) {
    // $$ is the shell's own process id, so the child itself, not a descendant, dies by the signal.
    const Result<ExecResult> result = run_process({"/bin/sh", "-c", "kill -TERM $$"}, {});
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->exited);
    EXPECT_EQ(result->signal, SIGTERM);
    EXPECT_FALSE(result->succeeded());
}

// More than a pipe holds, on both streams at once: nothing lost, nothing stuck.
TEST(ChildProcess, CollectsLargeOutputOnBothStreams) {
    Collected output;
    // Each stream gets about 289000 bytes, while a Linux pipe holds 65536 by default. Reading one
    // stream to its end before the other would leave the child blocked on the full pipe and the
    // reader waiting for it.
    const Result<ExecResult> result = run_process(
        {"/usr/bin/perl", "-e",
         "for (1..20000) { print STDOUT qq(out line $_\\n); print STDERR qq(err line $_\\n) }"},
        output.sink());
    ASSERT_TRUE(result && result->succeeded());
    EXPECT_EQ(std::count(output.out.begin(), output.out.end(), '\n'), 20000);
    EXPECT_EQ(std::count(output.err.begin(), output.err.end(), '\n'), 20000);
    EXPECT_EQ(result->last_error_line, "err line 20000");
}

// A descendant that keeps the pipes open does not hold the launch until it ends.
TEST(ChildProcess, EndsWithTheChildNotItsDescendants) {
    Collected output;
    // The sleep inherits both pipes, so they reach no end of file for 60 seconds; the launch has
    // to end on the child's exit. echo $! prints the sleeper's id for the check below.
    const Result<ExecResult> result =
        run_process({"/bin/sh", "-c", "/bin/sleep 60 & echo $!; exit 3"}, output.sink());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->exit_code, 3);
    const pid_t sleeper = std::stoi(output.out);
    // Signal 0 sends nothing and just tests that the process exists. The sleeper is killed
    // afterwards so that it does not outlive the test.
    EXPECT_EQ(::kill(sleeper, 0), 0) << "the descendant should still be running";
    ::kill(sleeper, SIGKILL);
}

// The cancel asks first (SIGTERM, on which the scanner removes its temporary file) and
// kills only a child that does not end soon after.
TEST(ChildProcess, EndingTheGroupAsksFirstAndKillsWhatStaysOn) {
    struct Case {
        const char* name;
        const char* trap;  // the shell's way with SIGTERM
        int signal;        // what the child ends by, 0 for its own exit
        bool cleaned_up;   // it did what it does when asked to stop
    };
    // The first shell traps SIGTERM, writes its marker and exits by itself; the second dies by the
    // default action; the third ignores it, so SIGKILL, which cannot be ignored, has to follow.
    for (const Case& c :
         {Case{"StopsWhenAsked", "trap 'echo removed > marker; exit 0' TERM;", 0, true},
          Case{"EndsByTheSignal", "", SIGTERM, false},
          Case{"IgnoresTheAsking", "trap '' TERM;", SIGKILL, false}}) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        ChildProcess child;
        // The loop sleeps in short steps because a shell runs its trap only after the foreground
        // command has ended.
        ASSERT_TRUE(child
                        .start({"/bin/sh", "-c",
                                "cd '" + tmp.path() + "' && " + c.trap +
                                    " echo ready; while :; do /bin/sleep 0.01; done"})
                        .ok());
        // Its trap is set once it has printed.
        std::string out;
        // Polls for up to about 5 seconds, 500 rounds of 10 ms. A SIGTERM sent before the trap is
        // set would end the shell by the default action and fail the first case.
        for (int i = 0; i < 500 && out.empty(); ++i) {
            ::usleep(10000);
            child.read_available(OutputStream::out,
                                 [&](OutputStream, std::string_view b) { out.append(b); });
        }
        ASSERT_EQ(out, "ready\n");
        child.end_group();
        EXPECT_FALSE(child.running());
        EXPECT_EQ(child.result().signal, c.signal);
        EXPECT_EQ(test::exists(tmp.file("marker")), c.cleaned_up);
    }
}

TEST(ChildProcess, DestroyingARunningChildKillsItsGroup) {
    // Kept outside the block so it can be checked after the destructor has run. A failed ASSERT
    // returns from the test, so kill() is not reached with the initial -1.
    pid_t pid = -1;
    {
        ChildProcess child;
        ASSERT_TRUE(child.start({"/bin/sleep", "60"}).ok());
        pid = child.pid();
        EXPECT_TRUE(child.running());
        EXPECT_FALSE(child.try_reap());
    }
    // Reaped by the destructor: no such process any more.
    EXPECT_EQ(::kill(pid, 0), -1);
    // kill() still finds a dead child that nobody has waited for, so ESRCH shows that it was
    // reaped and not just killed.
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace mirelt
