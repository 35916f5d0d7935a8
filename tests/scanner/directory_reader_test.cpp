// Directory bytes built slot by slot: how long names are assembled and how slots that
// fit nothing are reported.

#include "scanner/directory_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace mirelt {
namespace {

using Slot = std::array<std::uint8_t, 32>;

Slot short_entry(const char (&name)[12], std::uint16_t cluster, std::uint32_t size) {
    Slot e{};
    std::memcpy(e.data(), name, 11);
    e[11] = 0x20;
    e[26] = cluster & 0xFF;
    e[27] = cluster >> 8;
    for (int i = 0; i < 4; ++i) e[28 + i] = (size >> (8 * i)) & 0xFF;
    return e;
}

// Slot `ord` of a long name: its 13 characters from text (ASCII), 0 and 0xFFFF after it.
Slot long_slot(std::uint8_t ord, const std::string& text, std::uint8_t checksum) {
    static constexpr int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    Slot e{};
    e[0] = ord;
    e[11] = 0x0F;
    e[13] = checksum;
    std::size_t first = (static_cast<std::size_t>(ord & 0x1F) - 1) * 13;
    for (std::size_t i = 0; i < 13; ++i) {
        std::size_t at = first + i;
        std::uint16_t unit = at < text.size()    ? static_cast<std::uint8_t>(text[at])
                             : at == text.size() ? 0
                                                 : 0xFFFF;
        e[offsets[i]] = unit & 0xFF;
        e[offsets[i] + 1] = unit >> 8;
    }
    return e;
}

std::uint8_t checksum_of(const char (&name)[12]) {
    std::uint8_t raw[11];
    std::memcpy(raw, name, 11);
    return short_name_checksum(std::span<const std::uint8_t, 11>(raw, 11));
}

struct Read {
    DirContents contents;
    std::vector<std::string> warnings;
};

Read read(const std::vector<Slot>& slots) {
    std::vector<std::uint8_t> bytes;
    for (const Slot& s : slots) bytes.insert(bytes.end(), s.begin(), s.end());
    Cp932Decoder cp932;
    Read r;
    r.contents =
        read_directory(bytes, false, cp932, [&](const std::string& w) { r.warnings.push_back(w); });
    return r;
}

TEST(DirectoryReader, AssemblesLongNamesInReverseSlotOrder) {
    const std::string name = "a long name that takes three slots";
    std::uint8_t sum = checksum_of("ALONGN~1   ");
    Read r = read({long_slot(0x43, name, sum), long_slot(0x02, name, sum),
                   long_slot(0x01, name, sum), short_entry("ALONGN~1   ", 5, 10)});
    ASSERT_EQ(r.contents.entries.size(), 1u);
    EXPECT_EQ(r.contents.entries[0].name, name);
    EXPECT_EQ(r.contents.entries[0].start, 5u);
    EXPECT_TRUE(r.warnings.empty());
}

struct OrphanCase {
    const char* name;
    std::vector<Slot> slots;
    std::size_t runs;
    std::vector<std::string> names;
};

TEST(DirectoryReader, CountsEachRunOfOrphanSlotsOnce) {
    const std::string text = "another name in three slots";
    std::uint8_t a = checksum_of("A          "), b = checksum_of("B          ");
    std::vector<OrphanCase> cases = {
        {"first slot missing: the two left are one run",
         {long_slot(0x02, text, a), long_slot(0x01, text, a), short_entry("A          ", 3, 1)},
         1,
         {"A"}},
        {"two runs parted by a short entry",
         {long_slot(0x02, text, a), long_slot(0x01, text, a), short_entry("A          ", 3, 1),
          long_slot(0x02, text, b), long_slot(0x01, text, b), short_entry("B          ", 4, 1)},
         2,
         {"A", "B"}},
        {"a name cut off by a new one, which then stands",
         {long_slot(0x43, text, a), long_slot(0x03, text, b) /* wrong: starts nothing */,
          long_slot(0x01, text, b), long_slot(0x43, text, b), long_slot(0x02, text, b),
          long_slot(0x01, text, b), short_entry("B          ", 4, 1)},
         1,
         {text}},
        {"slots cut off by a deleted entry",
         {long_slot(0x43, text, a), long_slot(0x02, text, a), Slot{0xE5},
          short_entry("A          ", 3, 1)},
         1,
         {"A"}},
    };
    for (const OrphanCase& c : cases) {
        Read r = read(c.slots);
        std::vector<std::string> names;
        for (const DirEntry& e : r.contents.entries) names.push_back(e.name);
        EXPECT_EQ(names, c.names) << c.name;
        ASSERT_EQ(r.warnings.size(), 1u) << c.name;
        EXPECT_EQ(r.warnings[0],
                  std::to_string(c.runs) + " run(s) of orphan long-name slots skipped")
            << c.name;
    }
}

}  // namespace
}  // namespace mirelt
