/*
 * Turns the scanner's progress stream into reports. ProgressLines joins chunks into lines and
 * hands each complete one to parse_progress_line, which checks it field by field; a line that
 * fails is skipped and the previous report stays. fraction() then derives the bar's position from
 * the report.
 */
#include "launch/progress_report.h"

#include <charconv>
#include <cstdlib>

namespace mirelt {

namespace {

constexpr std::size_t kMaxLine = 256;  // a runaway line without an end stays bounded

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be digits: "12x" stops early, "-5" does not parse and a value beyond
    // 64 bits reports an error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<double> seconds(std::string_view text) {
    // strtod needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // Written as a negation so that NaN, which fails every comparison, is refused along with
    // negative values.
    if (copy.empty() || end != copy.c_str() + copy.size() || !(value >= 0)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> ProgressReport::fraction() const {
    // Done counts as full even when the used clusters were not reported. Otherwise 56789 of 100000
    // gives 0.56789, zero used clusters give 0 without a division, and a count past the total is
    // held at 1.
    if (phase == "done") return 1.0;
    if (!used) return std::nullopt;
    if (*used == 0) return 0.0;
    return clusters >= *used ? 1.0 : double(clusters) / double(*used);
}

std::optional<ProgressReport> parse_progress_line(std::string_view line) {
    constexpr std::string_view head = "progress ";
    if (line.substr(0, head.size()) != head) return std::nullopt;
    line.remove_prefix(head.size());
    ProgressReport report;
    bool has_phase = false, has_entries = false, has_clusters = false;
    while (!line.empty()) {
        const std::size_t blank = line.find(' ');
        const std::string_view field = line.substr(0, blank);
        // The last field has no blank after it, so the rest is emptied and the loop ends. Two
        // blanks in a row yield an empty field, which has no '=' and rejects the line.
        line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
        const std::size_t eq = field.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = field.substr(0, eq);
        const std::string_view value = field.substr(eq + 1);
        if (key == "phase") {
            report.phase = std::string(value);
            has_phase = !value.empty();
        } else if (key == "entries" || key == "clusters" || key == "used") {
            const std::optional<std::uint64_t> n = number(value);
            if (!n) return std::nullopt;
            if (key == "entries") {
                report.entries = *n;
                has_entries = true;
            } else if (key == "clusters") {
                report.clusters = *n;
                has_clusters = true;
            } else {
                report.used = *n;
            }
        } else if (key == "seconds") {
            const std::optional<double> s = seconds(value);
            if (!s) return std::nullopt;
            report.seconds = *s;
        }
        // Fields a later scanner adds are passed over.
    }
    // used and seconds may be absent; the other three are required, and an empty phase counts as
    // missing.
    if (!has_phase || !has_entries || !has_clusters) return std::nullopt;
    return report;
}

bool ProgressLines::feed(std::string_view chunk) {
    bool got = false;
    for (;;) {
        const std::size_t nl = chunk.find('\n');
        const std::string_view piece = chunk.substr(0, nl);
        if (partial_.size() < kMaxLine)
            partial_.append(piece.substr(0, kMaxLine - partial_.size()));
        // The unfinished piece stays in partial_ for the next chunk; the return value still tells
        // of lines completed earlier in this one.
        if (nl == std::string_view::npos) return got;
        if (auto report = parse_progress_line(partial_)) {
            last_ = std::move(report);
            got = true;
        }
        partial_.clear();
        chunk.remove_prefix(nl + 1);
    }
}

}  // namespace mirelt
