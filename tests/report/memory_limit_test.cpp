// mirelt-report under a cap on its address space (RLIMIT_AS), from the least it needs to
// start up to what the whole load needs: wherever memory runs out, the report ends with
// status 0 or 1 and at most one line on standard error, never by a signal (an uncaught
// std::bad_alloc ends in SIGABRT).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/support/child.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

// No system bus for the child (a path where none is), and a time limit: below some cap
// Qt's bus thread cannot start, and its start waits for ever.
test::ChildOutcome report(const std::string& map, std::uint64_t limit) {
    return test::run_child({"/usr/bin/timeout", "-s", "KILL", "8", "/usr/bin/env", "-i",
                            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus",
                            MIRELT_REPORT_PATH, map, "--owner", "5000"},
                           {.stderr_to = test::ChildOptions::Stderr::capture,
                            .empty_environment = true,
                            .memory_limit = limit});
}

// A map whose owner index needs tens of MiB: two million clusters, none next to another.
std::string large_map() {
    std::string map = "0/D:\\\r\n512,4096,1000,4000000\r\n";
    std::int32_t cluster = 2;
    for (int entry = 0; entry < 4000; ++entry) {
        map += "\"1:\\f" + std::to_string(entry) + ".bin\",2048000\r\n";
        for (int i = 0; i < 500; ++i, cluster += 2) map += std::to_string(cluster) + "\r\n";
    }
    return map;
}

TEST(MemoryLimit, RunningOutAnywhereEndsWithOneMessageNotASignal) {
    if (test::under_sanitizers()) GTEST_SKIP() << "the sanitizers reserve more than any useful cap";
    test::TempDir dir;
    const std::string small =
        dir.write("small.mxt", "0/D:\\\r\n512,2048,60,100\r\n\"1:\\a.txt\",3000\r\n3\r\n4\r\n");
    const std::string large = dir.write("large.mxt", large_map());
    constexpr std::uint64_t MiB = 1 << 20;
    // The least cap under which the report starts and loads a small map; below it the
    // failures are the libraries' own as they load.
    std::uint64_t low = 16 * MiB, high = 1024 * MiB;
    ASSERT_EQ(report(small, high).status, 0);
    while (high - low > 2 * MiB) {
        const std::uint64_t mid = (low + high) / 2;
        (report(small, mid).status == 0 ? high : low) = mid;
    }
    // From a little above it, where the start is sure (just at it, a shortage strikes
    // inside the libraries' own code, which does not survive it), up to what the large map
    // needs.
    int failed = 0, loaded = 0;
    for (std::uint64_t cap = high + 12 * MiB; cap < high + 200 * MiB; cap += 4 * MiB) {
        SCOPED_TRACE(std::to_string(cap / MiB) + " MiB");
        const test::ChildOutcome out = report(large, cap);
        ASSERT_TRUE(out.status == 0 || out.status == 1)
            << "status " << out.status << ": " << out.err;
        EXPECT_LE(std::count(out.err.begin(), out.err.end(), '\n'), 1) << out.err;
        (out.status == 0 ? loaded : failed)++;
        if (out.status == 0) break;
    }
    EXPECT_GT(failed, 0) << "the caps were never tight enough for the large map";
    EXPECT_EQ(loaded, 1) << "the large map never loaded under the highest cap";
}

}  // namespace
}  // namespace mirelt
