/*
 * Converts CP932 bytes to UTF-8 through one iconv descriptor, opened by the constructor and closed
 * by the destructor. The streaming form puts the bytes held from the last call before the new
 * ones; the one-shot form runs it as a single final chunk. A stream must end with a final call, or
 * held bytes are never written.
 */
#include "mapformat/cp932_decoder.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace mirelt {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

Cp932Decoder::Cp932Decoder() : cd_(iconv_open("UTF-8", "CP932")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
}

Cp932Decoder::~Cp932Decoder() {
    iconv_close(cd_);
}

void Cp932Decoder::decode(std::string_view bytes, bool final, std::string& out) {
    input_.assign(carry_);
    input_.append(bytes);
    carry_.clear();

    // One CP932 byte never needs more than three UTF-8 bytes, nor does U+FFFD.
    const std::size_t start = out.size();
    out.resize(start + input_.size() * 3 + 8);
    char* in = input_.data();
    std::size_t in_left = input_.size();
    char* dst = out.data() + start;
    std::size_t dst_left = out.size() - start;

    while (in_left > 0) {
        if (iconv(cd_, &in, &in_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) break;
        // EINVAL means the input ends inside a character: 0x82 alone is held, and 0xA0 in the next
        // call completes it.
        if (errno == EINVAL && !final) {
            carry_.assign(in, in_left);
            break;
        }
        if (errno != EILSEQ && errno != EINVAL) throw std::runtime_error("CP932 conversion failed");
        // Three bytes out for one skipped leaves room for three per remaining input byte.
        std::memcpy(dst, kReplacement.data(), kReplacement.size());
        dst += kReplacement.size();
        dst_left -= kReplacement.size();
        ++in;
        --in_left;
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
}

std::string Cp932Decoder::decode(std::string_view bytes) {
    carry_.clear();
    bool ascii = true;
    for (const char c : bytes) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(bytes);
    std::string out;
    decode(bytes, true, out);
    return out;
}

}  // namespace mirelt
