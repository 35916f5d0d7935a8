/*
 * Both lookups walk one table of errno values and Japanese texts from the top, error_text by
 * number and japanese_reason by the words strerror gives for each number.
 */
#include "platform/error_text.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace mirelt {

namespace {

struct ErrorText {
    int err;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {ENOENT, "ファイルがありません"},
    {ENOTDIR, "途中にフォルダでないものがあります"},
    {EACCES, "アクセスする許可がありません"},
    {EPERM, "この操作は許可されていません"},
    {EISDIR, "フォルダです"},
    {EEXIST, "同じ名前のものがすでにあります"},
    {ENOSPC, "ディスクに空きがありません"},
    {EDQUOT, "ディスクの使用量の上限を超えました"},
    {EROFS, "読み込み専用のファイルシステムです"},
    {EIO, "入出力エラーが起きました"},
    {ENAMETOOLONG, "名前が長すぎます"},
    {ELOOP, "シンボリックリンクが多すぎるか、循環しています"},
    {EFBIG, "ファイルが大きすぎます"},
    {ENOMEM, "メモリが足りません"},
    {EMFILE, "開いているファイルが多すぎます"},
    {ENFILE, "システム全体で開いているファイルが多すぎます"},
    {EBUSY, "使用中です"},
    {ENXIO, "デバイスがありません"},
    {ENODEV, "デバイスがありません"},
    {EINVAL, "引数が正しくありません"},
    {ETXTBSY, "実行中のプログラムのファイルです"},
    {ENOEXEC, "実行できる形式ではありません"},
    {EAGAIN, "一時的に使えません"},
    {EINTR, "中断されました"},
};

}  // namespace

std::string error_text(int err) {
    for (const ErrorText& e : kErrorTexts)
        if (e.err == err) return e.text;
    return "システムのエラー (エラー番号 " + std::to_string(err) + ")";
}

std::string japanese_reason(std::string_view why) {
    // The English side is not stored: strerror is asked at each call, so the match follows the
    // process's current locale. In the C locale "No such file or directory" matches ENOENT, the
    // first entry.
    for (const ErrorText& e : kErrorTexts)
        if (why == std::strerror(e.err)) return e.text;
    // open_regular_file makes this text itself, with code 0, so both spellings must stay the same.
    if (why == "not a regular file") return "通常のファイルではありません";
    return std::string(why);
}

}  // namespace mirelt
