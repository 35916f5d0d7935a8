/*
 * Checks that japanese_scan_reason turns the scanner's English failure lines into Japanese,
 * carrying over variable parts such as partition numbers, byte positions and the drive and file
 * prefix, and returns unknown text unchanged.
 */
#include "drives/scan_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace mirelt {
namespace {

TEST(ScanReason, TheScannersFailuresInJapanese) {
    // The system's wording is fetched at run time because it belongs to the C library; the
    // Japanese expected for it is fixed.
    const std::string enoent = std::strerror(ENOENT);
    const struct {
        std::string english;
        std::string japanese;
    } cases[] = {
        {"not a FAT volume: shorter than one sector",
         "FAT ボリュームではありません (1 セクタより短いファイルです)"},
        {"not a FAT volume: no FAT",
         "FAT ボリュームではありません (ブートセクタの値が FAT のものではありません)"},
        {"not an exFAT volume: its checksum does not match",
         "exFAT ボリュームではありません (ブート領域が正しくありません)"},
        {"partition 2 is empty", "パーティション 2 は空です"},
        {"cannot open: " + enoent, "開けません: ファイルがありません"},
        {"cannot read fifo: a drive is an image file or a block device",
         "読めません: ドライブはイメージファイルかブロックデバイスです"},
        {"read error at byte 4096: " + std::string(std::strerror(EIO)),
         "4096 バイト目で読み込みエラー: 入出力エラーが起きました"},
        // mirelt7's line: the drive and its file (which may hold ": ") stay.
        {"mirelt7: D: /a: b/d.img: not a FAT volume: no FAT",
         "mirelt7: D: /a: b/d.img: FAT ボリュームではありません (ブートセクタの値が FAT のもの"
         "ではありません)"},
        // Unknown texts are shown as they are.
        {"mirelt7: something new", "mirelt7: something new"},
    };
    for (const auto& c : cases) EXPECT_EQ(japanese_scan_reason(c.english), c.japanese) << c.english;
}

}  // namespace
}  // namespace mirelt
