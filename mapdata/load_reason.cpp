/*
 * Turns a failure's English text into a Japanese reason by matching how it begins or ends, then
 * puts the line number in front unless it is 0. The phrases matched here must stay the same as
 * those thrown; a text that matches none gets the general reason.
 */
#include "mapdata/load_reason.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace mirelt {

namespace {

// Opening the map fails for a few reasons a user can act on; the rest are one.
std::string open_reason(std::string_view why) {
    // The thrown text ends with strerror's words, so they are asked for again here rather than
    // spelled out. The size check comes first because the subtraction would wrap for a shorter
    // text.
    const auto ends = [&](int err) {
        const std::string_view text = std::strerror(err);
        return why.size() >= text.size() && why.substr(why.size() - text.size()) == text;
    };
    if (ends(ENOENT) || ends(ENOTDIR)) return "ファイルがありません";
    if (ends(EACCES) || ends(EPERM)) return "ファイルを読む許可がありません";
    if (ends(EISDIR)) return "フォルダです";
    return "ファイルを開けません";
}

std::string reason_text(std::string_view why) {
    const auto starts = [&](std::string_view p) { return why.substr(0, p.size()) == p; };
    if (starts("cannot open ")) return open_reason(why);
    // The path comes first in this text, so only its end is fixed.
    if (why.ends_with(" is not a regular file")) return "通常のファイルではありません";
    if (starts("read error") || starts("cannot rewind")) return "ファイルを読めません";
    if (starts("the file ends inside a record")) return "レコードの途中でファイルが終わっています";
    if (starts("field too long")) return "長すぎるフィールドがあります";
    if (starts("overflow")) return "数値が範囲を超えています";
    if (starts("division by zero"))
        return "0 で割る計算になりました (ドライブの数値、使用中のクラスタか大きさのある"
               "ファイルがありません)";
    if (starts("path number out of range")) return "パス番号が範囲の外です";
    if (starts("histogram bin out of range")) return "ファイルの大きさがそのクラスタ数に合いません";
    if (starts("no drive")) return "ドライブ名が正しくありません";
    if (starts("map of no height")) return "マップの大きさが 0 です";
    if (starts("number format")) return "表示できない数値があります";
    // Not a LoadError at first: the loader keeps any exception's what() as one.
    if (why == "std::bad_alloc") return "メモリが足りません";
    return "マップファイルとして読めません";
}

}  // namespace

std::string japanese_load_reason(const LoadError& failure) {
    const std::string reason = reason_text(failure.reason());
    return failure.line() == 0 ? reason : std::to_string(failure.line()) + " 行目: " + reason;
}

}  // namespace mirelt
