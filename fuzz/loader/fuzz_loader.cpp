// Any input ends a load either in success (table, summary, beep) or in the one failure
// message, with consistent counts; never a crash, a hang or another outcome.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "mapdata/load_failure.h"
#include "mapdata/map_loader.h"
#include "mapdata/map_statistics.h"
#include "mapdata/numeric.h"
#include "mapformat/map_format.h"
#include "tests/support/null_display.h"

namespace {

using namespace mirelt;

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    try {
        (void)read_number(bytes);
    } catch (const LoadError&) {
    }

    AppState state;
    test::NullDisplay display(state, std::set<std::string>{"D:"});
    MapLoader loader(state, display, display, display);
    std::istringstream in(bytes);
    loader.disp_map(in, "fuzz.mxt");
    check(!loader.running());
    check(display.lowest_np >= map_format::kMinPathNumber &&
          display.highest_np <= map_format::kMaxPathNumber);
    if (display.messages > 0) {
        check(display.messages == 1 && display.beeps == 0);
        // The one text, then the reason on a line of its own.
        check(display.message.starts_with(MapLoader::failure_message("fuzz.mxt") + "\n") &&
              display.message.find('\n', MapLoader::failure_message("fuzz.mxt").size() + 1) ==
                  std::string::npos);
        return 0;
    }
    check(display.beeps == 1 && display.tables == 1 && display.summaries == 1);
    int files_binned = 0;
    for (const std::int32_t bin : state.stats.fill_hist) files_binned += bin;
    check(static_cast<float>(files_binned) == state.stats.file_count);
    for (const auto& row : state.stats.cat_table)
        check(row[kTotal] == row[kDirs] + row[kFiles] + row[kContiguous] + row[kNonContiguous]);
    return 0;
}
