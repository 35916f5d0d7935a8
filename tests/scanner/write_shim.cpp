// Preloaded into mirelt7 by the tests. With SHIM_NO_TMPFILE set, open() refuses
// O_TMPFILE as NFS, CIFS and vfat do; with SHIM_STOP=link or SHIM_STOP=rename the process
// stops (SIGSTOP) just after its temporary file is linked or just before it is first
// renamed (by rename or renameat2, which swaps it into place), so that a test can kill it
// exactly there.

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool stop_at(const char* step) {
    const char* wanted = std::getenv("SHIM_STOP");
    return wanted && std::strcmp(wanted, step) == 0;
}

// Before the first rename of either kind: a swap that cannot be made falls back to rename.
void stop_before_rename() {
    static bool stopped = false;
    if (!stopped && stop_at("rename")) {
        stopped = true;
        std::raise(SIGSTOP);
    }
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int open_like(const char* name, const char* path, int flags, mode_t mode) {
    if (std::getenv("SHIM_NO_TMPFILE") && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using Open = int (*)(const char*, int, ...);
    return next<Open>(name)(path, flags, mode);
}

mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_like("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_like("open64", path, flags, mode);
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    using Linkat = int (*)(int, const char*, int, const char*, int);
    const int result = next<Linkat>("linkat")(olddirfd, oldpath, newdirfd, newpath, flags);
    if (result == 0 && stop_at("link")) std::raise(SIGSTOP);
    return result;
}

int rename(const char* oldpath, const char* newpath) {
    using Rename = int (*)(const char*, const char*);
    stop_before_rename();
    return next<Rename>("rename")(oldpath, newpath);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned flags) {
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned);
    stop_before_rename();
    return next<Renameat2>("renameat2")(olddirfd, oldpath, newdirfd, newpath, flags);
}
}
