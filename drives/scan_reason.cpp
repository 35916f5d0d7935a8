/*
 * Recognizes English failure texts by how they begin and puts Japanese ones in their place,
 * carrying over partition numbers, byte positions and the system's reason. known_reason returns an
 * empty string for a text it cannot place, which japanese_scan_reason takes as the sign to try
 * further along the line.
 */
#include "drives/scan_reason.h"

#include <cstddef>

#include "platform/error_text.h"

namespace mirelt {

namespace {

// The number right after `prefix` at the start of `text`, as written.
std::string_view number_after(std::string_view text, std::string_view prefix) {
    // The caller must have checked that `text` starts with `prefix`. Without a digit after it the
    // result is empty.
    text.remove_prefix(prefix.size());
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    return text.substr(0, n);
}

// The system's reason after the last ": ", in Japanese.
std::string system_reason(std::string_view text) {
    // "read error at byte 512: Input/output error" gives "Input/output error"; a text without ": "
    // is passed on whole.
    const std::size_t colon = text.rfind(": ");
    return japanese_reason(colon == std::string_view::npos ? text : text.substr(colon + 2));
}

std::string known_reason(std::string_view why) {
    const auto starts = [&](std::string_view p) { return why.substr(0, p.size()) == p; };
    // Has to stand before the shorter "not a FAT volume", which would match this text as well.
    if (starts("not a FAT volume: shorter than one sector"))
        return "FAT ボリュームではありません (1 セクタより短いファイルです)";
    if (starts("not a FAT volume"))
        return "FAT ボリュームではありません (ブートセクタの値が FAT のものではありません)";
    if (starts("not an exFAT volume"))
        return "exFAT ボリュームではありません (ブート領域が正しくありません)";
    if (starts("no partition table")) return "FAT ボリュームでもパーティション表でもありません";
    if (starts("partition ")) {
        const std::string n(number_after(why, "partition "));
        if (why.ends_with(" is empty")) return "パーティション " + n + " は空です";
        return "パーティション " + n + " に FAT ボリュームがありません";
    }
    if (starts("cannot open: ")) {
        // Cut at the first " (" so that a hint in brackets does not become part of the system's
        // reason. Without one, find gives npos and the whole text is used.
        std::string text = "開けません: " + system_reason(why.substr(0, why.find(" (")));
        if (why.find("read permission") != std::string_view::npos)
            text +=
                " (読むには読み取りの許可が要ります。デバイスならそのグループ (disk など) "
                "の一員か root であること)";
        return text;
    }
    if (starts("cannot read: ")) return "読めません: " + system_reason(why);
    if (starts("cannot read "))
        return "読めません: ドライブはイメージファイルかブロックデバイスです";
    if (starts("read error at byte "))
        return std::string(number_after(why, "read error at byte ")) +
               " バイト目で読み込みエラー: " + system_reason(why);
    if (starts("unknown drive ")) return "ドライブの一覧にないドライブです";
    if (starts("out of memory")) return "メモリが足りません";
    return {};
}

}  // namespace

std::string japanese_scan_reason(std::string_view why) {
    if (std::string known = known_reason(why); !known.empty()) return known;
    // mirelt7's line starts with the drive and its file: "D: /path/disk.img: not a FAT
    // volume: ...". The file may hold ": " itself, so try each place.
    for (std::size_t at = why.find(": "); at != std::string_view::npos;
         at = why.find(": ", at + 2)) {
        // With "D: /a: b.img: not a FAT volume" the tries begin at "/a: b.img", then "b.img", then
        // "not a FAT volume", which matches; "D: /a: b.img: " stays in front as written.
        if (std::string known = known_reason(why.substr(at + 2)); !known.empty())
            return std::string(why.substr(0, at + 2)) + known;
    }
    return std::string(why);
}

}  // namespace mirelt
