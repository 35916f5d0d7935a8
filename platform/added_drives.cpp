/*
 * Formats added images and block devices as lines of one text file, reads the device lines back,
 * and appends new lines. The builders return an empty string for values that would break the line
 * syntax, so a caller can join results without checking each. Appending reads the whole file,
 * extends the text in memory and hands it to replace_file.
 */
#include "platform/added_drives.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>

#include "platform/atomic_write.h"
#include "platform/error_text.h"
#include "platform/mtools_config.h"
#include "platform/regular_file.h"

namespace mirelt {

std::string added_drive_line(char letter, const std::string& file, int partition) {
    // A quote would end the file value early, and a line end would start a second line.
    if (file.empty() || file[0] != '/' || file.find_first_of("\"\n\r") != std::string::npos)
        return {};
    std::string line = "drive ";
    line += static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    line += ": file=\"" + file + "\"";
    if (partition > 0) line += " partition=" + std::to_string(partition);
    return line + "\n";
}

std::string remembered_device_line(const RememberedDevice& device) {
    // The parser splits words at spaces, so a UUID holding one would be read back cut short.
    if (device.uuid.empty() || device.letter < 'A' || device.letter > 'Z' ||
        device.uuid.find_first_of(" \t\r\n\"#=") != std::string::npos)
        return {};
    std::string line = "#device ";
    line += static_cast<char>(std::tolower(static_cast<unsigned char>(device.letter)));
    return line + ": uuid=" + device.uuid + " size=" + std::to_string(device.size) + "\n";
}

namespace {

std::optional<RememberedDevice> remembered_device(std::string_view line) {
    constexpr std::string_view head = "#device ";
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.starts_with(head)) return std::nullopt;
    line.remove_prefix(head.size());
    // The drive table indexes a 26-entry array by this letter, so anything but a letter is
    // rejected here.
    if (line.size() < 2 || line[1] != ':' || !std::isalpha(static_cast<unsigned char>(line[0])))
        return std::nullopt;
    RememberedDevice device;
    device.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    line.remove_prefix(2);
    while (!line.empty()) {
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        const std::size_t end = std::min(line.find(' '), line.size());
        const std::string_view word = line.substr(0, end);
        // The space after the word stays for the next pass to skip; words with other prefixes are
        // ignored.
        line.remove_prefix(end);
        if (word.starts_with("uuid=")) {
            device.uuid = std::string(word.substr(5));
        } else if (word.starts_with("size=")) {
            const std::string_view digits = word.substr(5);
            const auto [at, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), device.size);
            // The number must fill the word: "size=12x", "size=" or an overflowing value drops the
            // whole line, while a line with no size word keeps 0.
            if (ec != std::errc() || at != digits.data() + digits.size()) return std::nullopt;
        }
    }
    if (device.uuid.empty()) return std::nullopt;
    return device;
}

}  // namespace

std::vector<RememberedDevice> parse_remembered_devices(std::string_view text) {
    std::vector<RememberedDevice> devices;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        if (auto device = remembered_device(text.substr(0, end))) devices.push_back(*device);
        // Capped for a last line without its end: with "b" left, end is 1 and one byte is removed,
        // not two.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return devices;
}

std::vector<RememberedDevice> read_remembered_devices(const std::string& conf) {
    const Result<std::string> text = read_regular_file(conf, kMaxConfigBytes);
    return text ? parse_remembered_devices(*text) : std::vector<RememberedDevice>{};
}

Result<> append_added_drive(const std::string& conf, const std::string& line) {
    const std::filesystem::path folder = std::filesystem::path(conf).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return Error{error.value(),
                     "フォルダ " + folder.string() + " を作れません: " + error_text(error.value())};
    Result<std::string> read = read_regular_file(conf, kMaxConfigBytes);
    // Only a missing file counts as empty. Going on after another read error would replace the
    // existing lines with just the new one.
    if (!read && !nothing_at_path(read.error()))
        return Error{read.error().code,
                     conf + " を読めません: " + japanese_reason(read.error().message)};
    std::string text = read ? std::move(read).value() : std::string();
    // A last line without its end would run into the new one.
    if (!text.empty() && text.back() != '\n') text += '\n';
    // May hold several lines at once, as when new device letters are remembered together.
    text += line;
    if (text.back() != '\n') text += '\n';
    return replace_file(conf, text);
}

}  // namespace mirelt
