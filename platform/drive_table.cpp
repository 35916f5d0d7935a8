#include "platform/drive_table.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <map>

#include "platform/mount_table.h"
#include "platform/mtools_config.h"

namespace mirelt {
namespace {

bool exists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string base_name(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Two names of one file count as the same drive, so a mounted image or device that a
// configuration already names gets no second letter.
bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    if (S_ISBLK(sa.st_mode) && S_ISBLK(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

DriveSources default_drive_sources(const std::string& app_dir) {
    DriveSources sources;
    sources.config_files.push_back("/etc/mtools.conf");
    // The scanner runs with an empty environment, so $HOME cannot be trusted.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        sources.config_files.push_back(std::string(pw->pw_dir) + "/.mtoolsrc");
    }
    sources.config_files.push_back(app_dir + "/mtools.conf");
    sources.mounts_file = "/proc/self/mounts";
    return sources;
}

std::vector<Drive> build_drive_table(const DriveSources& sources,
                                     std::vector<DriveLineFault>* faults) {
    // As in mtools, the lines of one file for one letter are alternatives, tried in
    // order, and a later file's lines for a letter replace all of an earlier file's.
    std::map<char, std::vector<Drive>> alternatives;
    for (const std::string& config : sources.config_files) {
        std::map<char, std::vector<Drive>> in_file;
        for (ConfiguredDrive& c : read_mtools_config(config, std::cerr, faults)) {
            Drive drive;
            drive.letter = c.letter;
            drive.file = std::move(c.file);
            drive.partition = c.partition;
            drive.offset = c.offset;
            drive.label = base_name(drive.file);
            in_file[drive.letter].push_back(std::move(drive));
        }
        for (auto& [letter, drives] : in_file) alternatives[letter] = std::move(drives);
    }
    // A configured drive whose file is missing is not listed, but its letter is not
    // free for a mount either: the user gave that letter a meaning.
    std::array<bool, 26> taken{};
    std::map<char, Drive> by_letter;
    for (auto& [letter, drives] : alternatives) {
        taken[letter - 'A'] = true;
        auto usable = std::find_if(drives.begin(), drives.end(),
                                   [](const Drive& d) { return exists(d.file); });
        if (usable != drives.end()) by_letter[letter] = std::move(*usable);
    }

    if (!sources.mounts_file.empty()) {
        char next = 'C';
        for (const FatMount& mount : read_fat_mounts(sources.mounts_file)) {
            if (!exists(mount.device)) continue;
            bool named = std::any_of(by_letter.begin(), by_letter.end(), [&](const auto& entry) {
                return same_file(entry.second.file, mount.device);
            });
            if (named) continue;
            while (next <= 'Z' && taken[next - 'A']) ++next;
            if (next > 'Z') break;
            Drive drive;
            drive.letter = next;
            drive.file = mount.device;
            drive.mount_point = mount.mount_point;
            drive.label = mount.mount_point;
            taken[next - 'A'] = true;
            by_letter[next] = std::move(drive);
        }
    }

    std::vector<Drive> drives;
    drives.reserve(by_letter.size());
    for (auto& [letter, drive] : by_letter) drives.push_back(std::move(drive));
    return drives;
}

const Drive* find_drive(const std::vector<Drive>& drives, std::string_view designator) {
    if (designator.empty() || designator.size() > 2 ||
        (designator.size() == 2 && designator[1] != ':'))
        return nullptr;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(designator[0])));
    for (const Drive& drive : drives) {
        if (drive.letter == letter) return &drive;
    }
    return nullptr;
}

}  // namespace mirelt
