#include "mapdata/utf8.h"

#include <cstdint>
#include <cstring>

namespace mirelt {

namespace {

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

void Utf8Validator::feed(std::string_view bytes) {
    if (!valid_) return;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p != end) {
        if (pending_ == 0) {
            p += ascii_prefix_length(std::string_view(p, static_cast<std::size_t>(end - p)));
            if (p == end) break;
        }
        const auto c = static_cast<unsigned char>(*p++);
        if (pending_ > 0) {
            if (c < lo_ || c > hi_) {
                valid_ = false;
                return;
            }
            lo_ = 0x80;
            hi_ = 0xBF;
            --pending_;
            continue;
        }
        if (c < 0x80) continue;
        // The first continuation byte's range excludes overlong forms, surrogates
        // and code points above U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            pending_ = 1;
        } else if (c == 0xE0) {
            pending_ = 2;
            lo_ = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            pending_ = 2;
        } else if (c == 0xED) {
            pending_ = 2;
            hi_ = 0x9F;
        } else if (c == 0xF0) {
            pending_ = 3;
            lo_ = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            pending_ = 3;
        } else if (c == 0xF4) {
            pending_ = 3;
            hi_ = 0x8F;
        } else {
            valid_ = false;
            return;
        }
    }
}

void Utf8Validator::finish() {
    if (pending_ > 0) valid_ = false;
}

std::size_t ascii_prefix_length(std::string_view bytes) {
    // Maps are mostly ASCII: look at sixteen bytes at a time.
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    while (end - p >= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, p, sizeof a);
        std::memcpy(&b, p + 8, sizeof b);
        if (((a | b) & 0x8080808080808080ull) != 0) break;
        p += 16;
    }
    while (p != end && static_cast<unsigned char>(*p) < 0x80) ++p;
    return static_cast<std::size_t>(p - begin);
}

std::string_view mid_chars(std::string_view text, std::size_t first, std::size_t count) {
    if (first == 0 || count == 0) return {};
    std::size_t pos = 0;
    for (std::size_t skipped = 1; skipped < first; ++skipped) {
        if (pos >= text.size()) return {};
        ++pos;
        while (pos < text.size() && is_continuation(static_cast<unsigned char>(text[pos]))) ++pos;
    }
    std::size_t end = pos;
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
        ++end;
        while (end < text.size() && is_continuation(static_cast<unsigned char>(text[end]))) ++end;
    }
    return text.substr(pos, end - pos);
}

std::string_view last_char(std::string_view text) {
    if (text.empty()) return {};
    std::size_t pos = text.size() - 1;
    while (pos > 0 && is_continuation(static_cast<unsigned char>(text[pos]))) --pos;
    return text.substr(pos);
}

}  // namespace mirelt
