// The map writer's header may wait for its free count while entries are written: the
// bytes must be those of a header written first, and the count asked for once, when the
// header is first written out.

#include "scanner/map_writer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "tests/scanner/string_sink.h"

namespace mirelt {
namespace {

using test::StringSink;

// Entries with chains of `clusters` numbers each, about `bytes` of map in all.
void write_entries(MapWriter& map, std::size_t bytes) {
    std::vector<std::uint32_t> chain(1000);
    std::iota(chain.begin(), chain.end(), 100000u);
    for (std::size_t written = 0, n = 0; written < bytes; written += 8000, ++n) {
        map.entry(1, "\\DIR\\file " + std::to_string(n) + ".dat", 4096000, chain);
    }
}

std::string map_with_count_first(std::size_t bytes) {
    StringSink sink;
    MapWriter map(sink);
    map.header("C:", 512, 4096, 123456, 4186121);
    write_entries(map, bytes);
    map.finish();
    return sink.text;
}

struct LaterCase {
    const char* name;
    std::size_t bytes;  // of entries; the writer writes out at 1 MiB
    bool settle;        // settle_header() before finish()
};

class HeaderLater : public testing::TestWithParam<LaterCase> {};

TEST_P(HeaderLater, WritesTheBytesOfAHeaderWrittenFirst) {
    const LaterCase& c = GetParam();
    StringSink sink;
    MapWriter map(sink);
    int asked = 0;
    map.header(
        "C:", 512, 4096,
        [&] {
            ++asked;
            EXPECT_EQ(sink.writes, 0) << "asked for after the map was written out";
            return 123456u;
        },
        4186121);
    write_entries(map, c.bytes);
    if (c.settle) {
        map.settle_header();
        EXPECT_EQ(asked, 1);
        write_entries(map, 20000);
    }
    map.finish();
    EXPECT_EQ(asked, 1);
    std::string expected = map_with_count_first(c.bytes);
    if (c.settle) {
        StringSink more;
        MapWriter tail(more);
        write_entries(tail, 20000);
        tail.finish();
        expected += more.text;
    }
    ASSERT_EQ(sink.text.size(), expected.size());
    EXPECT_TRUE(sink.text == expected);
    EXPECT_EQ(sink.text.rfind("0/C:\\\r\n512,4096,123456,4186121\r\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderLater,
                         testing::Values(LaterCase{"no_entries", 0, false},
                                         LaterCase{"less_than_a_write", 50000, false},
                                         LaterCase{"several_writes", 3500000, false},
                                         LaterCase{"settled_then_more", 50000, true},
                                         LaterCase{"settled_after_writes", 2500000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelt
