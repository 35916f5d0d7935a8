/*
 * Builds the Japanese messages about a scan that could not start, was cancelled or failed. The
 * functions only join strings and keep no state. Both failure messages open with the line from
 * failure_head, and the detail follows on the next line.
 */
#include "scan/scan_messages.h"

namespace mirelt {

std::string no_drive_message() {
    return "検索するドライブが選択されていません。";
}

std::string drive_not_connected_message(const std::string& drive) {
    return "ドライブ " + drive +
           " は接続されていないため検索できません (読み込んだマップのドライブです)。";
}

std::string scan_cancelled_message(const std::string& drive) {
    return "ドライブ " + drive + " の検索を中止しました。マップは読み込みません。";
}

namespace {

std::string failure_head(const std::string& drive) {
    return "ドライブ " + drive + " を検索できませんでした。\n";
}

}  // namespace

std::string scan_failure_message(const std::string& drive, const ExecResult& result) {
    std::string text = failure_head(drive);
    // Nothing ran, so only start_error can say why, and the fields about the end of a process are
    // not consulted.
    if (!result.started) return text + "mirelt7 を起動できません: " + result.start_error;
    if (result.exited)
        text += "mirelt7 が終了コード " + std::to_string(result.exit_code) + " で終了しました。";
    else if (result.signal != 0)
        text += "mirelt7 がシグナル " + std::to_string(result.signal) + " で終了しました。";
    else
        text += "mirelt7 の終了状態が分かりません。";
    // An empty last line adds no trailing line break.
    if (!result.last_error_line.empty()) text += "\n" + result.last_error_line;
    return text;
}

std::string device_refused_message(const std::string& drive, const std::string& error) {
    return failure_head(drive) + "UDisks2 がデバイスを開きませんでした: " + error;
}

}  // namespace mirelt
