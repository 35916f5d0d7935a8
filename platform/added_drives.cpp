#include "platform/added_drives.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace mirelt {

std::string added_drive_line(char letter, const std::string& file, int partition) {
    if (file.empty() || file[0] != '/' || file.find_first_of("\"\n\r") != std::string::npos)
        return {};
    std::string line = "drive ";
    line += static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    line += ": file=\"" + file + "\"";
    if (partition > 0) line += " partition=" + std::to_string(partition);
    return line + "\n";
}

std::string append_added_drive(const std::string& conf, const std::string& line) {
    const std::filesystem::path folder = std::filesystem::path(conf).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return folder.string() + ": " + error.message();
    std::ofstream out(conf, std::ios::app | std::ios::binary);
    if (!out) return conf + ": " + std::strerror(errno);
    out << line;
    out.flush();
    if (!out) return conf + ": " + std::strerror(errno);
    return {};
}

}  // namespace mirelt
