#pragma once

// Names of directory entries as UTF-8: short names from code page 932, long names from
// UTF-16.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mapformat/cp932_decoder.h"

namespace mirelt {

// NAME.EXT of the 11 name bytes of an entry: trailing blanks dropped, a leading 0x05
// read as 0xE5, the lower-case flags (entry byte 12) applied to ASCII letters.
std::string short_name(std::span<const std::uint8_t, 11> raw, std::uint8_t case_flags,
                       Cp932Decoder& cp932);

// The checksum that long-name slots carry of their short name.
std::uint8_t short_name_checksum(std::span<const std::uint8_t, 11> raw);

// UTF-16 code units to UTF-8, stopping at a 0 unit or the 0xFFFF padding; unpaired
// surrogates become U+FFFD.
std::string utf16_to_utf8(std::span<const std::uint16_t> units);
// The same, appended to out.
void append_utf16_as_utf8(std::string& out, std::span<const std::uint16_t> units);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

}  // namespace mirelt
