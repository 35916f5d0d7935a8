#include "scanner/directory_reader.h"

#include <array>

#include "scanner/little_endian.h"

namespace mirelt {
namespace {

constexpr std::uint8_t attr_volume = 0x08;
constexpr std::uint8_t attr_directory = 0x10;
constexpr std::uint8_t attr_long_name = 0x0F;
constexpr std::size_t max_slots = 20;  // 255 characters

// Long-name slots gathered so far, waiting for their short entry.
class LongName {
  public:
    bool pending() const { return count_ != 0; }
    void clear() { count_ = 0; }

    // Takes one slot; false when it does not continue the slots before it (they and the
    // new slot are then orphans, unless the new one starts a fresh name).
    bool add(const std::uint8_t* e) {
        std::uint8_t ord = e[0];
        std::size_t seq = ord & 0x1F;
        if (ord & 0x40) {
            bool was_clean = !pending();
            count_ = 0;
            if (seq == 0 || seq > max_slots || (ord & 0xA0)) return false;
            count_ = seq;
            next_ = seq;
            checksum_ = e[13];
            units_.fill(0xFFFF);
            store(e, seq);
            return was_clean;
        }
        if (!pending() || seq != next_ || (ord & 0xE0) || e[13] != checksum_) {
            count_ = 0;
            return false;
        }
        store(e, seq);
        return true;
    }

    bool complete() const { return pending() && next_ == 0; }
    std::uint8_t checksum() const { return checksum_; }
    std::string text() const {
        return utf16_to_utf8(std::span<const std::uint16_t>(units_.data(), count_ * 13));
    }

  private:
    void store(const std::uint8_t* e, std::size_t seq) {
        static constexpr std::array<int, 13> offsets = {1,  3,  5,  7,  9,  14, 16,
                                                        18, 20, 22, 24, 28, 30};
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            units_[(seq - 1) * 13 + i] = le16(e + offsets[i]);
        }
        next_ = seq - 1;
    }

    std::array<std::uint16_t, max_slots * 13> units_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::uint8_t checksum_ = 0;
};

bool is_dot_entry(const std::uint8_t* e) {
    static constexpr char dot[] = ".          ";
    static constexpr char dotdot[] = "..         ";
    auto same = [&](const char* s) {
        for (int i = 0; i < 11; ++i) {
            if (e[i] != static_cast<std::uint8_t>(s[i])) return false;
        }
        return true;
    };
    return same(dot) || same(dotdot);
}

}  // namespace

DirContents read_directory(std::span<const std::uint8_t> bytes, bool fat32, Cp932Decoder& cp932,
                           const std::function<void(const std::string&)>& warn) {
    DirContents out;
    LongName lfn;
    std::size_t orphans = 0;
    // Within one run of slots that fit nothing, only the first counts.
    bool in_orphan_run = false;
    auto orphaned = [&] { ++orphans; };
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        const std::uint8_t* e = bytes.data() + at;
        if (e[0] == 0x00) break;
        std::uint8_t attr = e[11];
        if (e[0] == 0xE5) {
            if (lfn.pending()) orphaned();
            lfn.clear();
            in_orphan_run = false;
            continue;
        }
        if ((attr & 0x3F) == attr_long_name) {
            if (lfn.add(e)) {
                in_orphan_run = false;
            } else {
                if (!in_orphan_run) orphaned();
                // A slot that starts a new name ends the run it broke off.
                in_orphan_run = !lfn.pending();
            }
            continue;
        }
        in_orphan_run = false;
        std::span<const std::uint8_t, 11> raw(e, 11);
        std::string long_name;
        if (lfn.complete()) {
            if (lfn.checksum() == short_name_checksum(raw)) {
                long_name = lfn.text();
            } else {
                warn("long name \"" + lfn.text() + "\" does not match its short entry " +
                     short_name(raw, e[12], cp932) + " (checksum); the short name is used");
            }
        } else if (lfn.pending()) {
            orphaned();
        }
        lfn.clear();
        if (attr & attr_volume) {
            if (!(attr & attr_directory) && out.label.empty()) {
                // A label is 11 characters without a dot.
                std::string text(reinterpret_cast<const char*>(e), 11);
                while (!text.empty() && text.back() == ' ') text.pop_back();
                out.label = cp932.decode(text);
            }
            continue;
        }
        if (is_dot_entry(e)) continue;
        DirEntry entry;
        entry.name = long_name.empty() ? short_name(raw, e[12], cp932) : std::move(long_name);
        entry.directory = attr & attr_directory;
        entry.start = le16(e + 26) | (fat32 ? std::uint32_t{le16(e + 20)} << 16 : 0);
        entry.size = le32(e + 28);
        out.entries.push_back(std::move(entry));
    }
    if (lfn.pending()) orphaned();
    if (orphans > 0) {
        warn(std::to_string(orphans) + " run(s) of orphan long-name slots skipped");
    }
    return out;
}

}  // namespace mirelt
