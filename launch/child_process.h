#pragma once

// One child program started directly (no shell) with an empty environment, in a
// process group of its own, standard input from /dev/null and its standard output and
// error on two non-blocking pipes. Plain POSIX, so the launch can be driven by an event
// loop or run to its end.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/exec_result.h"
#include "launch/last_line.h"
#include "platform/result.h"

namespace mirelt {

// Standard output and error, and the pipe a scanner writes its progress lines to.
enum class OutputStream { out, err, progress };

// Where a child finds the descriptor handed to it: the first after the standard three.
inline constexpr int kInheritedFd = 3;

// Where a child finds its progress pipe: the next after the inherited descriptor, if any.
constexpr int progress_fd_number(bool inherited) {
    return inherited ? kInheritedFd + 1 : kInheritedFd;
}

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is killed with its group and reaped.
    ~ChildProcess();

    // argv[0] is the program's path, searched nowhere. A failure carries the errno of the
    // failed start (exec failures included). An inherited_fd of 0 or more is the one
    // descriptor of the viewer's the child gets, as kInheritedFd; the caller keeps it.
    // With `progress`, the child also gets the write end of a pipe as
    // progress_fd_number(), read as OutputStream::progress.
    Result<> start(const std::vector<std::string>& argv, int inherited_fd = -1,
                   bool progress = false);

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !status_; }
    // -1 once the stream has reached its end.
    int fd(OutputStream stream) const;

    // Reads what the stream holds now without blocking, passing it on; at the end of
    // the stream closes it. Standard error also feeds last_error_line().
    using Sink = std::function<void(OutputStream, std::string_view)>;
    void read_available(OutputStream stream, const Sink& sink);

    // Reaps the child if it has ended; true once it has.
    bool try_reap();
    // Ends the child's whole process group, SIGTERM first and SIGKILL after a short
    // wait, and waits for the child's end.
    void end_group();
    // Passes on what the streams still hold and closes them: once the child has
    // ended, a descendant that inherited the pipes must not keep the launch open.
    void drain_and_close(const Sink& sink);
    // Blocks until the streams have ended and the child has been reaped. A
    // descendant that keeps the pipes open does not hold it up once the child is gone.
    void run_to_end(const Sink& sink);

    std::string last_error_line() const { return last_error_.text(); }
    // Meaningful once started and reaped.
    ExecResult result() const;

  private:
    // The start itself: 0 or the errno of what failed.
    int spawn(const std::vector<std::string>& argv, int inherited_fd, bool progress);
    // True once the child has ended (not reaped), polling for up to ms.
    bool ended_within(int ms) const;

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int progress_fd_ = -1;
    std::optional<int> status_;  // waitpid status once reaped
    LastLine last_error_;
};

}  // namespace mirelt
