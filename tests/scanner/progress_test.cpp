// mirelt7's progress lines: their format, and that they keep coming while one read of a
// slow device holds the scan up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "scanner/exfat_scan.h"
#include "scanner/map_writer.h"
#include "scanner/progress_writer.h"
#include "tests/scanner/fat_fixture.h"
#include "tests/scanner/string_sink.h"
#include "tests/scanner/unmapped_source.h"
#include "volume/block_source.h"

namespace mirelt {
namespace {

// A used count of -1 means not known yet, and the line then has no used= field at all. Seconds are
// rounded to one decimal: 0.04 becomes 0.0 and 3.46 becomes 3.5.
TEST(ProgressLine, NamesThePhaseAndTheFiguresKnownSoFar) {
    struct Case {
        ProgressSnapshot at;
        double seconds;
        const char* line;
    };
    const Case cases[] = {
        {{ScanPhase::tables, 0, 0, -1},
         0.04,
         "progress phase=tables entries=0 clusters=0 seconds=0.0\n"},
        {{ScanPhase::tree, 1234, 56789, 100000},
         3.46,
         "progress phase=tree entries=1234 clusters=56789 used=100000 seconds=3.5\n"},
        {{ScanPhase::done, 50001, 268435445, 268435445},
         612.0,
         "progress phase=done entries=50001 clusters=268435445 used=268435445 seconds=612.0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(progress_line(c.at, c.seconds), c.line);
}

// Blocks its reads from the second on until let go: a device that takes long to answer.
class StallingSource : public BlockSource {
  public:
    // Only a reference is kept, so the inner source must outlive this one.
    explicit StallingSource(BlockSource& inner) : inner_(inner) {}
    std::uint64_t size() const override { return inner_.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // Equality matters: the promise can be set, and the future of go_ taken, only once, so
        // reads from the third on must pass straight through.
        if (++reads_ == 2) {
            stalled_.set_value();
            go_.get_future().wait();
        }
        return inner_.read(offset, out);
    }
    // To be called once for each source, since a promise hands out its future a single time.
    std::future<void> stalled() { return stalled_.get_future(); }
    // The value stays in the promise, so a read that begins to wait after this call returns at
    // once.
    void let_go() { go_.set_value(); }

  private:
    BlockSource& inner_;
    int reads_ = 0;
    std::promise<void> stalled_;
    std::promise<void> go_;
};

// The lines that arrive on fd within timeout_ms, appended to `text`; false on a timeout.
bool read_line(int fd, std::string& text, int timeout_ms) {
    // The loop ends when the count of newlines grows, not after one read: a read may bring part of
    // a line, or several lines. A part stays in `text`, and the timeout starts afresh with each
    // wait.
    const std::size_t lines = std::count(text.begin(), text.end(), '\n');
    while (std::size_t(std::count(text.begin(), text.end(), '\n')) == lines) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        std::array<char, 4096> buffer;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // Zero means that the write end is closed and the pipe is empty, so a caller draining it
        // stops without waiting for the timeout.
        if (n <= 0) return false;
        text.append(buffer.data(), std::size_t(n));
    }
    return true;
}

// The scan runs on its own thread and is stopped inside its second read, while this thread reads
// the pipe. Lines arriving then can only come from the writer working independently of the scan.
TEST(ProgressWriter, WritesWhileAReadHoldsTheScanUp) {
    test::TempDir dir;
    test::FatImage image(dir, "stick.img", 16 << 20, "-F 16");
    test::fill_typical_tree(image, 1);
    const std::vector<std::uint8_t> bytes = image.read_bytes();
    MemoryBlockSource memory(bytes);
    test::UnmappedBlockSource unmapped(memory);
    StallingSource slow(unmapped);
    std::future<void> stalled = slow.stalled();

    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe(pipe.data()), 0);
    ScanProgress progress;
    ScanOptions options;
    options.progress = &progress;
    test::StringSink sink;
    MapWriter map(sink);
    std::ostringstream out, warn;
    std::string lines;
    {
        // The inner scope destroys the writer before the write end of the pipe is closed below, so
        // it cannot write to a closed descriptor.
        ProgressWriter writer(progress, pipe[1]);
        std::thread scan([&] { scan_any_volume(slow, "S:", options, map, out, warn); });
        ASSERT_EQ(stalled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        // The first line may have gone before the read began; one more must come while
        // it lasts, though nothing has changed.
        ASSERT_TRUE(read_line(pipe[0], lines, 10000)) << lines;
        ASSERT_TRUE(read_line(pipe[0], lines, 10000)) << lines;
        slow.let_go();
        scan.join();
        // Called after the scan has ended, with invented figures, so that the last line can be
        // told to carry these and not the scan's own counts.
        writer.finish(7, 8, 9);
    }
    ::close(pipe[1]);
    std::string rest;
    // With the write end closed, this collects what is still queued and then meets the end of the
    // pipe.
    while (read_line(pipe[0], rest, 1000)) {
    }
    ::close(pipe[0]);
    lines += rest;
    EXPECT_EQ(lines.rfind("progress phase=tables entries=0 clusters=0", 0), 0u) << lines;
    // Searching from size - 2 skips the final newline: in "a\nb\n" it finds the one at index 1,
    // and the last line starts at 2. With a single line nothing is found, and npos + 1 wraps to 0,
    // the start.
    const std::string last = lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
    EXPECT_EQ(last.rfind("progress phase=done entries=7 clusters=8 used=9 seconds=", 0), 0u)
        << lines;
}

}  // namespace
}  // namespace mirelt
