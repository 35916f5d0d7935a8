#pragma once

// Code page 932 (Shift_JIS as Windows writes it) to UTF-8, for the map reader (a stream
// decoded chunk by chunk) and the scanner (one short name at a time). Plain C++ on iconv.

#include <iconv.h>

#include <string>
#include <string_view>

namespace mirelt {

class Cp932Decoder {
  public:
    Cp932Decoder();  // std::runtime_error when the system has no CP932 converter
    ~Cp932Decoder();
    Cp932Decoder(const Cp932Decoder&) = delete;
    Cp932Decoder& operator=(const Cp932Decoder&) = delete;

    // Appends the UTF-8 text of `bytes` to `out`. A double-byte character split across two
    // calls is held back for the next one; at `final` it is malformed. A byte that is not
    // CP932 becomes U+FFFD and decoding resumes at the next byte, so a malformed lead byte
    // never swallows a following comma or line end.
    void decode(std::string_view bytes, bool final, std::string& out);

    // The UTF-8 text of `bytes` alone, with the same replacements; a character cut off at
    // the end is malformed. Any bytes held back by the streaming form are dropped first.
    std::string decode(std::string_view bytes);

  private:
    iconv_t cd_;
    std::string carry_;
    std::string input_;
};

}  // namespace mirelt
