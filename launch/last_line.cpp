/*
 * Splits incoming chunks at line feeds and remembers the newest line that is not blank, joining a
 * line cut across chunks in partial_.
 */
#include "launch/last_line.h"

#include <algorithm>

namespace mirelt {

namespace {

constexpr std::size_t kMaxLine = 4096;  // a runaway line without an end stays bounded

std::string trimmed(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = line.find_last_not_of(" \t\r");
    return std::string(line.substr(first, last - first + 1));
}

}  // namespace

void LastLine::feed(std::string_view chunk) {
    for (;;) {
        const auto nl = chunk.find('\n');
        if (nl == std::string_view::npos) break;
        // With 4000 bytes held and 200 more before the line feed, 96 are taken and the rest of
        // that line is dropped.
        if (partial_.size() < kMaxLine)
            partial_.append(chunk.substr(0, std::min(nl, kMaxLine - partial_.size())));
        std::string line = trimmed(partial_);
        if (!line.empty()) last_complete_ = std::move(line);
        partial_.clear();
        chunk.remove_prefix(nl + 1);
    }
    if (partial_.size() < kMaxLine) partial_.append(chunk.substr(0, kMaxLine - partial_.size()));
}

std::string LastLine::text() const {
    // An unfinished line outranks the last complete one unless it is blank.
    std::string tail = trimmed(partial_);
    return tail.empty() ? last_complete_ : tail;
}

}  // namespace mirelt
