/*
 * Starts a program with fork and execve, its output on pipes, then gathers what it wrote and how
 * it ended. The constructor blocks until the exec has gone through or the child has given up, so
 * started() is settled once it returns. finish() drains the pipes before it waits, while kill()
 * ends the child first. Both reap it and set pid_ to -1, which keeps the destructor from
 * signalling or waiting for that pid again.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace mirelt::test {

namespace {

constexpr uid_t kNobody = 65534;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void exec_child(char* const* argv, char* const* envp, const ChildOptions& options,
                             int out_w, int err_w, int failed_w) {
    ::dup2(out_w, STDOUT_FILENO);
    if (options.stderr_to == ChildOptions::Stderr::to_stdout) ::dup2(out_w, STDERR_FILENO);
    if (err_w >= 0) ::dup2(err_w, STDERR_FILENO);
    // The group changes first, because after setuid the process no longer has the privilege to do
    // it.
    if (options.as_nobody && ::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        ::_exit(126);
    if (options.memory_limit != 0) {
        const rlimit limit{options.memory_limit, options.memory_limit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    }
    if (options.process_limit != 0) {
        const rlimit limit{options.process_limit, options.process_limit};
        if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(125);
    }
    ::execve(argv[0], argv, envp);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(failed_w, &error, sizeof error);
    ::_exit(127);
}

// Exit code 3 gives 3; death by a signal gives -1.
int exit_status(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
    std::vector<char*> args;
    // Built before the fork, since allocating in the child would not be async-signal-safe. The
    // pointers borrow the strings in argv.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    char* no_environment[] = {nullptr};
    char* const* envp = options.empty_environment ? no_environment : environ;

    int out[2], err[2] = {-1, -1}, failed[2];
    // Close-on-exec closes these descriptors in the new program; the copies dup2 makes on 1 and 2
    // do not inherit the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (options.stderr_to == ChildOptions::Stderr::capture && ::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    if (::pipe2(failed, O_CLOEXEC) != 0) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0) ::close(fd);
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) exec_child(args.data(), envp, options, out[1], err[1], failed[1]);
    ::close(out[1]);
    if (err[1] >= 0) ::close(err[1]);
    ::close(failed[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    // The pipe closes on exec; an errno in it says the exec failed.
    int error = 0;
    // A child that stops with 125 or 126 before the exec writes nothing here, so it counts as
    // started and finish() reports that status.
    const bool exec_failed = pid > 0 && ::read(failed[0], &error, sizeof error) == sizeof error;
    ::close(failed[0]);
    if (pid > 0 && exec_failed) ::waitpid(pid, nullptr, 0);
    pid_ = exec_failed ? -1 : pid;
}

Child::~Child() {
    if (running()) kill();
    close_fd(out_fd_);
    close_fd(err_fd_);
}

bool Child::running() const {
    if (pid_ <= 0) return false;
    siginfo_t info{};
    // WNOWAIT leaves an exited child unreaped, so finish() or kill() can still collect its status.
    // With WNOHANG, si_pid stays 0 while the child runs.
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

ChildOutcome Child::finish() {
    ChildOutcome outcome;
    std::string* sinks[] = {&outcome.out, &outcome.err};
    pollfd fds[] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    char buf[65536];
    // Both pipes are served together: reading one to its end first could leave the child stuck on
    // the other, full one. poll skips a negative descriptor, such as an uncaptured err_fd_.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0)
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            else
                fds[i].fd = -1;
        }
    }
    close_fd(out_fd_);
    close_fd(err_fd_);
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        outcome.status = exit_status(status);
        pid_ = -1;
    }
    return outcome;
}

int Child::kill() {
    int status = 0;
    if (pid_ <= 0) return status;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

ChildOutcome run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
    return Child(argv, options).finish();
}

void run_tool(const std::vector<std::string>& argv) {
    const ChildOutcome r = run_child(argv, {.stderr_to = ChildOptions::Stderr::capture});
    std::string line;
    for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
    ASSERT_EQ(r.status, 0) << line << ": " << r.err;
}

ChildOutcome run_shell(const std::string& command) {
    return run_child({"/bin/sh", "-c", command}, {.stderr_to = ChildOptions::Stderr::to_stdout});
}

}  // namespace mirelt::test
