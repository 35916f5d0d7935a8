#pragma once

// Why a file is no drive, or why mirelt7 failed, in Japanese for the viewer's messages:
// the scanner's own failures (ScanError's texts, its one line on standard error) are
// English, for scripts and logs.

#include <string>
#include <string_view>

namespace mirelt {

// A ScanError's text, or mirelt7's failure line ("D: FILE: " before it stays as it is),
// in Japanese; a text it does not know, unchanged.
std::string japanese_scan_reason(std::string_view why);

}  // namespace mirelt
