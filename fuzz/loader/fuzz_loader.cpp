// Any input ends a load either in success (table, summary, beep) or in the one failure
// message, with consistent counts; never a crash, a hang or another outcome.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "mapdata/load_failure.h"
#include "mapdata/map_loader.h"
#include "mapdata/map_statistics.h"
#include "mapdata/numeric.h"

namespace {

using namespace mirelt;

void check(bool ok) {
    if (!ok) std::abort();
}

class NullDisplay : public LoadDisplay {
  public:
    explicit NullDisplay(AppState& state) : state_(state) {}
    int messages = 0, beeps = 0, tables = 0, summaries = 0;
    std::string message;

    void initial() override { clear_map_statistics(state_.stats); }
    void show_entry_text(const std::string&) override {}
    void select_drive(const std::string& drive) override {
        if (drive != "D:") throw LoadFailure("no drive");
    }
    void set_caption(const std::string&) override {}
    void set_busy_pointer(bool) override {}
    void beep() override { ++beeps; }
    void message_box(const std::string& text) override {
        ++messages;
        message = text;
    }
    void process_events() override {}
    void show_drive_info() override {}
    void show_summary() override { ++summaries; }
    void setup_map() override {}
    void mark_map_end() override {}
    void set_bmp(std::int16_t np, std::int32_t) override { check(np >= 0 && np <= 9); }
    void print_cat_table() override {
        ++tables;
        complete_totals_row(state_.stats);
    }

  private:
    AppState& state_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    try {
        (void)read_number(bytes);
    } catch (const LoadFailure&) {
    }

    AppState state;
    NullDisplay display(state);
    MapLoader loader(state, display);
    std::istringstream in(bytes);
    loader.disp_map(in, "fuzz.mxt");
    check(!loader.running());
    if (display.messages > 0) {
        check(display.messages == 1 && display.beeps == 0);
        check(display.message == MapLoader::failure_message("fuzz.mxt"));
        return 0;
    }
    check(display.beeps == 1 && display.tables == 1 && display.summaries == 1);
    int files_binned = 0;
    for (const std::int16_t bin : state.stats.fill_hist) files_binned += bin;
    check(static_cast<float>(files_binned) == state.stats.file_count);
    for (const auto& row : state.stats.cat_table)
        check(row[kTotal] == row[kDirs] + row[kFiles] + row[kContiguous] + row[kNonContiguous]);
    return 0;
}
