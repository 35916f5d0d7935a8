#pragma once

// Child processes for the tests: a program started directly (no shell) with its output
// on pipes, and a shell command line for the tools that build test images.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mirelt::test {

struct ChildOptions {
    enum class Stderr { inherit, capture, to_stdout };
    Stderr stderr_to = Stderr::inherit;
    bool empty_environment = false;  // else this process's environment
    // When running as root, drop to the unprivileged user nobody first, so that
    // permission checks apply (the child ends with 126 if that fails).
    bool as_nobody = false;
    std::uint64_t memory_limit = 0;  // cap on the address space in bytes; 0: none
    // Cap on the processes and threads of the child's user (RLIMIT_NPROC), set after the
    // drop to nobody; 0: none. At 1 the child can start no thread.
    std::uint64_t process_limit = 0;
};

struct ChildOutcome {
    int status = -1;  // the exit status; -1 when it did not start or did not exit
    std::string out;
    std::string err;  // only with Stderr::capture
};

// A started child; the destructor kills and reaps one still running.
class Child {
  public:
    explicit Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int out_fd() const { return out_fd_; }
    bool running() const;
    // Reads the output to its end and waits for the child.
    ChildOutcome finish();
    // SIGKILL and wait; the wait status as waitpid gives it.
    int kill();

  private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
};

ChildOutcome run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

// Runs a tool that must succeed (mkfs.fat, mtools): a fatal test failure with its
// command line and standard error otherwise; its standard output is dropped.
void run_tool(const std::vector<std::string>& argv);

// /bin/sh -c command, its standard error with its output.
ChildOutcome run_shell(const std::string& command);

}  // namespace mirelt::test
