// Runs a command and prints what it cost: wall time, the CPU time of all its threads in
// user and system mode, and its peak resident memory, as one line
//   WALL_US USER_US SYSTEM_US PEAK_KIB EXIT_STATUS
// on standard output. The command's own output goes to /dev/null. The bench scripts use it
// because CPU time, unlike wall time, barely depends on how busy the machine is.
//
//   bench_measure COMMAND [ARGUMENT...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

long long microseconds(const timeval& t) {
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_measure COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[1], argv + 1);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return 2;
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%lld %lld %lld %ld %d\n", static_cast<long long>(wall.count()),
                microseconds(usage.ru_utime), microseconds(usage.ru_stime), usage.ru_maxrss, code);
    return 0;
}
