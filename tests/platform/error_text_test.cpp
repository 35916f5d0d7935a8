#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/atomic_write.h"
#include "platform/user_folder.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

TEST(ErrorText, TheCommonReasonsInJapaneseTheRestByNumber) {
    EXPECT_EQ(error_text(ENOENT), "ファイルがありません");
    EXPECT_EQ(error_text(ENOSPC), "ディスクに空きがありません");
    EXPECT_EQ(error_text(EROFS), "読み込み専用のファイルシステムです");
    EXPECT_EQ(error_text(EXFULL), "システムのエラー (エラー番号 " + std::to_string(EXFULL) + ")");
    // The system's words, as strerror gives them, are recognised; other texts stay.
    EXPECT_EQ(japanese_reason(std::strerror(EACCES)), "アクセスする許可がありません");
    EXPECT_EQ(japanese_reason("not a regular file"), "通常のファイルではありません");
    EXPECT_EQ(japanese_reason("同じ名前のフォルダがあります。"), "同じ名前のフォルダがあります。");
}

// What the viewer's writers say when a folder is missing or a file cannot be made.
TEST(ErrorText, WritersGiveTheirReasonsInJapanese) {
    test::TempDir dir;
    const std::string file = dir.file("file");
    test::write_file(file, "x");
    const Result<> under_a_file = make_folder(file + "/sub");
    ASSERT_FALSE(under_a_file);
    EXPECT_EQ(under_a_file.error().message,
              "フォルダ " + file + "/sub を作れません。\n途中にフォルダでないものがあります。");
    const Result<> no_folder = replace_file(dir.file("none/x.bmp"), "x");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().message, "保存先のフォルダがありません。");
}

}  // namespace
}  // namespace mirelt
