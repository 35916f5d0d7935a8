#include "mapdata/record_texts.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace mirelt {

namespace {

char* put_varint(char* out, std::size_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

std::size_t get_varint(const char* bytes, std::size_t& at) {
    std::size_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

// How many bytes the two begin with alike, compared eight at a time; the first byte that
// differs within a word is found from the word's bits, without a loop.
std::size_t common_prefix(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + k, 8);
        std::memcpy(&y, b.data() + k, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return k + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
            break;
        }
    }
    while (k < n && a[k] == b[k]) ++k;
    return k;
}

}  // namespace

void RecordTexts::clear() {
    bytes_.release();
    blocks_.release();
    last_.clear();
    last_.shrink_to_fit();
    count_ = 0;
}

// A record is its length, then (when not empty) how many bytes after its first it shares
// with the record before, its first byte and the rest. The first byte stands apart: it is
// the path number, which changes at every level of a folder while the path does not.
void RecordTexts::add(std::string_view record) {
    const bool block_start = count_ % kBlock == 0;
    if (block_start) blocks_.push_back(bytes_.size());
    std::size_t shared = 0;
    if (!block_start && !record.empty() && !last_.empty())
        shared = common_prefix(record.substr(1), std::string_view(last_).substr(1));
    // Two varints of at most ten bytes each, then at most the record itself.
    const std::size_t at = bytes_.size();
    bytes_.resize(at + 20 + record.size());
    char* out = put_varint(bytes_.data() + at, record.size());
    if (!record.empty()) {
        out = put_varint(out, shared);
        *out++ = record[0];
        const std::size_t rest = record.size() - 1 - shared;
        std::memcpy(out, record.data() + 1 + shared, rest);
        out += rest;
    }
    bytes_.resize(static_cast<std::size_t>(out - bytes_.data()));
    last_.assign(record);
    ++count_;
}

std::size_t RecordTexts::decode(std::size_t offset, std::string& text) const {
    const char* bytes = bytes_.data();
    const std::size_t size = get_varint(bytes, offset);
    if (size == 0) {
        text.clear();
        return offset;
    }
    const std::size_t shared = get_varint(bytes, offset);
    text.resize(1 + shared);  // keeps the shared bytes after the first
    text[0] = bytes[offset++];
    const std::size_t rest = size - 1 - shared;
    text.append(bytes + offset, rest);
    return offset + rest;
}

std::string RecordTexts::at(std::size_t index) const {
    std::size_t offset = blocks_[index / kBlock];
    std::string text;
    for (std::size_t i = index / kBlock * kBlock; i <= index; ++i) offset = decode(offset, text);
    return text;
}

const std::string& RecordTexts::Cursor::at(std::size_t index) {
    if (!started_ || index < next_ - 1 || index / kBlock > next_ / kBlock) {
        next_ = index / kBlock * kBlock;
        offset_ = texts_.blocks_[next_ / kBlock];
        started_ = true;
    } else if (index == next_ - 1) {
        return text_;
    }
    for (; next_ <= index; ++next_) offset_ = texts_.decode(offset_, text_);
    return text_;
}

void RecordTexts::shrink_to_fit() noexcept {
    bytes_.shrink_to_fit();
    blocks_.shrink_to_fit();
}

std::size_t RecordTexts::memory_bytes() const {
    return bytes_.capacity_bytes() + blocks_.capacity_bytes() + last_.capacity();
}

}  // namespace mirelt
