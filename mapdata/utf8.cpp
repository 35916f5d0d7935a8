#include "mapdata/utf8.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// Blocks of 32 bytes are checked at once where the processor has AVX2. At each byte c,
// with p1, p2, p3 the bytes before it, the text is well-formed exactly when
//   1. c is a continuation byte (80 to BF) if and only if p1 >= C0, p2 >= E0 or p3 >= F0
//      (a lead byte asks for one, two or three of them, and nothing else may ask);
//   2. p1 is none of C0, C1 (overlong pairs) and F5 to FF (past U+10FFFF), and
//   3. a second byte lies in the narrower range its lead allows: A0 to BF after E0, 80 to
//      9F after ED, 90 to BF after F0, 80 to 8F after F4.
// Rules 2 and 3 ask only about p1 and c: each failure they look for is a bit set in three
// tables, by the high and the low half of p1 and by the high half of c, so one AND of
// three lookups finds them all. What comes before the first block is taken as ASCII: the
// caller starts at the start of a sequence. The sequence the last block may leave open is
// the caller's: it goes on with the DFA from where that sequence starts.
constexpr std::ptrdiff_t kBlockBytes = 32;

#if defined(__x86_64__) || defined(__i386__)

enum Failure : std::uint8_t {
    kOverlongE0 = 1,     // E0 80..9F
    kSurrogate = 2,      // ED A0..BF
    kOverlongF0 = 4,     // F0 80..8F
    kPastMaxF4 = 8,      // F4 90..BF
    kOverlongPair = 16,  // C0, C1
    kPastMaxLead = 32,   // F5..FF
};

[[gnu::target("avx2")]] const unsigned char* check_blocks_avx2(const unsigned char* p,
                                                               const unsigned char* const end) {
    constexpr char kAny = kOverlongPair | kPastMaxLead;
    // Indexed by p1's high half.
    const __m256i by_p1_high = _mm256_setr_epi8(
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kOverlongPair, 0, kOverlongE0 | kSurrogate,
        kOverlongF0 | kPastMaxF4 | kPastMaxLead, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kOverlongPair,
        0, kOverlongE0 | kSurrogate, kOverlongF0 | kPastMaxF4 | kPastMaxLead);
    // By p1's low half.
    const __m256i by_p1_low = _mm256_setr_epi8(
        kOverlongE0 | kOverlongF0 | kOverlongPair, kOverlongPair, 0, 0, kPastMaxF4, kPastMaxLead,
        kPastMaxLead, kPastMaxLead, kPastMaxLead, kPastMaxLead, kPastMaxLead, kPastMaxLead,
        kPastMaxLead, kSurrogate | kPastMaxLead, kPastMaxLead, kPastMaxLead,
        kOverlongE0 | kOverlongF0 | kOverlongPair, kOverlongPair, 0, 0, kPastMaxF4, kPastMaxLead,
        kPastMaxLead, kPastMaxLead, kPastMaxLead, kPastMaxLead, kPastMaxLead, kPastMaxLead,
        kPastMaxLead, kSurrogate | kPastMaxLead, kPastMaxLead, kPastMaxLead);
    // By c's high half.
    const __m256i by_c_high = _mm256_setr_epi8(
        kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kOverlongE0 | kOverlongF0 | kAny,
        kOverlongE0 | kPastMaxF4 | kAny, kSurrogate | kPastMaxF4 | kAny,
        kSurrogate | kPastMaxF4 | kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny,
        kAny, kAny, kOverlongE0 | kOverlongF0 | kAny, kOverlongE0 | kPastMaxF4 | kAny,
        kSurrogate | kPastMaxF4 | kAny, kSurrogate | kPastMaxF4 | kAny, kAny, kAny, kAny, kAny);
    const __m256i low_half = _mm256_set1_epi8(0x0F);
    // Saturating subtraction of these leaves a byte nonzero where it asks for a
    // continuation byte one, two or three places on.
    const __m256i asks_1 = _mm256_set1_epi8(static_cast<char>(0xBF));
    const __m256i asks_2 = _mm256_set1_epi8(static_cast<char>(0xDF));
    const __m256i asks_3 = _mm256_set1_epi8(static_cast<char>(0xEF));
    const __m256i below_c0 = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i zero = _mm256_setzero_si256();

    __m256i previous = zero;
    __m256i failures = zero;
    const unsigned char* q = p;
    for (; end - q >= kBlockBytes; q += kBlockBytes) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
        // The block shifted by one, two and three bytes, the last block's end coming in.
        const __m256i joined = _mm256_permute2x128_si256(previous, c, 0x21);
        const __m256i p1 = _mm256_alignr_epi8(c, joined, 15);
        const __m256i p2 = _mm256_alignr_epi8(c, joined, 14);
        const __m256i p3 = _mm256_alignr_epi8(c, joined, 13);
        // Rule 1: equal masks (0 or FF) where c is a continuation byte exactly when
        // nothing asks for one.
        const __m256i continuation = _mm256_cmpgt_epi8(below_c0, c);  // signed: 80..BF
        const __m256i asking = _mm256_or_si256(
            _mm256_subs_epu8(p1, asks_1),
            _mm256_or_si256(_mm256_subs_epu8(p2, asks_2), _mm256_subs_epu8(p3, asks_3)));
        const __m256i unasked = _mm256_cmpeq_epi8(asking, zero);
        failures = _mm256_or_si256(failures, _mm256_cmpeq_epi8(continuation, unasked));
        // Rules 2 and 3.
        const __m256i p1_high = _mm256_and_si256(_mm256_srli_epi16(p1, 4), low_half);
        const __m256i p1_low = _mm256_and_si256(p1, low_half);
        const __m256i c_high = _mm256_and_si256(_mm256_srli_epi16(c, 4), low_half);
        failures = _mm256_or_si256(
            failures, _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(by_p1_high, p1_high),
                                                        _mm256_shuffle_epi8(by_p1_low, p1_low)),
                                       _mm256_shuffle_epi8(by_c_high, c_high)));
        previous = c;
    }
    if (_mm256_testz_si256(failures, failures) == 0) return nullptr;
    // The DFA goes on from the last sequence's start: the last byte before q that is no
    // continuation byte, if one of the last three is.
    for (const unsigned char* s = q - 1; s >= q - 3; --s) {
        if ((*s & 0xC0) != 0x80) return s;
    }
    return q;
}

// Where the DFA goes on after the blocks from p (the start of a sequence) on were found
// well-formed, or nullptr when they were not; p itself when there is no block check.
const unsigned char* check_blocks(const unsigned char* p, const unsigned char* const end) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? check_blocks_avx2(p, end) : p;
}
#else
const unsigned char* check_blocks(const unsigned char* p, const unsigned char*) {
    return p;
}
#endif

// The DFA from `state` over [p, end), until the end or an error.
std::uint64_t run_bytewise(std::uint64_t state, const unsigned char* p,
                           const unsigned char* const end) {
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
        if ((state & 63) == kError) return kError;
    }
    for (; p != end && (state & 63) != kError; ++p) state = kTransitions[*p] >> (state & 63);
    return state & 63;
}

}  // namespace

void Utf8Validator::feed(std::string_view bytes) {
    if (!valid_) return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    std::uint64_t state = state_;
    if (method_ == Utf8Method::fastest) {
        // A sequence carried over from the last piece ends within three bytes; from the
        // start of a sequence on, whole blocks are checked at once.
        while (p != end && state != kStart && state != kError)
            state = (kTransitions[*p++] >> state) & 63;
        if (state == kStart && end - p >= kBlockBytes) {
            p = check_blocks(p, end);
            if (p == nullptr) {
                state_ = kError;
                valid_ = false;
                return;
            }
        }
    }
    state_ = run_bytewise(state, p, end);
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
