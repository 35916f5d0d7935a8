/*
 * Puts together Japanese sentences from a drive name and the outcome of a scan or of opening a
 * device. The functions keep no state and only return strings, so the caller decides when to show
 * them. Both failure texts start from the same headline and append one cause to it.
 */
#include "launch/scan_messages.h"

#include "drives/scan_reason.h"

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

// The closing newline puts the cause that the caller appends on a line of its own.
std::string failure_head(const std::string& drive) {
    return "ドライブ " + drive + " を検索できませんでした。\n";
}

}  // namespace

std::string scan_failure_message(const std::string& drive, const Result<ExecResult>& run) {
    std::string text = failure_head(drive);
    // A failed launch holds an error and no ExecResult, so this must return before run is
    // dereferenced.
    if (!run) return text + "mirelt7 を起動できません: " + run.error().message;
    const ExecResult& result = *run;
    if (result.exited)
        text += "mirelt7 が終了コード " + std::to_string(result.exit_code) + " で終了しました。";
    else if (result.signal != 0)
        text += "mirelt7 がシグナル " + std::to_string(result.signal) + " で終了しました。";
    else
        text += "mirelt7 の終了状態が分かりません。";
    if (!result.last_error_line.empty())
        text += "\n" + japanese_scan_reason(result.last_error_line);
    return text;
}

std::string device_refused_message(const std::string& drive, const std::string& error_name,
                                   const std::string& error) {
    const std::string udisks = "org.freedesktop.UDisks2.Error.";
    const std::string rule =
        "管理者は polkit の規則で、パスワードなしで読むことを許可することもできます。";
    std::string text = failure_head(drive);
    // Names are compared whole, so NotAuthorized, a prefix of the other two, cannot match them by
    // mistake.
    if (error_name == udisks + "NotAuthorizedCanObtain")
        return text +
               "デバイスを開く許可を求める認証エージェントが動いていません。"
               "デスクトップの認証エージェント (polkit のエージェント) を起動してから、もう一度"
               "「実行」を押してください。" +
               rule;
    if (error_name == udisks + "NotAuthorizedDismissed")
        return text +
               "デバイスを開く許可を求める画面が取り消されました。もう一度「実行」を押し、"
               "管理者のパスワードを入力してください。";
    if (error_name == udisks + "NotAuthorized")
        return text +
               "デバイスを開くことが許可されませんでした (パスワードが違うか、この操作が許されて"
               "いません)。デバイスを開くには管理者のパスワードが要ります。" +
               rule;
    // Without an error name, a text that begins with a slash, such as "/dev/sdb: busy", is
    // reported as a plain open fault, not as a UDisks2 refusal.
    if (error_name.empty() && !error.empty() && error.front() == '/')
        return text + "デバイスを開けません: " + error;
    return text + "UDisks2 がデバイスを開きませんでした: " + error;
}

std::string authorization_wait_text(const std::string& drive) {
    return "ドライブ " + drive + " を開く許可を待っています…";
}

}  // namespace mirelt
