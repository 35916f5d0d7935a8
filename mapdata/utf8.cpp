#include "mapdata/utf8.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace mirelt {

namespace {

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The place of the first byte of a word (as stored) whose high bit `high` has set.
std::size_t first_high_byte(std::uint64_t high) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(high)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(high)) / 8;
    }
}

}  // namespace

namespace {

// The validator is a state machine of nine states, each held as a multiple of 6 so that
// the word of a byte, shifted right by the state, gives the next state in its low 6 bits:
// one load that does not wait for the state and one shift per byte. Between sequences
// (kStart), a lead byte says how many continuation bytes follow and, for E0, ED, F0 and
// F4, the narrower range of the first of them, which excludes overlong forms, surrogates
// and code points above U+10FFFF.
enum State : std::uint64_t {
    kStart = 0,
    kError = 6,
    kOneMore = 12,    // one continuation byte to come
    kTwoMore = 18,    // two
    kThreeMore = 24,  // three
    kAfterE0 = 30,    // A0 to BF, then one more
    kAfterED = 36,    // 80 to 9F, then one more
    kAfterF0 = 42,    // 90 to BF, then two more
    kAfterF4 = 48,    // 80 to 8F, then two more
};

constexpr std::uint64_t next_state(std::uint64_t state, unsigned c) {
    const bool continuation = c >= 0x80 && c <= 0xBF;
    switch (state) {
        case kStart:
            if (c < 0x80) return kStart;
            if (c >= 0xC2 && c <= 0xDF) return kOneMore;
            if (c == 0xE0) return kAfterE0;
            if (c == 0xED) return kAfterED;
            if (c >= 0xE1 && c <= 0xEF) return kTwoMore;
            if (c == 0xF0) return kAfterF0;
            if (c >= 0xF1 && c <= 0xF3) return kThreeMore;
            if (c == 0xF4) return kAfterF4;
            return kError;
        case kOneMore:
            return continuation ? kStart : kError;
        case kTwoMore:
            return continuation ? kOneMore : kError;
        case kThreeMore:
            return continuation ? kTwoMore : kError;
        case kAfterE0:
            return c >= 0xA0 && c <= 0xBF ? kOneMore : kError;
        case kAfterED:
            return c >= 0x80 && c <= 0x9F ? kOneMore : kError;
        case kAfterF0:
            return c >= 0x90 && c <= 0xBF ? kTwoMore : kError;
        case kAfterF4:
            return c >= 0x80 && c <= 0x8F ? kTwoMore : kError;
        default:
            return kError;
    }
}

constexpr std::array<std::uint64_t, 256> transition_words() {
    std::array<std::uint64_t, 256> words{};
    for (unsigned c = 0; c < 256; ++c) {
        for (std::uint64_t state = kStart; state <= kAfterF4; state += 6)
            words[c] |= next_state(state, c) << state;
    }
    return words;
}

constexpr std::array<std::uint64_t, 256> kTransitions = transition_words();

}  // namespace

void Utf8Validator::feed(std::string_view bytes) {
    if (!valid_) return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    std::uint64_t state = state_;
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        // ASCII between sequences is passed over a word at a time.
        if ((state & 63) == kStart && (w & 0x8080808080808080ull) == 0) {
            p += 8;
            continue;
        }
        // The state is the low 6 bits; what lies above them is never looked at.
        for (int i = 0; i < 8; ++i) state = kTransitions[p[i]] >> (state & 63);
        p += 8;
        if ((state & 63) == kError) break;
    }
    for (; p != end && (state & 63) != kError; ++p) state = kTransitions[*p] >> (state & 63);
    state_ = state & 63;
    valid_ = state_ != kError;
}

void Utf8Validator::finish() {
    if (state_ != kStart) valid_ = false;
}

std::size_t ascii_prefix_length(std::string_view bytes) {
    // Maps are mostly ASCII: look at sixteen bytes at a time, and find the first other
    // byte of a word without a loop over its bytes.
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    while (end - p >= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, p, sizeof a);
        std::memcpy(&b, p + 8, sizeof b);
        if (((a | b) & kHigh) != 0) {
            const std::size_t at =
                (a & kHigh) != 0 ? first_high_byte(a & kHigh) : 8 + first_high_byte(b & kHigh);
            return static_cast<std::size_t>(p - begin) + at;
        }
        p += 16;
    }
    if (end - p >= 8) {
        std::uint64_t a;
        std::memcpy(&a, p, sizeof a);
        if ((a & kHigh) != 0)
            return static_cast<std::size_t>(p - begin) + first_high_byte(a & kHigh);
        p += 8;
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
