// The block check decides as the byte-wise state machine does on any input, fed whole or
// in pieces: the first byte gives the length of the pieces (0: whole), the rest is the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mapdata/utf8.h"

namespace {

using namespace mirelt;

bool decide(Utf8Method method, std::string_view text, std::size_t piece) {
    Utf8Validator v(method);
    if (piece == 0) {
        v.feed(text);
    } else {
        for (std::size_t at = 0; at < text.size(); at += piece) v.feed(text.substr(at, piece));
    }
    v.finish();
    return v.valid();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (decide(Utf8Method::fastest, text, piece) != decide(Utf8Method::bytewise, text, piece))
        std::abort();
    return 0;
}
