#pragma once

// UTF-8 helpers: a streaming validity check (it decides how a map file is decoded) and
// character-position access, because field positions count code points, not bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mirelt {

// How Utf8Validator looks at the bytes: `fastest` checks whole blocks at once where the
// processor allows and decides exactly as `bytewise`, the state machine alone, does.
enum class Utf8Method { fastest, bytewise };

// Feed a byte stream in pieces of any size; valid() after finish() tells whether the
// whole stream was well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
class Utf8Validator {
  public:
    explicit Utf8Validator(Utf8Method method = Utf8Method::fastest) : method_(method) {}
    void feed(std::string_view bytes);
    void finish();
    bool valid() const { return valid_; }

  private:
    Utf8Method method_;
    bool valid_ = true;
    // Where the text stands between sequences or inside one, as the shift of its state
    // in the transition words of utf8.cpp; 0 between sequences.
    std::uint64_t state_ = 0;
};

// Length of the leading run of ASCII bytes (the whole text when it is all ASCII).
std::size_t ascii_prefix_length(std::string_view bytes);

// Characters `first` (1-based) onward, at most `count` of them, like Mid$; empty when
// the text is shorter.
std::string_view mid_chars(std::string_view text, std::size_t first, std::size_t count);

// The last character, or empty text.
std::string_view last_char(std::string_view text);

}  // namespace mirelt
