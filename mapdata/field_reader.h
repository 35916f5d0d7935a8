#pragma once

// Reads a cluster map file field by field with the delimited-text rules of the format:
// leading blanks are skipped; a field ends at a comma or at the end of its line (CR LF,
// LF or a lone CR); a field that begins with a double quote runs to the closing quote and
// whatever follows it up to the delimiter is skipped; a quote left open ends with its line;
// an empty line is one empty field. A Ctrl-Z (the DOS end-of-file mark) ends the input.
//
// The input is UTF-8 when the whole stream is valid UTF-8 (a leading byte order mark is
// dropped), code page 932 otherwise. Both read ASCII alike, so fields are read at once
// while the text is ASCII; at the first other byte the rest of the stream is checked
// ahead to decide, then reading goes on from there. Input is decoded chunk by chunk, so
// memory stays flat however large the file is. Fields come out as UTF-8.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "mapdata/numeric.h"
#include "mapformat/map_format.h"

namespace mirelt {

class Cp932Decoder;

enum class MapEncoding { utf8, cp932 };

class FieldReader {
  public:
    // A field longer than this fails the load rather than growing without bound.
    static constexpr std::size_t kMaxFieldBytes = std::size_t{1} << 20;

    // `in` must be seekable. `on_progress` is called after each chunk read ahead to
    // decide the encoding, so that a caller can keep its user interface running through
    // a long file. Read errors throw LoadError in every call below.
    explicit FieldReader(std::istream& in, std::function<void()> on_progress = {});
    ~FieldReader();
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // UTF-8 until a byte outside ASCII has been read and decided otherwise.
    MapEncoding encoding() const { return encoding_; }

    bool at_end() { return peek() < 0; }
    // Replaces `field` with the next field; at the end of the input it throws LoadError.
    void read_field(std::string& field);
    // Reads the next field as read_field would when it is one to nine digits and nothing
    // else (no blank, no quote) and its delimiter is already buffered, and gives its value;
    // otherwise reads nothing and returns false. Cluster numbers are such fields, and a map
    // holds one for every cluster: they are read in one pass over their digits, and their
    // text is kept only as last_number(), not copied into a string.
    bool read_plain_number(std::int32_t& value) {
        // Inline, as one word of at most seven digits and its delimiter: no loop, no
        // branch on the digits' count.
        const std::size_t buffered = text_.size() - pos_;
        if (buffered <= 8) return read_long_plain_number(value);
        const char* const begin = text_.data() + pos_;
        std::uint64_t w;
        std::memcpy(&w, begin, 8);
        const std::uint64_t others = non_digit_bytes(w);
        if (others == 0) return read_long_plain_number(value);
        const auto n = static_cast<std::size_t>(std::countr_zero(others)) / 8;
        const char delimiter = begin[n];
        if (n == 0 || (delimiter != map_format::kFieldSeparator && !is_line_end(delimiter))) {
            return false;
        }
        value = static_cast<std::int32_t>(eight_digits_value(pad_digits(w, n)));
        std::memcpy(last_number_, &w, 8);
        last_number_size_ = n;
        field_line_ = line_;
        line_ += is_line_end(delimiter) ? 1 : 0;
        // At most seven digits of at least nine bytes: the byte after the delimiter is
        // buffered too, so a CR LF is taken whole here.
        pos_ += n + 1 + (delimiter == '\r' && begin[n + 1] == '\n' ? 1 : 0);
        return true;
    }
    // The text of the number read_plain_number read last.
    std::string_view last_number() const { return {last_number_, last_number_size_}; }
    // The line (1-based) where the last field read starts: where a load that fails on it
    // failed. Line ends are counted as each field's delimiter is taken.
    std::uint64_t field_line() const { return field_line_; }

  private:
    static bool is_line_end(char c) { return c == '\r' || c == '\n'; }
    bool read_long_plain_number(std::int32_t& value);
    bool refill();
    void decide_encoding(std::size_t chunk_size);
    int peek() {
        return pos_ < text_.size() || refill() ? static_cast<unsigned char>(text_[pos_]) : -1;
    }
    void take_until(std::string& field, bool quoted);
    void skip_to_delimiter();
    void consume_delimiter();
    std::size_t read_chunk(char* dst, std::size_t size);

    std::istream& in_;
    std::function<void()> on_progress_;
    MapEncoding encoding_ = MapEncoding::utf8;
    bool decided_ = false;
    std::uint64_t offset_ = 0;  // bytes read from in_
    std::unique_ptr<Cp932Decoder> decoder_;
    std::string raw_;
    std::string text_;  // decoded UTF-8, consumed from pos_
    std::size_t pos_ = 0;
    bool input_done_ = false;
    bool first_chunk_ = true;
    char last_number_[16] = {};
    std::size_t last_number_size_ = 0;
    std::uint64_t line_ = 1;  // the line of the next byte
    std::uint64_t field_line_ = 1;
};

}  // namespace mirelt
