// The folder the viewer writes into: the program directory when writable, else the
// user's data folder, which is made on first use.
#include "platform/user_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/failure_text.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer getenv gave.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A variable that was unset is unset again, not left empty. Guards for several variables in
    // one scope undo their changes in reverse order.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserDataFolder, FollowsTheBaseDirectoryRules) {
    struct Case {
        std::optional<std::string> xdg_data_home, home;
        std::string expected;
    };
    // An empty XDG_DATA_HOME counts as unset, so both rows fall back to .local/share under the
    // home.
    const Case cases[] = {
        {"/data/alice", "/home/alice", "/data/alice/mirelt95"},
        {std::nullopt, "/home/alice", "/home/alice/.local/share/mirelt95"},
        {"", "/home/alice", "/home/alice/.local/share/mirelt95"},
        // A relative value is not valid and is ignored, as is a relative home.
        {"relative/data", "/home/alice", "/home/alice/.local/share/mirelt95"},
    };
    for (const Case& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.xdg_data_home);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(user_data_folder(), c.expected) << c.xdg_data_home.value_or("(unset)");
    }
    // Without $HOME the password database's home is used.
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    const std::string folder = user_data_folder();
    // An empty result is accepted too, for a system whose password database yields no usable home.
    EXPECT_TRUE(folder.empty() || folder.ends_with("/.local/share/mirelt95")) << folder;
}

TEST(WritableFolder, ProgramDirectoryWhenWritable) {
    test::TempDir dir;
    EXPECT_EQ(writable_folder(dir.path()), dir.path());
}

TEST(WritableFolder, UserFolderWhenTheProgramDirectoryIsNotWritable) {
    test::TempDir dir;
    // Points the fallback into the temporary folder, so the expected path does not depend on the
    // real user's settings.
    ScopedEnv data("XDG_DATA_HOME", dir.path() + "/data");
    EXPECT_EQ(writable_folder(dir.path() + "/missing"), dir.path() + "/data/mirelt95");
    EXPECT_EQ(writable_folder(""), dir.path() + "/data/mirelt95");
    // Root may write anywhere: the protected folder needs an unprivileged process.
    if (::geteuid() == 0) {
        // The privileges are dropped in a child because the test process could not get them back.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The group goes first: once the user id is dropped, the process may no longer change
            // its group. Exit code 125 tells a failed drop from a wrong folder, which gives 1.
            // _exit skips destructors and exit handlers, so the child does not remove the folder
            // its parent still uses.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
            ::_exit(writable_folder("/usr") == dir.path() + "/data/mirelt95" ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "as nobody, /usr is not writable";
    } else {
        // Mode 0555 takes the write permission from the owner as well, which is enough for a
        // process that is not root.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
        EXPECT_EQ(writable_folder(dir.path()), dir.path() + "/data/mirelt95");
        ::chmod(dir.path().c_str(), 0755);
    }
}

TEST(MakeFolder, MakesTheFolderAndItsParentsForTheUserOnly) {
    test::TempDir dir;
    const std::string folder = dir.path() + "/a/b/mirelt95";
    // umask can be read only by setting it, so each reading puts the returned value straight back.
    const mode_t mask_before = ::umask(022);
    ::umask(mask_before);
    EXPECT_EQ(test::failure_text(make_folder(folder)), "");
    const mode_t mask_after = ::umask(022);
    ::umask(mask_after);
    EXPECT_EQ(mask_after, mask_before) << "the process's own mask is as it was";
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The parents made on the way must be private too, not just the last folder; a plain mkdir
    // with mode 0777 under mask 022 would give 0755.
    ASSERT_EQ(::stat((dir.path() + "/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(test::failure_text(make_folder(folder)), "") << "an existing folder is fine";
}

TEST(MakeFolder, FailureNamesTheFolder) {
    test::TempDir dir;
    // A regular file where a parent folder is needed makes the call fail, even for root.
    const std::string file = dir.write("plain", "x");
    const std::string message = test::failure_text(make_folder(file + "/mirelt95"));
    EXPECT_NE(message.find(file + "/mirelt95"), std::string::npos) << message;
    // An empty path has no folder to name, so the message must mention HOME instead.
    EXPECT_NE(test::failure_text(make_folder("")).find("HOME"), std::string::npos);
}

}  // namespace
}  // namespace mirelt
