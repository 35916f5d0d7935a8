// udev's escaped label bytes and their code page 932 text; the drive list's size texts.

#include "drives/udev_label.h"

#include <gtest/gtest.h>

#include "drives/startup_drive.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

// Two separate steps: unescaping turns \x20 into a raw byte and leaves a malformed escape alone,
// then decoding reads the bytes as code page 932, where \xb6 is one half-width character and \x83
// starts a pair.
TEST(UdevLabel, EscapesUndoneAndDecodedAsCodePage932) {
    struct Case {
        const char* escaped;
        const char* bytes;
        const char* text;
    };
    // The first label's bytes are split into pieces because a C++ hex escape takes as many hex
    // digits as follow: \x83e in one literal would be a single, too large value.
    const Case cases[] = {
        {"\\x83e\\x83X\\x83g",
         "\x83"
         "e"
         "\x83"
         "X"
         "\x83"
         "g",
         "テスト"},
        {"MY\\x20DISK", "MY DISK", "MY DISK"},
        {"\\xb6\\xd2\\xd7", "\xb6\xd2\xd7", "ｶﾒﾗ"},  // half-width katakana
        {"A\\x2", "A\\x2", "A\\x2"},                 // cut off: kept as it is
        {"\\xZZ", "\\xZZ", "\\xZZ"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(udev_unescape(c.escaped), c.bytes) << c.escaped;
        EXPECT_EQ(fat_label_text(udev_unescape(c.escaped)), c.text) << c.escaped;
    }
}

// The entry of a block device is a file named by b and its major and minor numbers. The bytes come
// from ID_FS_LABEL_ENC, since ID_FS_LABEL has underscores in place of some bytes, and are returned
// undecoded.
TEST(UdevLabel, ReadFromTheDatabaseEntryOfTheDevice) {
    test::TempDir dir;
    dir.write("b8:17",
              "S:disk/by-uuid/1234-ABCD\nE:ID_FS_LABEL=_e_X_g\n"
              "E:ID_FS_LABEL_ENC=\\x83e\\x83X\\x83g\nE:ID_FS_TYPE=vfat\n");
    dir.write("b8:18", "E:ID_FS_TYPE=vfat\n");
    EXPECT_EQ(udev_label_bytes(dir.path(), 8, 17),
              "\x83"
              "e"
              "\x83"
              "X"
              "\x83"
              "g");
    EXPECT_EQ(udev_label_bytes(dir.path(), 8, 18), std::nullopt) << "no label";
    EXPECT_EQ(udev_label_bytes(dir.path(), 8, 19), std::nullopt) << "no entry";
    EXPECT_EQ(udev_label_bytes(dir.path() + "/none", 8, 17), std::nullopt);
}

TEST(DriveListText, ListedDevicesShowTheirSizeAndNode) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // Units are steps of 1024, and fractions are rounded to one decimal, not cut: 8004304896 /
    // 1073741824 is 7.4546 and shows as 7.5 GB. Whole values get no .0.
    const Case sizes[] = {{0, "0 B"},
                          {1023, "1023 B"},
                          {1024, "1 KB"},
                          {1474560, "1.4 MB"},
                          {8388608, "8 MB"},
                          {10380902, "9.9 MB"},
                          {10485760, "10 MB"},
                          {67108864, "64 MB"},
                          {8004304896, "7.5 GB"},
                          {2000398934016, "1.8 TB"}};
    for (const Case& c : sizes) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;

    Drive camera;
    camera.letter = 'C';
    camera.label = "CAMERA";
    camera.size = 67108864;
    camera.node = "loop0";
    camera.origin = DriveOrigin::listed;
    EXPECT_EQ(drive_list_text(camera), "c: [CAMERA] 64 MB loop0");
    // Without a label the brackets go as well.
    camera.label.clear();
    EXPECT_EQ(drive_list_text(camera), "c: 64 MB loop0");
    camera.origin = DriveOrigin::mounted;  // only listed devices show them
    camera.label = "/media/CAMERA";
    EXPECT_EQ(drive_list_text(camera), "c: [/media/CAMERA]");
}

}  // namespace
}  // namespace mirelt
