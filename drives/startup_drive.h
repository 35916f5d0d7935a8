#pragma once

// Which drive the main window selects at startup, and how the drive list shows drives.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_table.h"

namespace mirelt {

// The program directory without a trailing separator (the root stays "/").
std::string app_dir_from(std::string dir);

// The drive that `app_dir`'s first two characters name ("d:..."), else the drive whose
// mounted volume holds `app_dir` (the innermost such mount), else the first drive of
// the table; none for an empty table.
std::optional<std::size_t> startup_drive_index(const std::vector<Drive>& drives,
                                               const std::string& app_dir);

// "c: [label]", the letter in lower case as a drive list shows it; "c:" without a label.
// A listed device also shows its size and node, so that two alike tell apart:
// "c: [CAMERA] 64 MB loop0".
std::string drive_list_text(const Drive& drive);

// What the list shows after the letter: "[CAMERA] 64 MB loop0".
std::string drive_description(const Drive& drive);

// A size in the units a user reads: "512 B", "1.4 MB", "64 MB", "7.5 GB" (1 KB = 1024 B).
std::string size_text(std::uint64_t bytes);

// The entry that stands for a loaded map's drive the table does not have:
// "x: [マップのみ]" in the list, nothing behind it to scan.
Drive map_only_drive(char letter);

// Puts the drive into the table at its letter's place.
const Drive& insert_by_letter(std::vector<Drive>& drives, Drive drive);

// Drive change: the first two characters of the drive list's text, in upper case.
std::string drive_from_list_text(const std::string& text);

}  // namespace mirelt
