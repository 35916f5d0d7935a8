/*
 * Looks up a block device's label in udev's database and turns it into text in two separate steps.
 * udev_label_bytes reads the device's entry, picks the label line and undoes its escapes through
 * udev_unescape; fat_label_text then decodes such bytes when a caller passes them on.
 */
#include "drives/udev_label.h"

#include <cctype>

#include "mapformat/cp932_decoder.h"
#include "platform/regular_file.h"

namespace mirelt {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A database entry is a few hundred bytes; anything much larger is not one.
constexpr std::size_t kMaxEntryBytes = std::size_t{1} << 20;

}  // namespace

std::string udev_unescape(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape takes four characters, so i + 3 must still lie inside the text. A cut or
        // malformed one such as "\x4" is copied through as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            hex_digit(text[i + 2]) >= 0 && hex_digit(text[i + 3]) >= 0) {
            bytes += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::optional<std::string> udev_label_bytes(const std::string& udev_dir, unsigned major,
                                            unsigned minor) {
    const std::string entry = udev_dir + "/b" + std::to_string(major) + ":" + std::to_string(minor);
    const Result<std::string> text = read_regular_file(entry, kMaxEntryBytes);
    if (!text) return std::nullopt;
    constexpr std::string_view key = "E:ID_FS_LABEL_ENC=";
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string_view line(text->data() + at, end - at);
        // The first label line wins. An empty value still gives an engaged optional, holding an
        // empty string, unlike a missing line.
        if (line.starts_with(key)) return udev_unescape(line.substr(key.size()));
        at = end + 1;
    }
    return std::nullopt;
}

std::string fat_label_text(std::string_view bytes) {
    try {
        return Cp932Decoder().decode(bytes);
    } catch (const std::exception&) {
        return std::string(bytes);  // no converter: the bytes as they are
    }
}

}  // namespace mirelt
