/*
 * Turns a finished load into lines of text. print_report picks and orders the load's own lines,
 * while the owner and fragment lines are printed on request from an OwnerIndex. Text from maps and
 * messages goes through escaped_field, so a TAB inside it cannot be taken for a field separator.
 * parse_cluster_number reads the numbers that print_owner_line is asked about.
 */
#include "report/report_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "mapdata/fragment_ranking.h"

namespace mirelt {

std::string shortest_decimal(float value) {
    // In fixed form the smallest floats are the longest, at under 50 characters, so 64 are enough
    // and result.ec needs no test.
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, result.ptr);
}

std::string escaped_field(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // With a signed char, bytes from 0x80 up would compare below 0x20 and be escaped; as
        // unsigned values they pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

namespace {

std::string whole_number(double value) {
    // The largest double has 309 digits before the point, so 400 characters hold any value.
    char buf[400];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
    return std::string(buf, result.ptr);
}

}  // namespace

void print_drive_line(std::ostream& out, const DriveFigures& d) {
    out << "drive\t" << escaped_field(d.map_drive) << '\t' << d.sector_len << '\t' << d.cluster_len
        << '\t' << d.free_clusters << '\t' << d.total_clusters << '\n';
}

void print_table_lines(std::ostream& out, const MapStatistics& stats) {
    // The bound is inclusive because the totals row is printed as well.
    for (int row = 0; row <= kTotalsRow; ++row) {
        out << "table\t" << row;
        for (const std::int32_t count : stats.cat_table[static_cast<std::size_t>(row)])
            out << '\t' << count;
        out << '\n';
    }
}

void print_hist_line(std::ostream& out, const MapStatistics& stats) {
    out << "hist";
    for (const std::int32_t bin : stats.fill_hist) out << '\t' << bin;
    out << '\n';
}

void print_files_line(std::ostream& out, const MapStatistics& stats) {
    out << "files\t" << whole_number(stats.file_count) << '\t' << whole_number(stats.file_len_total)
        << '\t' << shortest_decimal(stats.fill_sum) << '\t' << shortest_decimal(stats.fill_sq_sum)
        << '\n';
}

void print_owner_line(std::ostream& out, const OwnerIndex& owners, std::int32_t cluster) {
    out << "owner\t" << cluster << '\t';
    const auto owner = owners.owner_of(cluster);
    if (!owner) {
        out << "free\n";
        return;
    }
    out << owner->np << '\t' << escaped_field(owner->path) << '\t' << owner->place << '\t'
        << owner->chain_length << '\n';
}

void print_fragment_lines(std::ostream& out, const OwnerIndex& owners, std::size_t count) {
    const FragmentRanking ranking = rank_fragmented(owners);
    const std::size_t shown = std::min(count, ranking.entries.size());
    for (std::size_t rank = 0; rank < shown; ++rank) {
        const OwnerIndex::Fragmented& f = ranking.entries[rank];
        out << "fragments\t" << rank + 1 << '\t' << f.runs << '\t' << f.clusters << '\t' << f.size
            << '\t' << escaped_field(owners.record(f.entry)) << '\n';
    }
    // These totals cover the whole ranking, not just the lines above: with a count of 20 and 35
    // fragmented entries, 20 lines are followed by a total of 35.
    out << "fragmented\t" << ranking.entries.size() << '\t' << ranking.clusters << '\n';
}

Result<std::int32_t> parse_cluster_number(std::string_view text) {
    int base = 10;
    // A bare "&H" is not longer than 2, so it stays decimal and fails below at the '&'.
    if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
        base = 16;
        text.remove_prefix(2);
    }
    const Error not_a_number{0, "not a decimal or &H hexadecimal cluster number"};
    // from_chars takes a minus in any base, so without this test "&H-5" would be read as -5.
    if (text.empty() || (base == 16 && text[0] == '-')) return not_a_number;
    // Parsing in 64 bits lets the 32-bit range be tested afterwards: "&HFFFFFFFF" becomes
    // 4294967295 and is refused, not wrapped to -1.
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec == std::errc::result_out_of_range) return Error{0, "cluster number out of range"};
    // from_chars stops quietly at the first character it cannot use; "12x" gives 12 with end at
    // the 'x', so the whole text must have been consumed.
    if (ec != std::errc() || end != text.data() + text.size()) return not_a_number;
    if (value < INT32_MIN || value > INT32_MAX) return Error{0, "cluster number out of range"};
    return static_cast<std::int32_t>(value);
}

void print_report(std::ostream& out, const AppState& state, const ShownRecord& shown) {
    if (shown.header_read) print_drive_line(out, state.drive);
    if (shown.table_printed) print_table_lines(out, state.stats);
    // The histogram and file figures are printed for a failed load too, as far as it got.
    print_hist_line(out, state.stats);
    print_files_line(out, state.stats);
    if (shown.message) out << "message\t" << escaped_field(*shown.message) << '\n';
    if (shown.failure) out << "why\t" << escaped_field(shown.failure->text()) << '\n';
}

}  // namespace mirelt
