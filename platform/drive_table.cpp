#include "platform/drive_table.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <map>

#include "platform/added_drives.h"
#include "platform/mount_table.h"
#include "platform/mtools_config.h"

namespace mirelt {
namespace {

std::string base_name(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Which file a name reaches: two names of one file count as the same drive, so a mounted
// image or device that a configuration already names gets no second letter. Taken once
// per name, so that a long file of added images costs one stat a line.
struct FileIdentity {
    bool exists = false;
    bool block_device = false;
    dev_t dev = 0;  // st_rdev for a block device
    ino_t ino = 0;

    explicit FileIdentity(const std::string& path) {
        struct stat st;
        if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
        exists = true;
        block_device = S_ISBLK(st.st_mode);
        dev = block_device ? st.st_rdev : st.st_dev;
        ino = block_device ? 0 : st.st_ino;
    }
    bool same(const FileIdentity& other) const {
        return exists && other.exists && block_device == other.block_device && dev == other.dev &&
               ino == other.ino;
    }
};

bool exists(const std::string& path) {
    return FileIdentity(path).exists;
}

}  // namespace

std::string added_drives_file() {
    std::string config_home;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config_home = xdg;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        config_home = std::string(pw->pw_dir) + "/.config";
    } else {
        return {};
    }
    return config_home + "/mirelt95/drives.conf";
}

DriveSources default_drive_sources(const std::string& app_dir) {
    DriveSources sources;
    sources.config_files.push_back("/etc/mtools.conf");
    // The scanner runs with an empty environment, so $HOME cannot be trusted.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        sources.config_files.push_back(std::string(pw->pw_dir) + "/.mtoolsrc");
    }
    sources.config_files.push_back(app_dir + "/mtools.conf");
    sources.added_file = added_drives_file();
    sources.mounts_file = "/proc/self/mounts";
    return sources;
}

namespace {

Drive configured(ConfiguredDrive c) {
    Drive drive;
    drive.letter = c.letter;
    drive.file = std::move(c.file);
    drive.partition = c.partition;
    drive.offset = c.offset;
    drive.label = base_name(drive.file);
    return drive;
}

// Letters in use, and the drives that have them.
class Table {
  public:
    bool taken(char letter) const { return taken_[letter - 'A']; }
    void reserve(char letter) { taken_[letter - 'A'] = true; }
    void put(Drive drive) {
        const FileIdentity identity(drive.file);
        put(std::move(drive), identity);
    }
    void put(Drive drive, const FileIdentity& identity) {
        reserve(drive.letter);
        const char letter = drive.letter;
        by_letter_.insert_or_assign(letter, Held{std::move(drive), identity});
    }
    Drive* holding(const std::string& file) { return holding(file, FileIdentity(file)); }
    Drive* holding(const std::string& file, const FileIdentity& identity) {
        for (auto& [letter, held] : by_letter_) {
            if (held.drive.file == file || held.identity.same(identity)) return &held.drive;
        }
        return nullptr;
    }
    // Gives the drive the first free letter from C:; false when none is left.
    bool put_next(Drive drive) {
        while (next_ <= 'Z' && taken(next_)) ++next_;
        if (next_ > 'Z') return false;
        drive.letter = next_;
        put(std::move(drive));
        return true;
    }
    // Gives the drive the first free letter from C: that `avoid` does not mark, else the
    // first free one; false when none is left.
    bool put_free(Drive drive, const std::array<bool, 26>& avoid) {
        for (const bool avoiding : {true, false}) {
            for (char letter = 'C'; letter <= 'Z'; ++letter) {
                if (taken(letter) || (avoiding && avoid[letter - 'A'])) continue;
                drive.letter = letter;
                put(std::move(drive));
                return true;
            }
        }
        return false;
    }
    std::vector<Drive> sorted() {
        std::vector<Drive> drives;
        drives.reserve(by_letter_.size());
        for (auto& [letter, held] : by_letter_) drives.push_back(std::move(held.drive));
        return drives;
    }

  private:
    struct Held {
        Drive drive;
        FileIdentity identity;
    };
    std::array<bool, 26> taken_{};
    std::map<char, Held> by_letter_;
    char next_ = 'C';
};

std::vector<RememberedDevice> remembered_devices(const DriveSources& sources) {
    if (sources.added_file.empty()) return {};
    return read_remembered_devices(sources.added_file);
}

char remembered_letter(const std::vector<RememberedDevice>& remembered, const Drive& device) {
    if (device.uuid.empty()) return 0;
    for (const RememberedDevice& r : remembered) {
        if (r.uuid == device.uuid && r.size == device.size) return r.letter;
    }
    return 0;
}

// A listed device that is configured or added as a whole is that drive, reached through
// the service when its file cannot be opened. The others keep the letters they had while
// those are free, and new ones take letters no device has had while there are some.
void put_listed_devices(Table& table, std::vector<Drive>& listed,
                        const std::vector<RememberedDevice>& remembered) {
    std::array<bool, 26> had{};
    for (const RememberedDevice& r : remembered) had[r.letter - 'A'] = true;
    std::vector<Drive*> fresh;
    for (Drive& device : listed) {
        Drive* known = table.holding(device.file);
        if (known && known->partition == 0 && known->offset == 0) {
            known->udisks_object = device.udisks_object;
            continue;
        }
        if (known) continue;
        device.origin = DriveOrigin::listed;
        const char letter = remembered_letter(remembered, device);
        if (letter != 0 && !table.taken(letter)) {
            device.letter = letter;
            table.put(std::move(device));
        } else {
            fresh.push_back(&device);
        }
    }
    for (Drive* device : fresh) {
        if (!table.put_free(std::move(*device), had)) break;
    }
}

}  // namespace

std::vector<Drive> build_drive_table(const DriveSources& sources,
                                     std::vector<DriveLineFault>* faults) {
    // As in mtools, the lines of one file for one letter are alternatives, tried in
    // order, and a later file's lines for a letter replace all of an earlier file's.
    std::map<char, std::vector<Drive>> alternatives;
    for (const std::string& config : sources.config_files) {
        std::map<char, std::vector<Drive>> in_file;
        for (ConfiguredDrive& c : read_mtools_config(config, std::cerr, faults)) {
            const char letter = c.letter;
            in_file[letter].push_back(configured(std::move(c)));
        }
        for (auto& [letter, drives] : in_file) alternatives[letter] = std::move(drives);
    }
    // A configured drive whose file is missing is not listed, but its letter is not
    // free for a mount either: the user gave that letter a meaning.
    Table table;
    for (auto& [letter, drives] : alternatives) {
        table.reserve(letter);
        auto usable = std::find_if(drives.begin(), drives.end(),
                                   [](const Drive& d) { return exists(d.file); });
        if (usable != drives.end()) table.put(std::move(*usable));
    }

    // An added image keeps its letter unless a configuration has taken it since; then it
    // moves to a free one. An image the configuration already names is not repeated.
    std::vector<Drive> moved;
    if (!sources.added_file.empty()) {
        for (ConfiguredDrive& c : read_mtools_config(sources.added_file)) {
            Drive drive = configured(std::move(c));
            drive.origin = DriveOrigin::added;
            const FileIdentity identity(drive.file);
            if (!identity.exists || table.holding(drive.file, identity)) continue;
            if (!table.taken(drive.letter)) {
                table.put(std::move(drive), identity);
            } else if (moved.size() < 26) {
                // More than the letters can never find room.
                moved.push_back(std::move(drive));
            }
        }
    }
    for (Drive& drive : moved) {
        if (!table.put_next(std::move(drive))) break;
    }

    // A mounted device that the service lists is lettered as a listed device, so that it
    // keeps its letter when it is mounted or unmounted.
    std::vector<Drive> listed = sources.listed;
    std::vector<FileIdentity> listed_ids;
    listed_ids.reserve(listed.size());
    for (const Drive& device : listed) listed_ids.emplace_back(device.file);
    if (!sources.mounts_file.empty()) {
        for (const FatMount& mount : read_fat_mounts(sources.mounts_file)) {
            const FileIdentity identity(mount.device);
            if (!identity.exists || table.holding(mount.device, identity)) continue;
            const auto device =
                std::find_if(listed_ids.begin(), listed_ids.end(),
                             [&](const FileIdentity& id) { return id.same(identity); });
            if (device != listed_ids.end()) {
                Drive& as_listed = listed[static_cast<std::size_t>(device - listed_ids.begin())];
                if (as_listed.mount_point.empty()) as_listed.mount_point = mount.mount_point;
                continue;
            }
            Drive drive;
            drive.file = mount.device;
            drive.mount_point = mount.mount_point;
            drive.label = mount.mount_point;
            drive.origin = DriveOrigin::mounted;
            if (!table.put_next(std::move(drive))) break;
        }
    }
    put_listed_devices(table, listed, remembered_devices(sources));
    return table.sorted();
}

Result<> remember_device_letters(const std::string& conf, const std::vector<Drive>& drives) {
    if (conf.empty()) return {};
    const std::vector<RememberedDevice> remembered = read_remembered_devices(conf);
    std::string lines;
    for (const Drive& drive : drives) {
        if (drive.origin != DriveOrigin::listed || remembered_letter(remembered, drive) != 0)
            continue;
        lines += remembered_device_line({drive.letter, drive.uuid, drive.size});
    }
    if (lines.empty()) return {};
    return append_added_drive(conf, lines);
}

bool is_drive_designator(std::string_view text) {
    if (text.size() != 2 || text[1] != ':') return false;
    const char c = text[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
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

char next_free_letter(const std::vector<Drive>& drives) {
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (!find_drive(drives, std::string(1, letter))) return letter;
    }
    return 0;
}

}  // namespace mirelt
