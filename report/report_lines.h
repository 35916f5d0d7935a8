#pragma once

// The report's output: one item a line, TAB between fields, so maps can be checked in
// scripts. Each kind of line has its own function, so later views add theirs alongside.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "mapdata/state.h"
#include "platform/result.h"
#include "report/shown_record.h"

namespace mirelt {

void print_drive_line(std::ostream& out, const DriveFigures& drive);
void print_table_lines(std::ostream& out, const MapStatistics& stats);
void print_hist_line(std::ostream& out, const MapStatistics& stats);
void print_files_line(std::ostream& out, const MapStatistics& stats);

// Every line the load gives, in order: drive (once a header record was read), the
// table's rows 0 to 7 (when it was printed), hist, files, and the message and why if it failed.
void print_report(std::ostream& out, const AppState& state, const ShownRecord& shown);

// A field as the report prints it: control characters (a TAB or line end in a map's
// path, say) as \t, \n, \r or \xHH, so that one item stays one line of fields. A
// backslash stays as it is: the map's paths are full of them.
std::string escaped_field(std::string_view text);

// One line per cluster asked about: "owner", the cluster, then its path number, the
// owner's record, its place in the chain and the chain's length; or "free" when no entry
// lists it. Control characters in the record are escaped, so a line stays one line.
void print_owner_line(std::ostream& out, const OwnerIndex& owners, std::int32_t cluster);

// The `count` most fragmented entries in the list window's order, one line each:
// "fragments", the rank, the runs, the clusters, the size the record gives and the
// record; then "fragmented", how many entries are in more than one run and their
// clusters.
inline constexpr std::size_t kDefaultFragmentLines = 20;
void print_fragment_lines(std::ostream& out, const OwnerIndex& owners, std::size_t count);

// A cluster number as the command line gives it: decimal (a leading minus allowed) or
// "&H" and hexadecimal digits, in the 32-bit signed range.
Result<std::int32_t> parse_cluster_number(std::string_view text);

// Shortest decimal (no exponent) that reads back as the same single-precision value.
std::string shortest_decimal(float value);

}  // namespace mirelt
