/*
 * Reports a scan's progress from a thread that starts with the object. The thread writes one line
 * at once, then compares a fresh snapshot with the last one at each interval until stop() sets the
 * flag and joins it. finish() writes its line only after that join, so write_line() and broken_
 * are used by one thread at a time and need no lock.
 */
#include "scanner/progress_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace mirelt {

namespace {

const char* phase_name(ScanPhase phase) {
    switch (phase) {
        case ScanPhase::tables:
            return "tables";
        case ScanPhase::tree:
            return "tree";
        case ScanPhase::done:
            return "done";
    }
    return "tables";
}

}  // namespace

std::string progress_line(const ProgressSnapshot& at, double seconds) {
    std::string line = "progress phase=";
    line += phase_name(at.phase);
    line += " entries=" + std::to_string(at.entries);
    line += " clusters=" + std::to_string(at.clusters);
    if (at.used >= 0) line += " used=" + std::to_string(at.used);
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, " seconds=%.1f\n", seconds);
    return line + elapsed;
}

// thread_ is declared last in the class, so the mutex, flag and start time exist before run() uses
// them.
ProgressWriter::ProgressWriter(const ScanProgress& progress, int fd)
    : progress_(progress), fd_(fd), thread_([this] { run(); }) {}

ProgressWriter::~ProgressWriter() {
    stop();
}

void ProgressWriter::stop() {
    {
        // Without the lock, the flag could change between the waiter's check and its sleep, and
        // the wake-up would be missed until the interval ran out.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Not joinable on a second call, as when the destructor follows finish().
    if (thread_.joinable()) thread_.join();
}

void ProgressWriter::finish(std::uint64_t entries, std::uint64_t clusters, std::uint64_t used) {
    stop();
    write_line({ScanPhase::done, entries, clusters, static_cast<std::int64_t>(used)});
}

void ProgressWriter::run() {
    ProgressSnapshot last = progress_.snapshot();
    write_line(last);
    auto last_written = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kInterval, [this] { return stopping_; })) {
        const ProgressSnapshot now = progress_.snapshot();
        const auto t = std::chrono::steady_clock::now();
        if (now == last && t - last_written < kHeartbeat) continue;
        // Released so that stop() can set the flag during a write; the next wait checks it before
        // sleeping.
        lock.unlock();
        write_line(now);
        lock.lock();
        last = now;
        // Updated even if the line was dropped; unchanged figures then go out with the next
        // heartbeat.
        last_written = t;
    }
}

void ProgressWriter::write_line(const ProgressSnapshot& at) {
    if (broken_) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string line = progress_line(at, seconds);
    // A full pipe would hold the line back, and with it the end of the scan: the line is
    // dropped instead, and the next one tells the reader as much.
    pollfd room{fd_, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&room, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // 0 means no room now, and only this line is lost; a positive result with an error flag ends
    // all further writing.
    if (ready <= 0 || (room.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        broken_ = ready > 0;
        return;
    }
    ssize_t n;
    do {
        n = ::write(fd_, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN) broken_ = true;
}

}  // namespace mirelt
