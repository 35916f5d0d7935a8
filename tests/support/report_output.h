#pragma once

// mirelt-report's output read back: one item a line, its kind first ("drive", "table",
// "Text4", "ruler", ...), then its fields after TABs.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mirelt::test {

struct ReportLine {
    std::string kind;
    std::vector<std::string> fields;  // after the kind; a line without a TAB has none
    std::size_t at = 0;               // where the line starts in the output
};

class ReportOutput {
  public:
    explicit ReportOutput(std::string_view out);

    const std::vector<ReportLine>& lines() const { return lines_; }
    // The lines of one kind, in order.
    std::vector<ReportLine> all(std::string_view kind) const;
    // The first line of `kind` whose first fields are `leading`; nullptr when none is.
    const ReportLine* find(std::string_view kind,
                           std::initializer_list<std::string_view> leading = {}) const;
    // That line's fields after `leading`; empty when there is no such line.
    std::vector<std::string> fields(std::string_view kind,
                                    std::initializer_list<std::string_view> leading = {}) const;
    // Those fields as the line prints them, TABs between; "<no KIND>" when there is no
    // such line, so that a comparison names what is missing.
    std::string value(std::string_view kind,
                      std::initializer_list<std::string_view> leading = {}) const;

  private:
    std::vector<ReportLine> lines_;
};

}  // namespace mirelt::test
