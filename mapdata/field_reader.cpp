#include "mapdata/field_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mapdata/load_failure.h"
#include "mapdata/utf8.h"
#include "mapformat/cp932_decoder.h"
#include "mapformat/map_format.h"

namespace mirelt {

using namespace map_format;

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The first byte of [p, end) that is `stop`, CR or LF, or end. Sixteen bytes at a time
// where SSE2 is there (on every x86-64), else eight: an entry record runs to tens of bytes.
const char* find_delimiter(const char* p, const char* const end, char stop) {
#if defined(__SSE2__)
    const __m128i stops = _mm_set1_epi8(stop);
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i found = _mm_or_si128(
            _mm_cmpeq_epi8(w, stops), _mm_or_si128(_mm_cmpeq_epi8(w, crs), _mm_cmpeq_epi8(w, lfs)));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found)); mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
        const std::uint64_t stops = kOnes * static_cast<unsigned char>(stop);
        constexpr std::uint64_t crs = kOnes * '\r', lfs = kOnes * '\n';
        // The high bit of each zero byte; the lowest one set is exactly the first zero.
        const auto zeros = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, sizeof w);
            const std::uint64_t found = zeros(w ^ stops) | zeros(w ^ crs) | zeros(w ^ lfs);
            if (found != 0) return p + std::countr_zero(found) / 8;
            p += 8;
        }
    }
    while (p != end && *p != stop && *p != '\r' && *p != '\n') ++p;
    return p;
}

}  // namespace

FieldReader::FieldReader(std::istream& in, std::function<void()> on_progress)
    : in_(in), on_progress_(std::move(on_progress)) {
    raw_.resize(kChunk);
}

FieldReader::~FieldReader() = default;

std::size_t FieldReader::read_chunk(char* dst, std::size_t size) {
    in_.read(dst, static_cast<std::streamsize>(size));
    if (in_.bad()) throw LoadError("read error");
    const auto n = static_cast<std::size_t>(in_.gcount());
    offset_ += n;
    return n;
}

// text_ holds the raw chunk just read, and every byte before it was ASCII. Only the text
// before a Ctrl-Z is read, so only it decides. Its byte is no trail byte in either
// encoding, so the first one ends the text in both.
void FieldReader::decide_encoding(std::size_t chunk_size) {
    const std::string_view chunk(text_);
    const std::size_t eof = chunk.find(kEndOfFile);
    const std::string_view text = chunk.substr(0, eof);
    const std::size_t ascii = ascii_prefix_length(text);
    if (ascii == text.size()) {
        // All ASCII so far: undecided until the text ends.
        decided_ = chunk_size == 0 || eof != std::string_view::npos;
        return;
    }
    decided_ = true;
    Utf8Validator validator;
    validator.feed(text.substr(ascii));
    if (validator.valid() && eof == std::string_view::npos) {
        // Read the rest ahead, then come back to just after this chunk.
        const std::uint64_t resume = offset_;
        for (;;) {
            const std::size_t n = read_chunk(raw_.data(), raw_.size());
            if (on_progress_) on_progress_();
            if (n == 0) break;
            const std::string_view ahead(raw_.data(), n);
            const std::size_t ahead_eof = ahead.find(kEndOfFile);
            validator.feed(ahead.substr(0, ahead_eof));
            if (!validator.valid() || ahead_eof != std::string_view::npos) break;
        }
        if (offset_ != resume) {
            in_.clear();
            in_.seekg(static_cast<std::streamoff>(resume));
            if (!in_) throw LoadError("cannot rewind the map file");
            offset_ = resume;
        }
    }
    validator.finish();
    if (validator.valid()) return;
    encoding_ = MapEncoding::cp932;
    decoder_ = std::make_unique<Cp932Decoder>();
    const std::string bytes = std::move(text_);
    text_.clear();
    decoder_->decode(bytes, false, text_);
}

bool FieldReader::refill() {
    text_.clear();
    pos_ = 0;
    while (text_.empty() && !input_done_) {
        std::size_t n = 0;
        if (encoding_ == MapEncoding::utf8) {
            text_.resize(kChunk);
            n = read_chunk(text_.data(), text_.size());
            text_.resize(n);
            if (!decided_) decide_encoding(n);
        } else {
            n = read_chunk(raw_.data(), raw_.size());
            decoder_->decode(std::string_view(raw_.data(), n), n == 0, text_);
        }
        if (n == 0) input_done_ = true;
        // Ctrl-Z marks the end of a DOS text file; whatever follows it is not text.
        if (const std::size_t eof = text_.find(kEndOfFile); eof != std::string::npos) {
            text_.resize(eof);
            input_done_ = true;
        }
        if (first_chunk_ && encoding_ == MapEncoding::utf8 && text_.starts_with(kBom)) {
            pos_ = kBom.size();
        }
        if (n > 0) first_chunk_ = false;
        if (pos_ == text_.size()) {
            text_.clear();
            pos_ = 0;
        }
    }
    return !text_.empty();
}

void FieldReader::take_until(std::string& field, bool quoted) {
    for (;;) {
        if (pos_ == text_.size() && !refill()) return;
        const char* const begin = text_.data() + pos_;
        const char* const end = text_.data() + text_.size();
        const char* const p = find_delimiter(begin, end, quoted ? kQuote : kFieldSeparator);
        if (field.size() + static_cast<std::size_t>(p - begin) > kMaxFieldBytes) {
            throw LoadError("field too long");
        }
        field.append(begin, p);
        pos_ += static_cast<std::size_t>(p - begin);
        if (p != end) return;
    }
}

void FieldReader::skip_to_delimiter() {
    for (int c = peek(); c >= 0 && c != kFieldSeparator && !is_line_end(static_cast<char>(c));
         c = peek())
        ++pos_;
}

void FieldReader::consume_delimiter() {
    const int c = peek();
    if (c == kFieldSeparator) {
        ++pos_;
    } else if (c == '\n') {
        ++pos_;
        ++line_;
    } else if (c == '\r') {
        ++pos_;
        ++line_;
        if (peek() == '\n') ++pos_;
    }
}

bool FieldReader::read_long_plain_number(std::int32_t& value) {
    const char* const begin = text_.data() + pos_;
    const std::size_t buffered = text_.size() - pos_;
    std::size_t n = 0;
    std::uint32_t v = 0;
    for (; n < buffered && n <= 9; ++n) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(begin[n])) - '0';
        if (digit > 9) break;
        v = v * 10 + digit;  // ten digits wrap, but they are refused below
    }
    if (n == 0 || n > 9 || n == buffered) return false;
    if (begin[n] != kFieldSeparator && !is_line_end(begin[n])) return false;
    std::memcpy(last_number_, begin, n);
    last_number_size_ = n;
    field_line_ = line_;
    pos_ += n;
    value = static_cast<std::int32_t>(v);
    consume_delimiter();
    return true;
}

void FieldReader::read_field(std::string& field) {
    if (at_end()) throw LoadError("the file ends inside a record");
    field_line_ = line_;
    field.clear();
    int c = peek();
    while (c == ' ' || c == '\t') {
        ++pos_;
        c = peek();
    }
    if (c == kQuote) {
        ++pos_;
        take_until(field, true);
        if (peek() == kQuote) {
            ++pos_;
            skip_to_delimiter();
        }
    } else {
        take_until(field, false);
    }
    consume_delimiter();
}

}  // namespace mirelt
