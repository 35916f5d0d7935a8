#include "platform/added_drives.h"

#include <cctype>
#include <filesystem>
#include <optional>

#include "platform/atomic_write.h"
#include "platform/mtools_config.h"
#include "platform/regular_file.h"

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
    std::string why;
    std::optional<std::string> text = read_regular_file(conf, kMaxConfigBytes, why);
    if (!why.empty()) return conf + ": " + why;
    if (!text) text.emplace();
    // A last line without its end would run into the new one.
    if (!text->empty() && text->back() != '\n') *text += '\n';
    *text += line;
    if (text->back() != '\n') *text += '\n';
    return replace_file(conf, *text);
}

}  // namespace mirelt
