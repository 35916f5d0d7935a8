/*
 * Exercises saving a file by way of a temporary one beside it: the one-call replace_file, the
 * stepwise TempFile with write and commit, and the removal of temporary files that earlier writers
 * left. The table-driven cases put something at a path, act, then look with lstat, so that a link
 * is judged as itself and not as its target. Cases that need a second user or a device node are
 * skipped unless run as root.
 */
#include "platform/atomic_write.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "tests/support/child.h"
#include "tests/support/failure_text.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

// What is at the path before the file is saved there, and what must hold after.
struct ReplaceCase {
    const char* name;
    std::function<void(test::TempDir& dir, const std::string& path)> make;
    const char* refusal;  // nullptr when saved
    // Read only for rows that are saved; the refused ones pass 0.
    mode_t mode;          // of the saved file
    bool root_only = false;
};

class ReplaceFile : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceFile, ReplacesOnlyARegularFileOrALinkItself) {
    if (GetParam().root_only && ::geteuid() != 0) GTEST_SKIP() << "needs root";
    test::TempDir dir;
    const std::string path = dir.file("out.txt");
    const std::string target = dir.write("target", "keep me");
    GetParam().make(dir, path);
    struct stat before {};
    ::lstat(path.c_str(), &before);
    // The mask belongs to the whole process, so it is fixed just around the save and put back.
    // With 022 a new file is expected as 0666 without 022, which is 0644, whatever mask the tests
    // were started with.
    const mode_t mask = ::umask(022);
    const std::string why = test::failure_text(replace_file(path, "new text\n"));
    ::umask(mask);

    EXPECT_EQ(test::read_file(target), "keep me") << "a link's target is never written";
    EXPECT_FALSE(test::exists(dir.file("gone.txt"))) << "nor a dangling link's made";
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    if (GetParam().refusal) {
        EXPECT_EQ(why, GetParam().refusal);
        EXPECT_EQ(st.st_mode, before.st_mode) << "what was there stays";
    } else {
        EXPECT_EQ(why, "");
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "a link is replaced by the file itself";
        EXPECT_EQ(st.st_mode & 07777, GetParam().mode);
        EXPECT_EQ(test::read_file(path), "new text\n");
    }
    // -A also lists names that start with a dot, as the temporary ones do: a dot, the file's name,
    // a dot and a suffix.
    const test::ChildOutcome listing = test::run_shell("ls -A '" + dir.path() + "'");
    EXPECT_EQ(listing.out.find(".out.txt."), std::string::npos)
        << "no temporary file is left behind: " << listing.out;
}

const char* const kSpecial = "同じ名前の特殊なファイル（デバイスなど）があります。";

INSTANTIATE_TEST_SUITE_P(
    AtomicWrite, ReplaceFile,
    testing::Values(
        ReplaceCase{"NewFile", [](test::TempDir&, const std::string&) {}, nullptr, 0644},
        ReplaceCase{"KeepsTheModeOfAFileItReplaces",
                    [](test::TempDir&, const std::string& path) {
                        // 0640 differs from the 0644 a new file gets, so a save that ignored the
                        // old mode would be noticed.
                        test::write_file(path, "old");
                        ::chmod(path.c_str(), 0640);
                    },
                    nullptr, 0640},
        ReplaceCase{"SymlinkToAFile",
                    [](test::TempDir& dir, const std::string& path) {
                        // The saved file gets the mode of a new one: the link's own mode bits are
                        // not carried over.
                        if (::symlink(dir.file("target").c_str(), path.c_str()) != 0) ADD_FAILURE();
                    },
                    nullptr, 0644},
        ReplaceCase{"DanglingSymlink",
                    [](test::TempDir& dir, const std::string& path) {
                        if (::symlink(dir.file("gone.txt").c_str(), path.c_str()) != 0)
                            ADD_FAILURE();
                    },
                    nullptr, 0644},
        ReplaceCase{"Fifo",
                    [](test::TempDir&, const std::string& path) {
                        if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE();
                    },
                    kSpecial, 0},
        ReplaceCase{"Socket",
                    [](test::TempDir&, const std::string& path) {
                        // bind makes the entry at the path, and closing the descriptor does not
                        // remove it, so a socket is still there when the save runs.
                        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                        sockaddr_un addr{};
                        addr.sun_family = AF_UNIX;
                        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
                        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                            ADD_FAILURE() << "bind";
                        ::close(fd);
                    },
                    kSpecial, 0},
        ReplaceCase{"Device",  // a node of our own for /dev/null, never the machine's
                    [](test::TempDir&, const std::string& path) {
                        if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                            ADD_FAILURE() << "mknod";
                    },
                    kSpecial, 0, true},
        ReplaceCase{"Folder",
                    [](test::TempDir&, const std::string& path) { ::mkdir(path.c_str(), 0700); },
                    "同じ名前のフォルダがあります。", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs `body` in a child process as the given user; its exit status.
int as_user(uid_t uid, const std::function<int()>& body) {
    // Forking confines the change of user to the child, so the test itself stays root. Only the
    // exit status comes back: whatever body changes in memory is lost with the child.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The user id goes last, since giving up root also gives up the right to change the
        // groups. 126 marks a failed switch. _exit leaves without running the test program's exit
        // handlers or flushing buffers copied from the parent.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(126);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another user plants a link at the name the victim saves to, in a shared sticky folder
// (like /tmp), pointing at one of the victim's own files: the save must not write that
// file. The link is the other user's, so the sticky folder lets the victim neither
// replace nor remove it: the save is refused.
TEST(AtomicWrite, ALinkPlantedInAStickyFolderByAnotherUserNeverReachesItsTarget) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    constexpr uid_t kPlanter = 65534, kVictim = 1;
    test::TempDir dir;
    // The outer folder must let others pass through, or neither user could reach this one; 01777
    // then lets both create entries here.
    const std::string shared = dir.subdir("shared");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(shared.c_str(), 01777);
    // The victim owns both folder and notes, so their permissions alone would let a write through
    // the link succeed; otherwise unchanged notes would prove nothing.
    const std::string own = dir.subdir("victim");
    ::chown(own.c_str(), kVictim, kVictim);
    const std::string target = dir.write("victim/notes.txt", "the victim's notes");
    ::chown(target.c_str(), kVictim, kVictim);
    const std::string link = shared + "/scan.txt";
    const test::ChildOutcome planted = test::run_shell(
        "setpriv --reuid=" + std::to_string(kPlanter) + " --regid=" + std::to_string(kPlanter) +
        " --clear-groups ln -s '" + target + "' '" + link + "'");
    ASSERT_EQ(planted.status, 0) << planted.out;

    // ok() becomes the exit status: 0 for a refused save, 1 for one that went through. A failed
    // switch of user gives 126, so it cannot pass for a refusal.
    const int status = as_user(kVictim, [&] { return replace_file(link, "scan log\n").ok(); });
    EXPECT_EQ(status, 0) << "the save is refused";
    EXPECT_EQ(test::read_file(target), "the victim's notes");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the other user's link stays";
}

// Replacing swaps the new file into place and removes the older one; a folder put at the
// path while the file was written must neither be replaced nor moved away.
TEST(AtomicWrite, CommitReplacesAFileButNeverAFolderPutThereMeanwhile) {
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "synced" : "not synced");
        test::TempDir dir;
        const std::string path = dir.write("map.mxt", "older map");
        {
            TempFile file(path);
            ASSERT_TRUE(file.write("newer map").ok());
            ASSERT_TRUE(file.commit(0644, sync).ok());
        }
        EXPECT_EQ(test::read_file(path), "newer map");

        {
            TempFile file(path);
            ASSERT_TRUE(file.write("newest map").ok());
            // The swap falls between write and commit, so a look at the path made only when the
            // TempFile was created would miss the folder.
            ASSERT_EQ(::unlink(path.c_str()), 0);
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            // An entry inside tells this folder from an empty one made in its place.
            test::write_file(path + "/inside", "kept");
            const Result<> done = file.commit(0644, sync);
            ASSERT_FALSE(done.ok());
            EXPECT_EQ(done.error().code, EISDIR);
        }
        EXPECT_EQ(test::read_file(path + "/inside"), "kept") << "the folder stays where it was";
        // Taken once the second TempFile is gone, so its temporary file must have been removed as
        // well, although its commit failed.
        const test::ChildOutcome listing = test::run_shell("ls -A '" + dir.path() + "'");
        EXPECT_EQ(listing.out, "map.mxt\n") << "nothing else is left in the folder";
    }
}

// The temporary names a writer of `path` gives and what a later writer removes of them.
struct LeftCase {
    const char* name;
    std::string entry;  // in the folder of ".../map.mxt"
    // Makes the entry; gives a descriptor to close after the cleanup, or -1.
    std::function<int(const std::string& file)> make;
    bool removed;
    bool root_only = false;
};

class LeftTempFiles : public testing::TestWithParam<LeftCase> {};

TEST_P(LeftTempFiles, OnlyThisUsersUnheldTemporaryFilesGo) {
    if (GetParam().root_only && ::geteuid() != 0) GTEST_SKIP() << "needs root";
    test::TempDir dir;
    const std::string file = dir.file(GetParam().entry);
    // The descriptor stays open across the cleanup because closing it would drop the lock.
    const int held = GetParam().make(file);
    const int removed = remove_left_temp_files(dir.file("map.mxt"));
    if (held >= 0) ::close(held);
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st) != 0, GetParam().removed);
    EXPECT_EQ(removed, GetParam().removed ? 1 : 0);
}

int regular(const std::string& file) {
    test::write_file(file, "part of a map");
    return -1;
}

// For map.mxt, the suffix a8ZkQ0 has six letters and digits and qualifies; a8ZkQ0x has seven,
// a8Zk-0 has a hyphen, and .other.mxt.a8ZkQ0 carries another map's name, so these three stay.
INSTANTIATE_TEST_SUITE_P(
    AtomicWrite, LeftTempFiles,
    testing::Values(LeftCase{"LeftByAKilledWriter", ".map.mxt.a8ZkQ0", regular, true},
                    LeftCase{"HeldByAWriterStillAtWork", ".map.mxt.a8ZkQ0",
                             [](const std::string& file) {
                                 regular(file);
                                 // A lock of its own, as the writer takes on its temporary file.
                                 const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
                                 // flock ties the lock to this opening of the file, so it
                                 // conflicts with one taken through another open even in the same
                                 // process, and the test can play both writer and cleaner.
                                 if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ADD_FAILURE() << "lock";
                                 return fd;
                             },
                             false},
                    LeftCase{"AnotherUsersFile", ".map.mxt.a8ZkQ0",
                             [](const std::string& file) {
                                 // Root could remove this file, so its staying shows that the
                                 // owner counts and not just the permission to delete.
                                 regular(file);
                                 ::chown(file.c_str(), 65534, 65534);
                                 return -1;
                             },
                             false, true},
                    LeftCase{"ALinkByThatName", ".map.mxt.a8ZkQ0",
                             [](const std::string& file) {
                                 ::symlink("/etc/passwd", file.c_str());
                                 // The link is this user's own and its name fits, yet it stays:
                                 // name and owner alone are not enough.
                                 return -1;
                             },
                             false},
                    LeftCase{"AnotherMapsName", ".other.mxt.a8ZkQ0", regular, false},
                    LeftCase{"LongerSuffix", ".map.mxt.a8ZkQ0x", regular, false},
                    LeftCase{"NotLettersAndDigits", ".map.mxt.a8Zk-0", regular, false},
                    LeftCase{"TheMapItself", "map.mxt", regular, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelt
