#pragma once

// Writes a scan's progress as text lines to a descriptor of the caller's, from a thread of
// its own, so that a read that takes long (a slow stick) still lets a line out:
//
//   progress phase=tree entries=1234 clusters=56789 used=100000 seconds=3.4
//
// `phase` is tables, tree or done; `used` (the drive's clusters in use) appears once it
// is known; `seconds` counts from the writer's start. A line goes out when something
// changed, at most every kInterval, and at least every kHeartbeat while nothing does.
// A reader that does not keep up loses lines, never the scan's time.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "scanner/scan_progress.h"

namespace mirelt {

// One line, with its line end.
std::string progress_line(const ProgressSnapshot& at, double seconds);

class ProgressWriter {
  public:
    static constexpr std::chrono::milliseconds kInterval{200};
    static constexpr std::chrono::milliseconds kHeartbeat{1000};

    // Starts writing what `progress` holds to fd, which stays the caller's.
    ProgressWriter(const ScanProgress& progress, int fd);
    // Stops without a last line.
    ~ProgressWriter();
    ProgressWriter(const ProgressWriter&) = delete;
    ProgressWriter& operator=(const ProgressWriter&) = delete;

    // Stops and writes the last line, phase done with the scan's own figures.
    void finish(std::uint64_t entries, std::uint64_t clusters, std::uint64_t used);

  private:
    void run();
    void stop();
    void write_line(const ProgressSnapshot& at);

    const ScanProgress& progress_;
    const int fd_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    bool broken_ = false;  // the reader has gone
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace mirelt
