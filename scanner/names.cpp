/*
 * Turns the name bytes of directory entries into UTF-8. A short name is cut into base and
 * extension, each decoded from CP932 and then lower-cased if its flag asks for it. A long name has
 * its leading ASCII run copied directly, and the rest goes through append_utf8() one code point at
 * a time.
 */
#include "scanner/names.h"

namespace mirelt {

std::uint8_t short_name_checksum(std::span<const std::uint8_t, 11> raw) {
    std::uint8_t sum = 0;
    // Rotates the sum right by one bit, then adds the byte modulo 256: a sum of 0x01 becomes 0x80,
    // and adding 0x41 gives 0xC1. The raw bytes count, padding blanks included.
    for (std::uint8_t b : raw) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + b);
    return sum;
}

std::string short_name(std::span<const std::uint8_t, 11> raw, std::uint8_t case_flags,
                       Cp932Decoder& cp932) {
    auto part = [&](std::size_t from, std::size_t len, bool lower) {
        std::string bytes(reinterpret_cast<const char*>(raw.data()) + from, len);
        // 0xE5 as the first byte marks a deleted entry on disk, so a name that really begins with
        // it is stored with 0x05. This applies to the base only.
        if (from == 0 && !bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0x05) {
            bytes[0] = static_cast<char>(0xE5);
        }
        while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
        // Decode first: a CP932 trail byte can look like an ASCII capital.
        std::string text = cp932.decode(bytes);
        if (lower) {
            for (char& c : text) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return text;
    };
    // The two flags work separately: "README  TXT" with only 0x08 set gives "readme.TXT".
    std::string name = part(0, 8, case_flags & 0x08);
    std::string ext = part(8, 3, case_flags & 0x10);
    return ext.empty() ? name : name + "." + ext;
}

// For example U+3042 takes three bytes, E3 81 82. The code point is not checked, so callers must
// pass neither a surrogate nor a value above 0x10FFFF.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void append_utf16_as_utf8(std::string& out, std::span<const std::uint16_t> units) {
    std::size_t i = 0;
    // Most names are ASCII: those units go straight across.
    while (i < units.size() && units[i] != 0 && units[i] < 0x80) ++i;
    // out may already hold text, which stays in front of the name.
    std::size_t at = out.size();
    out.resize(at + i);
    for (std::size_t k = 0; k < i; ++k) out[at + k] = static_cast<char>(units[k]);
    for (; i < units.size() && units[i] != 0 && units[i] != 0xFFFF; ++i) {
        char32_t u = units[i];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high surrogate in the last
        // unit has no partner and falls to the next branch.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, U'\uFFFD');
        } else {
            append_utf8(out, u);
        }
    }
}

std::string utf16_to_utf8(std::span<const std::uint16_t> units) {
    std::string out;
    append_utf16_as_utf8(out, units);
    return out;
}

}  // namespace mirelt
