// The FAT survey cut into slices finds what one pass finds, whatever the cut, and takes
// no more slices (threads) than the processors the scan may run on.

#include <gtest/gtest.h>
#include <sched.h>

#include <array>
#include <fstream>

#include "scanner/fat_table.h"
#include "tests/scanner/fat_fixture.h"
#include "tests/support/temp_dir.h"
#include "volume/block_source.h"
#include "volume/boot_sector.h"

namespace mirelt {
namespace {

// Sets the calling thread's processors for the test's lifetime, then puts them back.
class PinnedTo {
  public:
    explicit PinnedTo(int cpu) {
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~PinnedTo() { sched_setaffinity(0, sizeof saved_, &saved_); }
    PinnedTo(const PinnedTo&) = delete;
    PinnedTo& operator=(const PinnedTo&) = delete;
    bool pinned() const { return pinned_; }

  private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

TEST(FatSurvey, SlicesAddUpToOnePassAndFollowTheUsableProcessors) {
    // About four million clusters: a FAT of 16 MiB, enough for several slices.
    test::TempDir dir;
    test::FatImage image(dir, "survey.img", std::uint64_t{2} << 30, "-F 32 -s 1");
    image.put("/A.BIN", 3 * 512);
    FileBlockSource source(image.path());
    std::array<std::uint8_t, 512> boot{};
    source.read(0, boot);
    const FatGeometry g = parse_boot_sector(boot);
    ASSERT_GT(g.data_clusters, 4000000u);

    // Entries of the second copy changed in the first, a middle and the last stretch.
    const std::array<std::uint32_t, 3> changed = {5, g.data_clusters / 2 + 7, g.data_clusters};
    {
        std::fstream f(image.path(), std::ios::in | std::ios::out | std::ios::binary);
        for (std::uint32_t c : changed) {
            f.seekp(static_cast<std::streamoff>(g.fat_offset(1) + std::uint64_t{c} * 4));
            f.write("\x07\x00\x00\x00", 4);
        }
    }

    const FatTable fat = FatTable::read(source, g);
    const FatSurvey whole = fat.survey(source, g);
    EXPECT_EQ(whole.free, g.data_clusters - 4);  // the root and A.BIN's three clusters
    EXPECT_EQ(whole.difference.count, changed.size());
    EXPECT_EQ(whole.difference.first, changed[0]);
    for (unsigned slices = 2; slices <= 5; ++slices) {
        SCOPED_TRACE(slices);
        FatSurvey added;
        for (unsigned k = 0; k < slices; ++k) added.add(fat.survey(source, g, k, slices));
        EXPECT_EQ(added.free, whole.free);
        EXPECT_EQ(added.difference.count, whole.difference.count);
        EXPECT_EQ(added.difference.first, whole.difference.first);
    }

    // On one processor the survey is one slice, beside the walk.
    EXPECT_GT(fat.survey_slices(), 0u);
    PinnedTo one(sched_getcpu());
    ASSERT_TRUE(one.pinned());
    EXPECT_EQ(fat.survey_slices(), 1u);
}

}  // namespace
}  // namespace mirelt
