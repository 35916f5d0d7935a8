/*
 * Turns the text of a mount table into pairs of device and mount point. read_fat_mounts reads the
 * whole table, then takes the first three fields of each line, unescapes the device and lets
 * fat_family decide; a device is opened only when its type is fuseblk. Failures are not reported:
 * a table that cannot be read counts as empty text, and a device that cannot be read as not exFAT.
 */
#include "platform/mount_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string_view>

#include "platform/regular_file.h"

namespace mirelt {
namespace {

// FUSE mounts say only "fuseblk"; an exFAT volume names itself in its boot sector.
// Opened without waiting: a FIFO named by a table would never answer.
bool says_exfat(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    char name[11] = {};
    const bool read = ::pread(fd, name, sizeof name, 0) == static_cast<ssize_t>(sizeof name);
    ::close(fd);
    // The name follows a 3-byte jump and is padded with blanks to 8 bytes, so a short read cannot
    // match.
    return read && std::string_view(name + 3, 8) == "EXFAT   ";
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
            // Three octal digits reach 511: \040 is 4 * 8 = 32, a blank, but \400 is 256, no byte,
            // and stays as written.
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
    // A machine with thousands of mounts has a table of a few MiB.
    constexpr std::size_t kMaxTableBytes = std::size_t{64} << 20;
    Result<std::string> text = read_regular_file(path, kMaxTableBytes);
    std::istringstream in(text ? std::move(text).value() : std::string());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mount_point, type;
        // Split before unescaping: a blank inside a name is still \040 here and does not end the
        // field.
        if (!(fields >> device >> mount_point >> type)) continue;
        std::string file = unescape_mount_field(device);
        if (!fat_family(type, file)) continue;
        mounts.push_back({std::move(file), unescape_mount_field(mount_point)});
    }
    return mounts;
}

}  // namespace mirelt
