#pragma once

// The progress lines mirelt7 writes to its --progress-fd, read back: one line
//   progress phase=tree entries=1234 clusters=56789 used=100000 seconds=3.4
// at a time, from a stream that arrives in arbitrary chunks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirelt {

struct ProgressReport {
    std::string phase;  // tables, tree or done
    std::uint64_t entries = 0;
    std::uint64_t clusters = 0;
    std::optional<std::uint64_t> used;  // the drive's clusters in use, once known
    double seconds = 0;

    // The share of the used clusters listed so far, 0 to 1; none while `used` is not known.
    std::optional<double> fraction() const;
};

// A line without its line end; none when it is not a progress line.
std::optional<ProgressReport> parse_progress_line(std::string_view line);

class ProgressLines {
  public:
    // Feeds a chunk; true when it completed at least one progress line.
    bool feed(std::string_view chunk);
    // The last complete progress line.
    const std::optional<ProgressReport>& last() const { return last_; }

  private:
    std::string partial_;
    std::optional<ProgressReport> last_;
};

}  // namespace mirelt
