#pragma once

// The cluster map file (.mxt) as the scanner writes it and the viewer reads it: plain
// C++ constants only, so both sides share one description.
//
//   0/C:\                      header record: path number, mark, drive, root
//   512,4096,85,4096           sector and cluster length, free and total clusters
//   "1:C:\DIR\A.TXT",2048      entry record (quoted: names may hold commas) and its size
//   4,5,6                      its cluster chain, at most kNumbersPerLine numbers a line
//
// Directories end in "\". Fields are separated by commas and line ends.

#include <cstddef>
#include <string_view>

namespace mirelt::map_format {

// The second character of a record tells its kind; the first is its path number.
inline constexpr std::string_view kHeaderMark = "/";
inline constexpr std::string_view kEntryMark = ":";

// Path numbers are one digit: an entry's depth below the root, entries deeper than
// kMaxPathNumber written as kMaxPathNumber.
inline constexpr int kMinPathNumber = 0;
inline constexpr int kMaxPathNumber = 9;

inline constexpr char kFieldSeparator = ',';
inline constexpr char kQuote = '"';
inline constexpr std::string_view kDirectoryEnd = "\\";
inline constexpr std::string_view kLineEnd = "\r\n";  // the reader also takes LF or CR alone
inline constexpr std::size_t kNumbersPerLine = 16;
inline constexpr char kEndOfFile = '\x1A';  // Ctrl-Z, the DOS end-of-file mark

}  // namespace mirelt::map_format
