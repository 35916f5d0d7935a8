// The scanner's progress lines read back, whole or in pieces.

#include "launch/progress_report.h"

#include <gtest/gtest.h>

namespace mirelt {
namespace {

// Checks how progress lines are read at two levels. A table gives parse_progress_line one line at
// a time and compares the phase, the counts, the seconds and the derived fraction, or expects no
// report. The second test feeds ProgressLines a text cut into small chunks: a report must appear
// in last() only once its newline has arrived, and lines of another kind must leave the last
// report as it was.
TEST(ProgressReport, ReadsTheScannersLinesAndNothingElse) {
    struct Case {
        const char* line;
        bool read;
        const char* phase = "";
        std::uint64_t entries = 0, clusters = 0;
        // Empty when the line has no used field, which is different from used=0: the first leaves
        // fraction empty too, the second gives 0.0.
        std::optional<std::uint64_t> used{};
        double seconds = 0;
        // Clusters divided by used, so 250 of 1000 gives 0.25. The quotient is held at 1.0, as
        // with 12 of 9, and a used count of 0 gives 0.0 instead of a division by zero.
        std::optional<double> fraction{};
    };
    const Case cases[] = {
        {"progress phase=tables entries=0 clusters=0 seconds=0.0", true, "tables", 0, 0, {}, 0, {}},
        {"progress phase=tree entries=1234 clusters=250 used=1000 seconds=3.4", true, "tree", 1234,
         250, 1000, 3.4, 0.25},
        {"progress phase=done entries=5 clusters=9 used=9 seconds=61.0", true, "done", 5, 9, 9, 61,
         1.0},
        // More clusters than the drive counts as used (a cross-link's count) stay at the end.
        {"progress phase=tree entries=5 clusters=12 used=9 seconds=1.0", true, "tree", 5, 12, 9, 1,
         1.0},
        {"progress phase=tree entries=5 clusters=1 used=0 seconds=1.0", true, "tree", 5, 1, 0, 1,
         0.0},
        // A field a later scanner adds is passed over.
        {"progress phase=tree entries=1 clusters=2 bytes=77 seconds=0.5",
         true,
         "tree",
         1,
         2,
         {},
         0.5,
         {}},
        {"progress phase=tree entries=x clusters=2 seconds=0.5", false},
        {"progress phase=tree clusters=2 seconds=0.5", false},
        {"progress phase=tree entries=-1 clusters=2 seconds=0.5", false},
        {"progress phase=tree entries=1 clusters=2 seconds=abc", false},
        {"\\DOCS\\README.TXT", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<ProgressReport> r = parse_progress_line(c.line);
        ASSERT_EQ(r.has_value(), c.read);
        // A rejected line has no report, so the comparisons below must not dereference r.
        if (!r) continue;
        EXPECT_EQ(r->phase, c.phase);
        EXPECT_EQ(r->entries, c.entries);
        EXPECT_EQ(r->clusters, c.clusters);
        EXPECT_EQ(r->used, c.used);
        EXPECT_DOUBLE_EQ(r->seconds, c.seconds);
        EXPECT_EQ(r->fraction(), c.fraction);
    }
}

TEST(ProgressReport, LinesSplitAcrossChunksAreReadWhole) {
    ProgressLines lines;
    const std::string text =
        "progress phase=tree entries=1 clusters=2 seconds=0.1\n"
        "garbage line\n"
        "progress phase=tree entries=40 clusters=80 used=100 seconds=0.3\n"
        "progress phase=tree entries=41";
    bool got = false;
    // Steps of seven bytes cut field names, numbers and line ends at varying places; substr
    // shortens the last piece. The call stands before "|| got" because the other order would stop
    // feeding after the first success.
    for (std::size_t i = 0; i < text.size(); i += 7)
        got = lines.feed(std::string_view(text).substr(i, 7)) || got;
    EXPECT_TRUE(got);
    ASSERT_TRUE(lines.last());
    EXPECT_EQ(lines.last()->entries, 40u) << "the unfinished line is not read yet";
    // Still no newline, so nothing is reported. The next call completes "entries=41 clusters=82
    // seconds=0.5", put together from three separate feeds.
    EXPECT_FALSE(lines.feed(" clusters=82"));
    EXPECT_TRUE(lines.feed(" seconds=0.5\n"));
    EXPECT_EQ(lines.last()->clusters, 82u);
    // A runaway line stays bounded and is not taken for a progress line.
    EXPECT_FALSE(lines.feed(std::string(100000, 'x') + "\n"));
    EXPECT_EQ(lines.last()->clusters, 82u);
}

}  // namespace
}  // namespace mirelt
