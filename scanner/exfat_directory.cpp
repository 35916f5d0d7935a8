/*
 * Steps through one exFAT directory's raw bytes and turns them into DirContents. run looks at the
 * type byte at each step and hands primary entries in use to primary, which picks a reader by type
 * and returns how many bytes to step over. file_set checks a File entry and its secondaries before
 * add_entry appends anything to out_, so a set with a broken structure leaves only a warning. A
 * wrong checksum or name hash is warned of, but the entry is still listed.
 */
#include "scanner/exfat_directory.h"

#include <algorithm>
#include <vector>

#include "scanner/names.h"
#include "volume/little_endian.h"

namespace mirelt {
namespace {

constexpr std::size_t entry_bytes = 32;
// Bits of the type byte, tested singly where the exact type does not matter: 0x85 is in use and
// primary, 0xC0 is in use and secondary.
constexpr std::uint8_t in_use = 0x80;
constexpr std::uint8_t secondary = 0x40;
constexpr std::uint8_t benign = 0x20;
constexpr std::uint8_t bitmap_type = 0x81, upcase_type = 0x82, label_type = 0x83, file_type = 0x85,
                       stream_type = 0xC0, name_type = 0xC1;
constexpr std::size_t name_units_per_entry = 15;

// Serves one directory: run moves out_ away, so a parser is used once. It holds references to the
// up-case table and to warn, which must outlive that run.
class DirectoryParser {
  public:
    DirectoryParser(std::span<const std::uint8_t> bytes, const UpcaseTable& upcase,
                    ExfatSystemEntries* system, const std::function<void(const std::string&)>& warn)
        : bytes_(bytes), upcase_(upcase), system_(system), warn_(warn) {}

    DirContents run() {
        std::size_t at = 0;
        while (at + entry_bytes <= bytes_.size()) {
            const std::uint8_t* e = bytes_.data() + at;
            const std::uint8_t type = e[0];
            if (type == 0) break;  // the end of the directory
            // Where file_set refuses a set it mostly steps over the File entry alone, so the set's
            // secondaries turn up here and are passed one by one.
            if (!(type & in_use) || (type & secondary)) {
                // Deleted entries and secondaries outside a set.
                at += entry_bytes;
                continue;
            }
            at += primary(at, type, e);
        }
        return std::move(out_);
    }

  private:
    // Reads the primary entry at `at`; returns the bytes it and its set take.
    std::size_t primary(std::size_t at, std::uint8_t type, const std::uint8_t* e) {
        switch (type) {
            case file_type:
                return file_set(at, e);
            case bitmap_type:
                if (system_) bitmap(e);
                return entry_bytes;
            case upcase_type:
                if (system_) upcase(e);
                return entry_bytes;
            case label_type:
                label(e);
                return entry_bytes;
            default:
                break;
        }
        // An unknown critical primary is warned of, a benign one is not. Both are stepped over
        // together with the secondaries counted in byte 1, so a count of 2 takes 96 bytes; a step
        // past the end just ends run's loop.
        if (!(type & benign)) {
            warn_("unknown critical directory entry of type " + hex2(type) + " skipped");
        }
        // Benign primaries (a volume GUID, padding) and their secondaries.
        return entry_bytes * (1 + std::size_t{e[1]});
    }

    static std::string hex2(std::uint8_t v) {
        static constexpr char digits[] = "0123456789ABCDEF";
        return std::string("0x") + digits[v >> 4] + digits[v & 15];
    }

    void add_entry(std::string_view name, bool directory, std::uint32_t start, std::uint64_t size,
                   bool contiguous) {
        DirEntry d;
        // The name starts where names ends now, so this is taken before the name is appended.
        d.name_at = static_cast<std::uint32_t>(out_.names.size());
        d.name_length = static_cast<std::uint32_t>(name.size());
        d.directory = directory;
        d.start = start;
        d.size = size;
        d.contiguous = contiguous;
        out_.names += name;
        out_.entries.push_back(d);
    }

    void bitmap(const std::uint8_t* e) {
        const std::uint32_t start = le32(e + 20);
        const std::uint64_t length = le64(e + 24);
        // The first bitmap says what is allocated; a second one (TexFAT) is listed too.
        const bool first = (e[1] & 1) == 0;
        // Only the first entry with bit 0 of its flags clear fills *system; a later one is listed
        // under the second name and does not replace it. Neither is marked contiguous, so their
        // clusters are looked up in the FAT.
        if (first && !system_->bitmap_found) {
            system_->bitmap_found = true;
            system_->bitmap_start = start;
            system_->bitmap_length = length;
            add_entry(allocation_bitmap_name, false, start, length, false);
        } else {
            add_entry("<Allocation Bitmap 2>", false, start, length, false);
        }
    }

    void upcase(const std::uint8_t* e) {
        if (system_->upcase_found) {
            warn_("a second up-case table entry skipped");
            return;
        }
        system_->upcase_found = true;
        system_->upcase_checksum = le32(e + 4);
        system_->upcase_start = le32(e + 20);
        system_->upcase_length = le64(e + 24);
        add_entry(upcase_table_name, false, system_->upcase_start, system_->upcase_length, false);
    }

    void label(const std::uint8_t* e) {
        // At most 11 characters, 22 bytes from offset 2, are taken whatever the count byte says,
        // so the reads stay inside the entry.
        const std::size_t count = std::min<std::size_t>(e[1], 11);
        std::vector<std::uint16_t> units(count);
        for (std::size_t i = 0; i < count; ++i) units[i] = le16(e + 2 + 2 * i);
        out_.label = utf16_to_utf8(units);
    }

    // A File entry's set; returns the bytes it takes (the File entry alone when the set is
    // broken, so that the entries after it are still read).
    std::size_t file_set(std::size_t at, const std::uint8_t* e) {
        const std::size_t count = e[1];
        const std::size_t set_bytes = entry_bytes * (count + 1);
        // The smallest set is a stream extension and one name entry. The largest is 18 because a
        // name of 255 characters takes 17 name entries, and the stream extension is one more.
        if (count < 2 || count > 18) {
            warn_("a file entry set of " + std::to_string(count) +
                  " secondary entries (2 to 18 are possible) skipped");
            return entry_bytes;
        }
        // Past this test the whole set lies inside bytes_, so the reads through stream need no
        // bounds test of their own. Returning all the bytes left ends run's loop.
        if (at + set_bytes > bytes_.size()) {
            warn_("a file entry set runs past the end of the directory; skipped");
            return bytes_.size() - at;
        }
        const std::span<const std::uint8_t> set = bytes_.subspan(at, set_bytes);
        const std::uint8_t* stream = e + entry_bytes;
        if (stream[0] != stream_type) {
            warn_("a file entry set without its stream extension entry skipped");
            return entry_bytes;
        }
        const std::size_t name_length = stream[3];
        // Rounded up: 15 characters take one name entry, 16 take two. The + 1 in the test below is
        // the stream extension, which counts as a secondary too.
        const std::size_t name_entries =
            (name_length + name_units_per_entry - 1) / name_units_per_entry;
        if (name_length == 0 || name_entries + 1 > count) {
            warn_("a file entry set whose name of " + std::to_string(name_length) +
                  " characters does not fit its " + std::to_string(count) +
                  " secondary entries skipped");
            return entry_bytes;
        }
        std::vector<std::uint16_t> units;
        units.reserve(name_entries * name_units_per_entry);
        for (std::size_t k = 0; k < count - 1; ++k) {
            const std::uint8_t* s = stream + entry_bytes * (k + 1);
            if (k < name_entries) {
                if (s[0] != name_type) {
                    warn_("a file entry set with a broken name skipped");
                    return entry_bytes;
                }
                for (std::size_t u = 0; u < name_units_per_entry; ++u) {
                    units.push_back(le16(s + 2 + 2 * u));
                }
            } else if (!(s[0] & in_use)) {
                warn_("a file entry set with a secondary entry not in use skipped");
                return entry_bytes;
            }
            // Further secondaries (vendor extensions) are skipped, as the format allows.
        }
        // Name entries are read whole, so what lies past the name's length is cut off before the
        // hash is taken.
        units.resize(name_length);
        // Must come before set_name, which replaces characters in units: the stored hash belongs
        // to the name as it is on the disk.
        const bool hash_matches = upcase_.name_hash(units) == le16(stream + 4);
        std::string name = set_name(units);
        if (exfat_set_checksum(set) != le16(e + 2)) {
            warn_(name + ": the entry set's checksum does not match; listed as it stands");
        }
        if (!hash_matches) warn_(name + ": the name's hash does not match; listed as it stands");
        const bool directory = (le16(e + 4) & 0x10) != 0;
        const bool allocated = (stream[1] & 1) != 0;
        const bool contiguous = (stream[1] & 2) != 0;
        // Without the allocation bit the start is taken as 0 and the run flag is dropped, while
        // the size is kept.
        const std::uint32_t start = allocated ? le32(stream + 20) : 0;
        add_entry(name, directory, start, le64(stream + 24), allocated && contiguous);
        return set_bytes;
    }

    // UTF-8 of the name; "<" and ">" (which no exFAT name may hold, so that the system
    // entries' names stay their own) become "_".
    std::string set_name(std::vector<std::uint16_t>& units) {
        bool odd = false;
        for (std::uint16_t& u : units) {
            if (u == '<' || u == '>' || u == 0 || u == 0xFFFF) {
                u = '_';
                odd = true;
            }
        }
        std::string name = utf16_to_utf8(units);
        if (odd) warn_(name + ": characters that no exFAT name holds are shown as _");
        return name;
    }

    std::span<const std::uint8_t> bytes_;
    const UpcaseTable& upcase_;
    ExfatSystemEntries* system_;
    const std::function<void(const std::string&)>& warn_;
    DirContents out_;
};

}  // namespace

DirContents read_exfat_directory(std::span<const std::uint8_t> bytes, const UpcaseTable& upcase,
                                 ExfatSystemEntries* system,
                                 const std::function<void(const std::string&)>& warn) {
    return DirectoryParser(bytes, upcase, system, warn).run();
}

// Rotates the 16-bit sum right by one bit, then adds the next byte, so the order of the bytes
// counts. For 0x85 then 0x02: the sum 0x0085 is odd, so it becomes 0x8000 + 0x42 + 0x02 = 0x8044.
std::uint16_t exfat_set_checksum(std::span<const std::uint8_t> set) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i == 2 || i == 3) continue;
        sum = static_cast<std::uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + set[i]);
    }
    return sum;
}

}  // namespace mirelt
