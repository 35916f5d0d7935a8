#include "mapdata/field_reader.h"

#include "mapdata/cp932_decoder.h"
#include "mapdata/load_failure.h"
#include "mapdata/map_format.h"
#include "mapdata/utf8.h"

namespace mirelt {

using namespace map_format;

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

FieldReader::FieldReader(std::istream& in) : in_(in) {
    raw_.resize(kChunk);
    // Only the text before a Ctrl-Z is read, so only it decides the encoding. Its byte
    // is no trail byte in either encoding, so the first one ends the text in both.
    Utf8Validator validator;
    while (validator.valid()) {
        const std::size_t n = read_chunk(raw_.data(), raw_.size());
        if (n == 0) break;
        const std::string_view chunk(raw_.data(), n);
        const std::size_t eof = chunk.find(kEndOfFile);
        validator.feed(chunk.substr(0, eof));
        if (eof != std::string_view::npos) break;
    }
    validator.finish();
    if (!validator.valid()) {
        encoding_ = MapEncoding::cp932;
        decoder_ = std::make_unique<Cp932Decoder>();
    }
    in_.clear();
    in_.seekg(0);
    if (!in_) throw LoadFailure("cannot rewind the map file");
}

FieldReader::~FieldReader() = default;

std::size_t FieldReader::read_chunk(char* dst, std::size_t size) {
    in_.read(dst, static_cast<std::streamsize>(size));
    if (in_.bad()) throw LoadFailure("read error");
    return static_cast<std::size_t>(in_.gcount());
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

bool FieldReader::at_end() {
    return peek() < 0;
}

void FieldReader::take_until(std::string& field, bool quoted) {
    for (;;) {
        if (pos_ == text_.size() && !refill()) return;
        const char* const begin = text_.data() + pos_;
        const char* const end = text_.data() + text_.size();
        const char* p = begin;
        if (quoted) {
            while (p != end && *p != kQuote && !is_line_end(*p)) ++p;
        } else {
            while (p != end && *p != kFieldSeparator && !is_line_end(*p)) ++p;
        }
        if (field.size() + static_cast<std::size_t>(p - begin) > kMaxFieldBytes) {
            throw LoadFailure("field too long");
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
    if (c == kFieldSeparator || c == '\n') {
        ++pos_;
    } else if (c == '\r') {
        ++pos_;
        if (peek() == '\n') ++pos_;
    }
}

void FieldReader::read_field(std::string& field) {
    if (at_end()) throw LoadFailure("read past the end of the map file");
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
