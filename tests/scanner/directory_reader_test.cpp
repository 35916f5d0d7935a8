// Directory bytes built slot by slot: how long names are assembled and how slots that
// fit nothing are reported.

#include "scanner/directory_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/scanner/hand_built_image.h"

namespace mirelt {
namespace {

using test::checksum_of;
using test::long_slot;
using test::short_entry;
using test::Slot;

struct Read {
    DirContents contents;
    std::vector<std::string> warnings;
};

// Lays the slots end to end as one directory's bytes and runs read_directory over them. The
// callback holds r by reference, so each warning lands in the returned Read in the order it was
// given. No end marker is added: the buffer simply stops after the last slot.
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
    // The slot with the highest number comes first on disk. 0x43 is the last-slot flag 0x40 plus
    // 3: the name's 34 characters need three slots of 13. Each slot carries the checksum of the
    // 11-byte short name, which ties it to the short entry that follows.
    Read r = read({long_slot(0x43, name, sum), long_slot(0x02, name, sum),
                   long_slot(0x01, name, sum), short_entry("ALONGN~1   ", 5, 10)});
    ASSERT_EQ(r.contents.entries.size(), 1u);
    EXPECT_EQ(r.contents.name(r.contents.entries[0]), name);
    EXPECT_EQ(r.contents.entries[0].start, 5u);
    EXPECT_TRUE(r.warnings.empty());
}

struct OrphanCase {
    const char* name;
    std::vector<Slot> slots;
    // The number the single warning must state, not the number of warnings.
    std::size_t runs;
    std::vector<std::string> names;
};

TEST(DirectoryReader, CountsEachRunOfOrphanSlotsOnce) {
    const std::string text = "another name in three slots";
    std::uint8_t a = checksum_of("A          "), b = checksum_of("B          ");
    // The text has 27 characters, so a whole name needs slots 0x43, 0x02 and 0x01. In the third
    // case the slots before the second 0x43 form one run, although their checksums differ, and the
    // complete name after them is still used. A deleted entry (0xE5) also parts the slots from the
    // short entry, which then keeps its short name.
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
        for (const DirEntry& e : r.contents.entries) names.emplace_back(r.contents.name(e));
        EXPECT_EQ(names, c.names) << c.name;
        // The reader gives one summary for the whole directory; ASSERT stops here if it is absent,
        // before warnings[0] is read.
        ASSERT_EQ(r.warnings.size(), 1u) << c.name;
        EXPECT_EQ(r.warnings[0],
                  std::to_string(c.runs) + " run(s) of orphan long-name slots skipped")
            << c.name;
    }
}

// A long name holds at most 255 UTF-16 units; the 20 slots that carry one have room for
// 260, and a name that fills more than 255 of them is refused.
TEST(DirectoryReader, RefusesALongNameOfMoreThan255Units) {
    struct Case {
        std::size_t units;
        bool refused;
    };
    for (Case c : {Case{254, false}, Case{255, false}, Case{256, true}, Case{260, true}}) {
        std::string name(c.units, 'x');
        std::vector<Slot> slots = test::named_entry(name, "XXXXXX~1   ", 7, 1, 0x20);
        // Lengths from 248 to 260 fill 20 slots of 13 units, so the four cases differ in the unit
        // count alone; the 21st slot is the short entry.
        ASSERT_EQ(slots.size(), 21u);
        Read r = read(slots);
        ASSERT_EQ(r.contents.entries.size(), 1u) << c.units;
        EXPECT_EQ(r.contents.name(r.contents.entries[0]), c.refused ? "XXXXXX~1" : name) << c.units;
        EXPECT_EQ(r.contents.entries[0].start, 7u);
        if (c.refused) {
            ASSERT_EQ(r.warnings.size(), 1u) << c.units;
            EXPECT_EQ(r.warnings[0], "long name of " + std::to_string(c.units) +
                                         " UTF-16 units is longer than 255; the short name "
                                         "XXXXXX~1 is used");
        } else {
            EXPECT_TRUE(r.warnings.empty()) << c.units;
        }
    }
}

}  // namespace
}  // namespace mirelt
