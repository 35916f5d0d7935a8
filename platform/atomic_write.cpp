#include "platform/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/error_text.h"

namespace mirelt {

namespace {

constexpr std::size_t kRandomChars = 6;
constexpr int kNameAttempts = 100;

// The name being written, for the termination handler: set once the file has it, cleared
// once it is renamed away.
char g_named[4096];
volatile std::sig_atomic_t g_named_set = 0;

extern "C" void remove_named_and_end(int sig) {
    if (g_named_set) ::unlink(g_named);
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered as the handler returns: the process ends as it would have
}

bool random_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// kRandomChars letters and digits that another user cannot guess.
std::string random_suffix() {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomChars];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        got += static_cast<std::size_t>(n);
    }
    std::string out;
    for (unsigned char b : bytes) out += alphabet[b % (sizeof alphabet - 1)];
    return out;
}

void split(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Holds off the termination signals while a name is made and remembered, so that the
// handler never misses a name the file has.
class TerminationHeld {
  public:
    TerminationHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&held, sig);
        ::pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~TerminationHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    TerminationHeld(const TerminationHeld&) = delete;
    TerminationHeld& operator=(const TerminationHeld&) = delete;

  private:
    sigset_t before_;
};

void remember_name(const std::string& temp) {
    if (temp.size() >= sizeof g_named) return;
    g_named_set = 0;
    std::memcpy(g_named, temp.c_str(), temp.size() + 1);
    g_named_set = 1;
}

// Renames `temp` to `path`. Where the system can, the two are swapped and the older file
// then removed under the temporary name: renamed over an existing file, a file is written
// out at once by ext4 (its guard for programs that replace files without syncing them),
// which for a map of a few hundred kilobytes costs more than all the rest of the commit,
// and a map is not synced on purpose. Either way the path always names a whole file.
Result<> put_in_place(const std::string& temp, const std::string& path) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat swapped;
        if (::lstat(temp.c_str(), &swapped) == 0 && S_ISDIR(swapped.st_mode)) {
            // A folder put at the path since it was looked at: swapped back, refused as a
            // rename refuses it.
            ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
            return system_error(EISDIR);
        }
        // Left only if this fails; a later writer's clean-up takes it then.
        ::unlink(temp.c_str());
        return {};
    }
    // Nothing at the path to swap with, or a file system that cannot swap: renamed.
#endif
    if (::rename(temp.c_str(), path.c_str()) != 0) return system_error(errno);
    return {};
}

}  // namespace

PathState what_is_at(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    PathHolds holds = PathHolds::other;
    if (S_ISREG(st.st_mode)) holds = PathHolds::regular;
    if (S_ISLNK(st.st_mode)) holds = PathHolds::link;
    if (S_ISDIR(st.st_mode)) holds = PathHolds::folder;
    return {holds, st.st_mode};
}

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

TempFile::TempFile(std::string path) : path_(std::move(path)) {
    split(path_, folder_, name_);
    // An unnamed file first: should the writer be killed, even by SIGKILL, nothing is
    // left behind. It is given a name only at commit, through /proc.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ =
            ::open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    }
    if (fd_ < 0) {
        // File systems without unnamed files: a named one, made private by mkstemp.
        std::string temp = folder_ + "." + name_ + "." + std::string(kRandomChars, 'X');
        const TerminationHeld held;
        fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        temp_ = std::move(temp);
        remember_name(temp_);
    }
    ::flock(fd_, LOCK_EX | LOCK_NB);  // a new file: nobody else holds it
}

TempFile::~TempFile() {
    if (!committed_ && !temp_.empty()) {
        ::unlink(temp_.c_str());
        forget_name();
    }
    if (fd_ >= 0) ::close(fd_);
}

void TempFile::forget_name() {
    g_named_set = 0;
}

Result<> TempFile::made() const {
    if (fd_ < 0) return system_error(error_ ? error_ : EBADF);
    return {};
}

Result<> TempFile::write(std::string_view bytes) {
    if (Result<> ready = made(); !ready) return ready;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return system_error(errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<> TempFile::give_name() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string suffix = random_suffix();
        if (suffix.empty()) return system_error(errno);
        std::string temp = folder_ + "." + name_ + "." + suffix;
        const TerminationHeld held;
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = std::move(temp);
            remember_name(temp_);
            return {};
        }
        if (errno != EEXIST) return system_error(errno);
    }
    return system_error(EEXIST);
}

Result<> TempFile::commit(mode_t mode, bool sync) {
    if (Result<> ready = made(); !ready) return ready;
    if (::fchmod(fd_, mode) != 0) return system_error(errno);
    if (sync && ::fsync(fd_) != 0) return system_error(errno);
    if (temp_.empty()) {
        if (Result<> named = give_name(); !named) return named;
    }
    // Closed only after the rename: the lock shows a later writer that this one lives.
    if (Result<> placed = put_in_place(temp_, path_); !placed) return placed;
    committed_ = true;
    forget_name();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return system_error(errno);
    return {};
}

Result<> replace_file(const std::string& path, std::string_view bytes) {
    const PathState at = what_is_at(path);
    // The commonest causes in the user's language; the system's words for the rest.
    if (at.holds == PathHolds::folder) return Error{0, "同じ名前のフォルダがあります。"};
    std::string folder, name;
    split(path, folder, name);
    const std::string dir = folder.empty() ? "." : folder;
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Error{0, "保存先のフォルダがありません。"};
    if (at.holds == PathHolds::other)
        return Error{0, "同じ名前の特殊なファイル（デバイスなど）があります。"};
    if (at.holds == PathHolds::regular && ::access(path.c_str(), W_OK) != 0)
        return Error{0, "ファイルが書き込み禁止になっています。"};
    if (::access(dir.c_str(), W_OK) != 0)
        return Error{0, "保存先のフォルダに書き込む権限がありません。"};
    remove_left_temp_files(path);
    // A file that is replaced keeps its permissions.
    const mode_t mode = at.holds == PathHolds::regular ? at.mode & 07777 : new_file_mode();
    TempFile file(path);
    Result<> written = file.write(bytes);
    Result<> done = written ? file.commit(mode) : written;
    if (!done) return Error{done.error().code, japanese_reason(done.error().message) + "。"};
    return done;
}

int remove_left_temp_files(const std::string& path) {
    std::string folder, name;
    split(path, folder, name);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const std::string prefix = "." + name + ".";
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name.size() != prefix.size() + kRandomChars ||
            entry_name.substr(0, prefix.size()) != prefix)
            continue;
        bool ours = true;
        for (char c : entry_name.substr(prefix.size())) ours = ours && random_char(c);
        if (!ours) continue;
        const std::string temp = folder + std::string(entry_name);
        struct stat named;
        if (::lstat(temp.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != ::geteuid())
            continue;
        const int fd =
            ::open(temp.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat opened;
        // Unlocked: the writer that held it has ended.
        if (::fstat(fd, &opened) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(temp.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

void remove_temp_file_on_termination() {
    struct sigaction action {};
    action.sa_handler = remove_named_and_end;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace mirelt
