#pragma once

// Reads the drive lines of mtools configuration files.

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirelt {

struct ConfiguredDrive {
    char letter = 0;  // upper case
    std::string file;
    int partition = 0;
    std::uint64_t offset = 0;
};

// A drive line that names a drive but cannot be used, e.g. for an offset that is not a
// number: kept so that the drive is reported as such, not as unknown.
struct DriveLineFault {
    char letter = 0;     // upper case
    std::string config;  // the configuration file, when read from one
    std::string why;     // "the offset 12k cannot be read"
};

// Every drive that a configuration text defines, in text order. A relative file is taken
// relative to base_dir, the folder of the configuration file, so a portable install can
// name its images relative to itself. As in mtools, a line end is only a blank: a
// drive's parameters may go on over several lines. A line that cannot
// be parsed is skipped; a drive whose partition or offset cannot be read is skipped and, when
// faults is given, added to it. A UTF-8 byte order mark at the start is skipped.
std::vector<ConfiguredDrive> parse_mtools_config(std::string_view text, const std::string& base_dir,
                                                 std::vector<DriveLineFault>* faults = nullptr);

// A configuration file larger than this is not read: mtools configurations are a few
// lines, and a file of more is no configuration.
inline constexpr std::size_t kMaxConfigBytes = std::size_t{4} << 20;

// Every drive of one file, in file order; empty when the file cannot be read. Only a
// regular file of at most kMaxConfigBytes is read, opened without waiting (a FIFO at the
// path would block the open); any other file there is skipped with one line on
// `warnings`. A missing file is skipped quietly. Faults as above, with the file named.
std::vector<ConfiguredDrive> read_mtools_config(const std::string& path,
                                                std::ostream& warnings = std::cerr,
                                                std::vector<DriveLineFault>* faults = nullptr);

}  // namespace mirelt
