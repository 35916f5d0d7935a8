#include "scanner/directory_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "volume/little_endian.h"

namespace mirelt {
namespace {

constexpr std::uint8_t attr_volume = 0x08;
constexpr std::uint8_t attr_directory = 0x10;
constexpr std::uint8_t attr_long_name = 0x0F;
constexpr std::size_t max_slots = 20;  // 260 units, of which a name may use 255
constexpr std::size_t max_long_name_units = 255;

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
            // Only the units of its own slots: a name is read only when all of them came.
            std::fill_n(units_.begin(), seq * 13, 0xFFFF);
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
    // UTF-16 units before the 0 unit or the padding that ends the name.
    std::size_t length() const {
        std::size_t n = 0;
        while (n < count_ * 13 && units_[n] != 0 && units_[n] != 0xFFFF) ++n;
        return n;
    }
    std::string text() const {
        std::string out;
        append_text(out);
        return out;
    }
    void append_text(std::string& out) const {
        append_utf16_as_utf8(out, std::span<const std::uint16_t>(units_.data(), count_ * 13));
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

// One pass over a directory's entries; each kind of 32-byte entry has its own step.
class DirectoryParser {
  public:
    DirectoryParser(bool fat32, Cp932Decoder& cp932,
                    const std::function<void(const std::string&)>& warn)
        : fat32_(fat32), cp932_(cp932), warn_(warn) {}

    // False at the 0x00 entry that ends the directory.
    bool take(const std::uint8_t* e) {
        if (e[0] == 0x00) return false;
        if (e[0] == 0xE5) {
            deleted();
        } else if ((e[11] & 0x3F) == attr_long_name) {
            long_slot(e);
        } else {
            short_entry(e);
        }
        return true;
    }

    DirContents finish() {
        if (lfn_.pending()) ++orphans_;
        if (orphans_ > 0) {
            warn_(std::to_string(orphans_) + " run(s) of orphan long-name slots skipped");
        }
        return std::move(out_);
    }

  private:
    void deleted() {
        if (lfn_.pending()) ++orphans_;
        lfn_.clear();
        in_orphan_run_ = false;
    }

    void long_slot(const std::uint8_t* e) {
        if (lfn_.add(e)) {
            in_orphan_run_ = false;
            return;
        }
        if (!in_orphan_run_) ++orphans_;
        // A slot that starts a new name ends the run it broke off.
        in_orphan_run_ = !lfn_.pending();
    }

    void short_entry(const std::uint8_t* e) {
        in_orphan_run_ = false;
        std::span<const std::uint8_t, 11> raw(e, 11);
        std::size_t name_at = out_.names.size();
        bool long_name = take_long_name(raw, e[12]);
        std::uint8_t attr = e[11];
        if ((attr & attr_volume) || is_dot_entry(e)) {
            out_.names.resize(name_at);
            if ((attr & attr_volume) && !(attr & attr_directory) && out_.label.empty()) {
                take_label(e);
            }
            return;
        }
        if (!long_name) out_.names += short_name(raw, e[12], cp932_);
        DirEntry entry;
        entry.name_at = static_cast<std::uint32_t>(name_at);
        entry.name_length = static_cast<std::uint32_t>(out_.names.size() - name_at);
        entry.directory = attr & attr_directory;
        entry.start = le16(e + 26) | (fat32_ ? std::uint32_t{le16(e + 20)} << 16 : 0);
        entry.size = le32(e + 28);
        out_.entries.push_back(entry);
    }

    // Appends the long name the slots before this short entry give it to the names; false
    // when they give none.
    bool take_long_name(std::span<const std::uint8_t, 11> raw, std::uint8_t case_flags) {
        bool taken = false;
        if (lfn_.complete()) {
            if (std::size_t units = lfn_.length(); units > max_long_name_units) {
                warn_("long name of " + std::to_string(units) + " UTF-16 units is longer than " +
                      std::to_string(max_long_name_units) + "; the short name " +
                      short_name(raw, case_flags, cp932_) + " is used");
            } else if (lfn_.checksum() == short_name_checksum(raw)) {
                std::size_t before = out_.names.size();
                lfn_.append_text(out_.names);
                taken = out_.names.size() > before;
            } else {
                warn_("long name \"" + lfn_.text() + "\" does not match its short entry " +
                      short_name(raw, case_flags, cp932_) + " (checksum); the short name is used");
            }
        } else if (lfn_.pending()) {
            ++orphans_;
        }
        lfn_.clear();
        return taken;
    }

    void take_label(const std::uint8_t* e) {
        // A label is 11 characters without a dot.
        std::string text(reinterpret_cast<const char*>(e), 11);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out_.label = cp932_.decode(text);
    }

    bool fat32_;
    Cp932Decoder& cp932_;
    const std::function<void(const std::string&)>& warn_;
    DirContents out_;
    LongName lfn_;
    std::size_t orphans_ = 0;
    // Within one run of slots that fit nothing, only the first counts.
    bool in_orphan_run_ = false;
};

}  // namespace

DirContents read_directory(std::span<const std::uint8_t> bytes, bool fat32, Cp932Decoder& cp932,
                           const std::function<void(const std::string&)>& warn) {
    DirectoryParser parser(fat32, cp932, warn);
    for (std::size_t at = 0; at + 32 <= bytes.size() && parser.take(bytes.data() + at); at += 32) {
    }
    return parser.finish();
}

}  // namespace mirelt
