// Makes the exFAT images of the scanner bench with the tests' image writer (checked by
// fsck.exfat -n):
//   make_exfat_image fragmented OUT   1 GiB, 4 KiB clusters, 5,000 fragmented files in 25 folders
//   make_exfat_image large OUT        256 GB sparse, mkfs.exfat's 128 KiB clusters, 40 files

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/scanner/exfat_image.h"

using mirelt::test::ExfatImage;

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "fragmented" && kind != "large") {
        std::fprintf(stderr, "usage: make_exfat_image fragmented|large OUT\n");
        return 2;
    }
    mirelt::test::TempDir dir;
    const bool large = kind == "large";
    ExfatImage image(dir, "bench.img", large ? 256000000000 : std::uint64_t{1} << 30,
                     large ? 131072 : 4096, "BENCH");
    if (large) {
        for (int i = 1; i <= 20; ++i) {
            image.file("one/file " + std::to_string(i) + ".dat", i * 5000, ExfatImage::Layout::run);
            image.file("one/two/file " + std::to_string(i) + ".dat", i * 5000,
                       ExfatImage::Layout::chained);
        }
    } else {
        // Every file of 6 to 14 KB takes every other free cluster, so later ones fill the
        // holes earlier ones left.
        for (int d = 10; d < 35; ++d) {
            for (int i = 0; i < 200; ++i) {
                const int n = d * 1000 + i;
                image.file("folder " + std::to_string(d) + "/" + std::to_string(n) +
                               " fragmented file.dat",
                           6000 + (n % 9) * 1024, ExfatImage::Layout::fragmented);
            }
        }
    }
    image.write();
    if (testing::Test::HasFailure()) return 1;
    std::filesystem::rename(image.path(), argv[2]);
    return 0;
}
