/*
 * Passes a child's standard output through a pipe into an Outcome, reading to end of file before
 * it reaps the child, so that output larger than the pipe's buffer cannot stall it.
 */
#pragma once

// Runs a program directly (no shell) with this process's environment and collects its
// standard output; standard error goes where this process's goes.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace mirelt {

struct Outcome {
    int status = -1;
    std::string out;
};

inline Outcome run(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This copy of the write end has to go before the loop, or read() would never see end of file.
    close(pipe_fds[1]);
    Outcome outcome;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;)
        outcome.out.append(buf, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    if (rc != 0) return outcome;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, the same as a pipe or spawn that failed.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

}  // namespace mirelt
