// mirelt7 ... --device-fd N: the drive read from a descriptor the viewer opened, with the
// volume at its start or in its first partition; a descriptor that is no regular file or
// block device is refused, as are malformed numbers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "scanner/command_line.h"
#include "tests/scanner/fat_fixture.h"

namespace mirelt {
namespace {

// Runs the scanner's command line in-process, so a descriptor opened by a test is valid under the
// same number inside the call. Each test passes that number as text, then checks the exit status,
// the captured streams and the map file. Status 1 goes with a descriptor that yields no volume, 2
// with arguments that are themselves wrong.
class DeviceFd : public testing::Test {
  protected:
    // Both streams are emptied first, so a check after a call sees that call's output alone.
    int run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        // No drive table: the descriptor alone must do.
        return run_mirelt7(args, DriveSources{}, out, err);
    }
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
    int open_image(const test::FatImage& image) {
        const int fd = ::open(image.path().c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        return fd;
    }

    test::TempDir dir;
    // Built from dir, so it must stay declared after it.
    std::string map_file = dir.file("Mirelt_K.mxt");
    std::ostringstream out, err;
};

TEST_F(DeviceFd, ReadsTheVolumeAtTheStartOrInThePartition) {
    struct Case {
        const char* name;
        std::uint64_t offset;
    };
    for (const Case& c : {Case{"whole.img", 0}, Case{"parted.img", 1 << 20}}) {
        SCOPED_TRACE(c.name);
        test::FatImage image(dir, c.name, 8 << 20, "-F 16 -s 1 -n HANDED", c.offset);
        image.mkdir("/DIR");
        image.put("/DIR/A.TXT", 3000);
        const int fd = open_image(image);
        ASSERT_EQ(run({"k:", "0", map_file, "--device-fd", std::to_string(fd)}), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        test::MapFile map = test::read_map(map_file);
        ASSERT_NE(map.find("\\DIR\\A.TXT"), nullptr);
        // 3000 bytes in 512-byte clusters (-s 1) take 6: five hold only 2560.
        EXPECT_EQ(map.find("\\DIR\\A.TXT")->clusters.size(), 6u);
        EXPECT_EQ(out.str().rfind("K: ", 0), 0u) << "the letter given names the drive";
        // Closed numbers are reused, so nothing opened since the run may still be open here.
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the scanner's descriptor, closed when done";
    }
}

TEST_F(DeviceFd, RefusesWhatIsNoFileOrDeviceAndBadNumbers) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ::close(pipe_fds[1]);
    EXPECT_EQ(run({"k:", "0", map_file, "--device-fd", std::to_string(pipe_fds[0])}), 1);
    EXPECT_EQ(err.str(), "mirelt7: K: (descriptor " + std::to_string(pipe_fds[0]) +
                             "): cannot read a FIFO: a drive is an image file or a block device\n");

    // Relies on the test process having no descriptor 250 open.
    EXPECT_EQ(run({"k:", "0", map_file, "--device-fd", "250"}), 1);
    EXPECT_EQ(err.str(), "mirelt7: K: (descriptor 250): cannot read: Bad file descriptor\n");

    // A regular file gets past the check of the descriptor's kind and fails on its content
    // instead.
    const std::string text = dir.write("notes.txt", std::string(4096, 'x'));
    const int fd = ::open(text.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(run({"k:", "0", map_file, "--device-fd", std::to_string(fd)}), 1);
    EXPECT_NE(err.str().find("not a FAT volume"), std::string::npos) << err.str();

    // Empty, negative, trailing text, and too large for a 32-bit int.
    for (const char* bad : {"", "-1", "3x", "99999999999"}) {
        EXPECT_EQ(run({"k:", "0", map_file, "--device-fd", bad}), 2) << bad;
        EXPECT_EQ(err.str(),
                  std::string("mirelt7: --device-fd ") + bad + " is not a descriptor number\n");
    }
    EXPECT_EQ(run({"k:", "0", map_file, "--device", "3"}), 2);
    // Holds only because the fixture, with its directory, is new for each test.
    EXPECT_FALSE(std::ifstream(map_file).good()) << "no map from any of these";
}

}  // namespace
}  // namespace mirelt
