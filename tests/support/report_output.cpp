/*
 * Parses a report once, in the constructor, into lines kept in output order, which the lookups
 * then scan from the start. value() and fields() both rest on find(), so the first matching line
 * answers for all three.
 */
#include "tests/support/report_output.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace mirelt::test {

namespace {

std::vector<std::string> split_tabs(std::string_view text) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = text.find('\t', start);
        // Without a further TAB the count is huge and substr() clamps it to the end. There is at
        // least one field in the result: "" gives one empty field, "a\t" gives "a" and "".
        fields.emplace_back(text.substr(start, tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

ReportOutput::ReportOutput(std::string_view out) {
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        if (end == std::string_view::npos) end = out.size();
        std::vector<std::string> fields = split_tabs(out.substr(at, end - at));
        ReportLine line{std::move(fields.front()), {}, at};
        line.fields.assign(std::make_move_iterator(fields.begin() + 1),
                           std::make_move_iterator(fields.end()));
        lines_.push_back(std::move(line));
        // Steps over the newline: "a\nb\n" yields lines at 0 and 2 and no empty third one.
        at = end + 1;
    }
}

std::vector<ReportLine> ReportOutput::all(std::string_view kind) const {
    std::vector<ReportLine> out;
    std::copy_if(lines_.begin(), lines_.end(), std::back_inserter(out),
                 [&](const ReportLine& line) { return line.kind == kind; });
    return out;
}

const ReportLine* ReportOutput::find(std::string_view kind,
                                     std::initializer_list<std::string_view> leading) const {
    for (const ReportLine& line : lines_) {
        // The size test must come first: equal() reads as many of the line's fields as leading
        // has.
        if (line.kind == kind && line.fields.size() >= leading.size() &&
            std::equal(leading.begin(), leading.end(), line.fields.begin()))
            return &line;
    }
    return nullptr;
}

std::vector<std::string> ReportOutput::fields(
    std::string_view kind, std::initializer_list<std::string_view> leading) const {
    const ReportLine* line = find(kind, leading);
    if (line == nullptr) return {};
    return {line->fields.begin() + static_cast<std::ptrdiff_t>(leading.size()), line->fields.end()};
}

std::string ReportOutput::value(std::string_view kind,
                                std::initializer_list<std::string_view> leading) const {
    // fields() gives the same empty list for a missing line and for one with nothing after
    // leading, so find() has to tell them apart.
    if (find(kind, leading) == nullptr) return "<no " + std::string(kind) + ">";
    const std::vector<std::string> rest = fields(kind, leading);
    std::string text;
    for (std::size_t i = 0; i < rest.size(); ++i) text += (i == 0 ? "" : "\t") + rest[i];
    return text;
}

}  // namespace mirelt::test
