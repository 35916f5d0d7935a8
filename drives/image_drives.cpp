/*
 * Turns a file's path into a line in the file of added drives. The path is made absolute, looked
 * up in the table and checked for a volume before a letter is chosen, and the line is appended
 * last, so a refusal at an earlier step leaves nothing written. The table passed in is not
 * changed; the caller has to read it again to see the new drive.
 */
#include "drives/image_drives.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "drives/scan_reason.h"
#include "platform/added_drives.h"
#include "platform/error_text.h"
#include "volume/scan_error.h"
#include "volume/volume_location.h"

namespace mirelt {

namespace {

namespace fs = std::filesystem;

Error refusal(const std::string& path, const Error& reason) {
    return {reason.code, "ファイル " + path + " をドライブに加えられません。\n" + reason.message};
}

Error refusal(const std::string& path, const std::string& reason) {
    return refusal(path, Error{0, reason});
}

}  // namespace

const Drive* drive_of_file(const std::vector<Drive>& drives, const std::string& file) {
    for (const Drive& drive : drives) {
        std::error_code error;
        // Equal names match even when the file is gone. Otherwise the files themselves are
        // compared, so a link to a listed image counts as that image; a comparison that fails
        // gives false and the search goes on.
        if (drive.file == file || fs::equivalent(drive.file, file, error)) return &drive;
    }
    return nullptr;
}

bool is_map_file_name(const std::string& path) {
    // Keeps the subtraction below from wrapping around for names shorter than the extension.
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".mxt";
}

Result<ImageAddition> add_image_drive(const std::string& path, const std::vector<Drive>& drives,
                                      const std::string& conf) {
    ImageAddition added;
    std::error_code error;
    // Normalized as text only: in /home, "a/../b.img" becomes "/home/b.img", and symbolic links
    // are not resolved.
    added.file = fs::absolute(path, error).lexically_normal().string();
    if (error) return refusal(path, Error{error.value(), error_text(error.value()) + "。"});
    if (const Drive* drive = drive_of_file(drives, added.file)) {
        added.letter = drive->letter;
        added.known = true;
        return added;
    }
    FoundVolume volume;
    try {
        volume = find_volume_in_file(added.file);
    } catch (const ScanError& e) {
        // The scanner's own checks fail by throwing; the viewer's caller gets a result.
        return refusal(path, japanese_scan_reason(e.what()) + "。");
    }
    const char letter = next_free_letter(drives);
    if (letter == 0) return refusal(path, "空いているドライブ文字がありません。");
    const std::string line = added_drive_line(letter, added.file, volume.partition);
    if (line.empty()) return refusal(path, "名前に \" や改行を含むファイルは加えられません。");
    if (conf.empty()) return refusal(path, "ドライブを記録する設定フォルダが分かりません。");
    if (const Result<> appended = append_added_drive(conf, line); !appended)
        return refusal(path, appended.error());
    added.letter = letter;
    return added;
}

}  // namespace mirelt
