/*
 * Picks the drive selected at startup and converts between drives and their text in the drive
 * list. drive_list_text and drive_from_list_text have to agree that the text begins with the
 * letter and a colon, since the way back reads just those two characters. The path checks compare
 * text only and do not look at the file system.
 */
#include "drives/startup_drive.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace mirelt {

std::string app_dir_from(std::string dir) {
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    return dir;
}

namespace {

// The match must end at a path boundary: "/mnt/a" holds "/mnt/a" and "/mnt/a/x" but not "/mnt/ab".
// The root ends in a slash itself, so it holds any absolute path. A drive without a mount point
// holds nothing.
bool holds(const std::string& mount_point, const std::string& dir) {
    if (mount_point.empty() || dir.compare(0, mount_point.size(), mount_point) != 0) return false;
    return dir.size() == mount_point.size() || mount_point.back() == '/' ||
           dir[mount_point.size()] == '/';
}

}  // namespace

std::optional<std::size_t> startup_drive_index(const std::vector<Drive>& drives,
                                               const std::string& app_dir) {
    if (drives.empty()) return std::nullopt;
    // A directory that starts with a drive (D:\MIRELT) names its drive itself.
    if (app_dir.size() >= 2 && app_dir[1] == ':') {
        if (const Drive* own = find_drive(drives, app_dir.substr(0, 2))) {
            // The subtraction gives the index because find_drive's result points into `drives`
            // itself.
            return static_cast<std::size_t>(own - drives.data());
        }
    }
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const std::string mount = app_dir_from(drives[i].mount_point);
        if (!holds(mount, app_dir)) continue;
        // The longest mount point wins: for "/home/me/app", "/home" beats "/". Between equal ones
        // the earlier drive stays, as the comparison is strict.
        if (!best || mount.size() > app_dir_from(drives[*best].mount_point).size()) best = i;
    }
    return best ? best : std::optional<std::size_t>(0);
}

std::string size_text(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // 1474560 bytes become 1440 KB, then 1.40625 MB, shown as "1.4 MB". The second condition stops
    // at the last unit, so larger sizes just get a larger number.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // One decimal below 10, none for a whole number: "1.4 MB", "8 MB", "64 MB".
    std::snprintf(text, sizeof text, unit > 0 && value < 9.95 ? "%.1f" : "%.0f", value);
    // From 9.95 on, one decimal would round to "10.0", so the whole-number format takes over
    // there. Below that a value such as 8.0 still gets its ".0", which is cut off next.
    std::string number = text;
    if (number.ends_with(".0")) number.resize(number.size() - 2);
    return number + " " + kUnits[unit];
}

std::string drive_description(const Drive& drive) {
    std::string text;
    const auto add = [&](const std::string& part) {
        // Skipped before the space is added, so a missing node leaves no trailing blank.
        if (part.empty()) return;
        if (!text.empty()) text += ' ';
        text += part;
    };
    if (!drive.label.empty()) add("[" + drive.label + "]");
    if (drive.origin == DriveOrigin::listed) {
        if (drive.size > 0) add(size_text(drive.size));
        add(drive.node);
    }
    return text;
}

std::string drive_list_text(const Drive& drive) {
    std::string text(1, static_cast<char>(std::tolower(static_cast<unsigned char>(drive.letter))));
    text += ":";
    const std::string description = drive_description(drive);
    if (!description.empty()) text += " " + description;
    return text;
}

Drive map_only_drive(char letter) {
    Drive drive;
    drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    drive.label = "マップのみ";
    drive.origin = DriveOrigin::map_only;
    return drive;
}

const Drive& insert_by_letter(std::vector<Drive>& drives, Drive drive) {
    // Finds the first drive with a greater letter, so the table must already be in letter order; a
    // drive with the same letter stays ahead of the new one. The returned reference lasts only
    // until the vector next changes.
    const auto at = std::find_if(drives.begin(), drives.end(),
                                 [&](const Drive& d) { return d.letter > drive.letter; });
    return *drives.insert(at, std::move(drive));
}

std::string drive_from_list_text(const std::string& text) {
    // "c: [CAMERA] 64 MB loop0" gives "C:"; an empty text gives an empty string.
    std::string drive = text.substr(0, 2);
    for (char& c : drive) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return drive;
}

}  // namespace mirelt
