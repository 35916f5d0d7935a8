#include "platform/mount_table.h"

#include <fstream>
#include <sstream>
#include <string_view>

namespace mirelt {
namespace {

// FUSE mounts say only "fuseblk"; an exFAT volume names itself in its boot sector.
bool says_exfat(const std::string& device) {
    std::ifstream in(device, std::ios::binary);
    char name[11] = {};
    return in.read(name, sizeof name) && std::string_view(name + 3, 8) == "EXFAT   ";
}

bool fat_family(const std::string& type, const std::string& device) {
    if (type == "vfat" || type == "msdos" || type == "exfat") return true;
    return type == "fuseblk" && says_exfat(device);
}

}  // namespace

std::string unescape_mount_field(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
            octal(field[i + 2]) && octal(field[i + 3])) {
            int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value < 256) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<FatMount> read_fat_mounts(const std::string& path) {
    std::vector<FatMount> mounts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mount_point, type;
        if (!(fields >> device >> mount_point >> type)) continue;
        std::string file = unescape_mount_field(device);
        if (!fat_family(type, file)) continue;
        mounts.push_back({std::move(file), unescape_mount_field(mount_point)});
    }
    return mounts;
}

}  // namespace mirelt
