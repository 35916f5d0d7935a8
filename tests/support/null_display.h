#pragma once

// The loader's host, panel and map in one test double that draws nothing: it resets and
// totals the statistics as the real panel does and counts what a load ends with, cheaply
// enough for the fuzzer and the benchmarks.

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "mapdata/load_display.h"
#include "mapdata/load_failure.h"
#include "mapdata/map_statistics.h"
#include "mapdata/state.h"

namespace mirelt::test {

class NullDisplay : public LoadHost, public LoadPanel, public LoadMap {
  public:
    // `drives`: the drives the system has; none given, every drive is there.
    explicit NullDisplay(AppState& state, std::optional<std::set<std::string>> drives = {})
        : state_(state), drives_(std::move(drives)) {}

    int messages = 0, beeps = 0, tables = 0, summaries = 0;
    std::string message;  // the last message box
    // The lowest and highest path number drawn, as the map painter would see them.
    std::int16_t lowest_np = std::numeric_limits<std::int16_t>::max();
    std::int16_t highest_np = std::numeric_limits<std::int16_t>::min();

    bool failed() const { return messages > 0; }

    // LoadHost
    void set_busy_pointer(bool) override {}
    void beep() override { ++beeps; }
    void message_box(const std::string& text) override {
        ++messages;
        message = text;
    }
    void process_events() override {}
    void set_caption(const std::string&) override {}
    void select_drive(const std::string& drive) override {
        if (drives_ && !drives_->contains(drive)) throw LoadError("no drive " + drive);
    }

    // LoadPanel
    void clear_figures() override { clear_map_statistics(state_.stats); }
    void show_entry_text(const std::string&) override {}
    void show_drive_info() override {}
    void print_cat_table() override {
        ++tables;
        complete_totals_row(state_.stats);
    }
    void show_summary() override { ++summaries; }

    // LoadMap
    void setup_map() override {}
    void mark_map_end() override {}
    void set_bmp(std::int16_t np, std::int32_t) override {
        if (np < lowest_np) lowest_np = np;
        if (np > highest_np) highest_np = np;
    }

  private:
    AppState& state_;
    std::optional<std::set<std::string>> drives_;
};

}  // namespace mirelt::test
