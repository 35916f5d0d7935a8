#pragma once

// A FAT volume's label as the volume holds it. UDisks2 gives labels as UTF-8 and
// replaces the bytes of a code page 932 label that are not UTF-8; udev's database keeps
// the raw bytes, escaped, in ID_FS_LABEL_ENC, readable by any user.

#include <optional>
#include <string>
#include <string_view>

namespace mirelt {

// The folder of udev's database.
inline constexpr const char* kUdevDataDir = "/run/udev/data";

// Undoes udev's escapes: "\x83e\x83X\x83g" gives the bytes 83 65 83 58 83 67.
std::string udev_unescape(std::string_view text);

// The raw label bytes udev keeps for block device major:minor in `udev_dir`; nothing when
// udev has no entry or no label for it.
std::optional<std::string> udev_label_bytes(const std::string& udev_dir, unsigned major,
                                            unsigned minor);

// The label's text (UTF-8) from its code page 932 bytes.
std::string fat_label_text(std::string_view bytes);

}  // namespace mirelt
