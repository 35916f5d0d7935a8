#include "scanner/names.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mirelt {
namespace {

struct ShortCase {
    const char* raw;  // 11 bytes
    std::uint8_t flags;
    const char* name;
};

TEST(ShortName, DecodesTrimsAndLowers) {
    Cp932Decoder cp932;
    const ShortCase cases[] = {
        {"README  TXT", 0x00, "README.TXT"},
        {"README  TXT", 0x08, "readme.TXT"},
        {"README  TXT", 0x10, "README.txt"},
        {"README  TXT", 0x18, "readme.txt"},
        {"NOEXT      ", 0x08, "noext"},
        {"A B     C  ", 0x00, "A B.C"},
        {"\x93\xFA\x96\x7B    TXT", 0x00, "日本.TXT"},
        // 0x8341 is ア: its trail byte is an ASCII capital that must not be lowered.
        {"\x83\x41\x83\x5A    TXT", 0x18, "アセ.txt"},
        {"\xB1\xB2\xB3     TXT", 0x00, "ｱｲｳ.TXT"},
        {"\x05\x40      TXT", 0x00, "蕁.TXT"},
        // Invalid and cut-off double-byte sequences (mtools writes the latter).
        {"\x80"
         "ABC    TXT",
         0x00,
         "\xEF\xBF\xBD"
         "ABC.TXT"},
        {"\x93\xFA\x96     TXT", 0x00, "日\xEF\xBF\xBD.TXT"},
    };
    for (const ShortCase& c : cases) {
        std::uint8_t raw[11];
        std::memcpy(raw, c.raw, 11);
        EXPECT_EQ(short_name(std::span<const std::uint8_t, 11>(raw, 11), c.flags, cp932), c.name)
            << c.name;
    }
}

TEST(LongName, Utf16ToUtf8) {
    const std::uint16_t plain[] = {'a', 0x65E5, 0xFF8A, 0, 'x'};
    EXPECT_EQ(utf16_to_utf8(plain), "a日ﾊ");
    // 0xFFFF pads the last slot when the name has no room for its 0.
    const std::uint16_t pair[] = {0xD83D, 0xDE00, 0xFFFF, 'x'};
    EXPECT_EQ(utf16_to_utf8(pair), "😀");
    const std::uint16_t lone[] = {0xD83D, 'a', 0xDE00};
    EXPECT_EQ(utf16_to_utf8(lone),
              "\xEF\xBF\xBD"
              "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace mirelt
