#pragma once

// UTF-8 helpers: a streaming validity check (it decides how a map file is decoded) and
// character-position access, because field positions count code points, not bytes.

#include <cstddef>
#include <string_view>

namespace mirelt {

// Feed a byte stream in pieces of any size; valid() after finish() tells whether the
// whole stream was well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
class Utf8Validator {
  public:
    void feed(std::string_view bytes);
    void finish();
    bool valid() const { return valid_; }

  private:
    bool valid_ = true;
    int pending_ = 0;          // continuation bytes still expected
    unsigned char lo_ = 0x80;  // allowed range of the next continuation byte
    unsigned char hi_ = 0xBF;
};

// Length of the leading run of ASCII bytes (the whole text when it is all ASCII).
std::size_t ascii_prefix_length(std::string_view bytes);

// Characters `first` (1-based) onward, at most `count` of them, like Mid$; empty when
// the text is shorter.
std::string_view mid_chars(std::string_view text, std::size_t first, std::size_t count);

// The last character, or empty text.
std::string_view last_char(std::string_view text);

}  // namespace mirelt
