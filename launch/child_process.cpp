#include "launch/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace mirelt {

namespace {

constexpr int kReapPollMs = 50;
constexpr OutputStream kStreams[] = {OutputStream::out, OutputStream::err, OutputStream::progress};
// How long a scanner asked to stop has before it is killed.
constexpr int kTermWaitMs = 500;
constexpr int kTermPollMs = 5;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A close-on-exec pipe whose ends are closed unless taken.
struct Pipe {
    std::array<int, 2> ends{-1, -1};
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        close_fd(ends[0]);
        close_fd(ends[1]);
    }
    int open() { return ::pipe2(ends.data(), O_CLOEXEC) == 0 ? 0 : errno; }
    int lift_write_end() {
        const int lifted = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        if (lifted < 0) return errno;
        close_fd(ends[1]);
        ends[1] = lifted;
        return 0;
    }
    int take_read_end() {
        const int fd = ends[0];
        ends[0] = -1;
        return fd;
    }
};

// Owns the spawn attributes and file actions for the length of one start.
class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawnattr_init(&attr_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int prepare(int out_write, int err_write, int inherited, int progress_write) {
        // A group of its own, so a signal meant for the viewer's group (Ctrl+C in the
        // terminal it was started from) does not cut a scan short; default signal
        // dispositions and an empty mask whatever the viewer has set up.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int e = posix_spawnattr_setflags(
                &attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF))
            return e;
        if (int e = posix_spawnattr_setpgroup(&attr_, 0)) return e;
        if (int e = posix_spawnattr_setsigmask(&attr_, &none)) return e;
        if (int e = posix_spawnattr_setsigdefault(&attr_, &all)) return e;

        if (int e = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0))
            return e;
        if (int e = posix_spawn_file_actions_adddup2(&actions_, out_write, 1)) return e;
        if (int e = posix_spawn_file_actions_adddup2(&actions_, err_write, 2)) return e;
        int first_closed = kInheritedFd;
        if (inherited >= 0) {
            if (int e = posix_spawn_file_actions_adddup2(&actions_, inherited, kInheritedFd))
                return e;
            first_closed = kInheritedFd + 1;
        }
        if (progress_write >= 0) {
            if (int e = posix_spawn_file_actions_adddup2(&actions_, progress_write, first_closed))
                return e;
            ++first_closed;
        }
        // Nothing else of the viewer's is inherited.
        return posix_spawn_file_actions_addclosefrom_np(&actions_, first_closed);
    }

    const posix_spawnattr_t* attr() const { return &attr_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

  private:
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
};

}  // namespace

ChildProcess::~ChildProcess() {
    if (running()) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close_fd(out_fd_);
    close_fd(err_fd_);
    close_fd(progress_fd_);
}

int ChildProcess::fd(OutputStream stream) const {
    switch (stream) {
        case OutputStream::out:
            return out_fd_;
        case OutputStream::err:
            return err_fd_;
        case OutputStream::progress:
            return progress_fd_;
    }
    return -1;
}

Result<> ChildProcess::start(const std::vector<std::string>& argv, int inherited_fd,
                             bool progress) {
    if (const int e = spawn(argv, inherited_fd, progress)) return system_error(e);
    return {};
}

int ChildProcess::spawn(const std::vector<std::string>& argv, int inherited_fd, bool progress) {
    if (pid_ > 0 || argv.empty()) return EINVAL;
    // Above the pipes' and the standard numbers, so that no dup2 in the child lands on
    // itself (which would keep close-on-exec) or on a descriptor still to be copied.
    int inherited = -1;
    if (inherited_fd >= 0) {
        inherited = ::fcntl(inherited_fd, F_DUPFD_CLOEXEC, 10);
        if (inherited < 0) return errno;
    }
    struct CloseCopy {
        int& fd;
        ~CloseCopy() { close_fd(fd); }
    } close_copy{inherited};

    Pipe out, err, progress_pipe;
    if (int e = out.open()) return e;
    if (int e = err.open()) return e;
    if (progress) {
        if (int e = progress_pipe.open()) return e;
        // Above the numbers it and the inherited descriptor are copied to, as that one is.
        if (int e = progress_pipe.lift_write_end()) return e;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    char* no_environment[] = {nullptr};

    SpawnSetup setup;
    int e = setup.prepare(out.ends[1], err.ends[1], inherited, progress_pipe.ends[1]);
    pid_t pid = -1;
    if (e == 0)
        e = ::posix_spawn(&pid, argv[0].c_str(), setup.actions(), setup.attr(), args.data(),
                          no_environment);
    if (e != 0) return e;

    pid_ = pid;
    out_fd_ = out.take_read_end();
    err_fd_ = err.take_read_end();
    progress_fd_ = progress_pipe.take_read_end();
    for (int fd : {out_fd_, err_fd_, progress_fd_})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return 0;
}

void ChildProcess::read_available(OutputStream stream, const Sink& sink) {
    int& fd = stream == OutputStream::out   ? out_fd_
              : stream == OutputStream::err ? err_fd_
                                            : progress_fd_;
    std::array<char, 65536> buffer;
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            const std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
            if (stream == OutputStream::err) last_error_.feed(chunk);
            if (sink) sink(stream, chunk);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        close_fd(fd);  // end of stream, or an error that ends it all the same
    }
}

bool ChildProcess::try_reap() {
    if (status_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    // ECHILD: reaped behind our back; the status is lost, which result() reports.
    status_ = r == pid_ ? status : -1;
    return true;
}

bool ChildProcess::ended_within(int ms) const {
    for (int waited = 0;; waited += kTermPollMs) {
        siginfo_t info{};
        // WNOWAIT: the child stays a zombie, so its group's number stays its own.
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0)
            return true;
        if (waited >= ms) return false;
        ::usleep(kTermPollMs * 1000);
    }
}

void ChildProcess::end_group() {
    if (!running()) return;
    // Asked first, so that the scanner can take its temporary file with it; killed
    // when it does not end soon, with whatever of its group is left either way.
    ::kill(-pid_, SIGTERM);
    ended_within(kTermWaitMs);
    ::kill(-pid_, SIGKILL);
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    status_ = r == pid_ ? status : -1;
}

void ChildProcess::run_to_end(const Sink& sink) {
    if (pid_ <= 0) return;
    while (out_fd_ >= 0 || err_fd_ >= 0 || progress_fd_ >= 0) {
        std::array<pollfd, 3> fds{pollfd{out_fd_, POLLIN, 0}, pollfd{err_fd_, POLLIN, 0},
                                  pollfd{progress_fd_, POLLIN, 0}};
        const int r = ::poll(fds.data(), fds.size(), kReapPollMs);
        if (r < 0 && errno != EINTR) break;
        for (OutputStream s : kStreams) read_available(s, sink);
        if (try_reap()) break;
    }
    while (!try_reap()) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, 0);
        if (r == pid_)
            status_ = status;
        else if (r < 0 && errno != EINTR)
            status_ = -1;
    }
    drain_and_close(sink);
}

void ChildProcess::drain_and_close(const Sink& sink) {
    for (OutputStream s : kStreams) read_available(s, sink);
    close_fd(out_fd_);
    close_fd(err_fd_);
    close_fd(progress_fd_);
}

ExecResult ChildProcess::result() const {
    ExecResult result;
    result.last_error_line = last_error_.text();
    if (status_ && *status_ != -1) {
        if (WIFEXITED(*status_)) {
            result.exited = true;
            result.exit_code = WEXITSTATUS(*status_);
        } else if (WIFSIGNALED(*status_)) {
            result.signal = WTERMSIG(*status_);
        }
    }
    return result;
}

}  // namespace mirelt
