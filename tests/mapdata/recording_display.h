#pragma once

// A LoadDisplay that logs every call in order, resets and totals the statistics as the
// real panels do, and knows a fixed set of drives.

#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "mapdata/load_display.h"
#include "mapdata/load_failure.h"
#include "mapdata/map_statistics.h"
#include "mapdata/state.h"

namespace mirelt::test {

class RecordingDisplay : public LoadDisplay {
  public:
    explicit RecordingDisplay(AppState& state, std::set<std::string> drives = {"C:", "D:"})
        : state_(state), drives_(std::move(drives)) {}

    std::vector<std::string> log;
    // The call (its log entry's first word) that throws, as a painter or panel would
    // when a limit of theirs is passed; `throw_other` throws something else than LoadFailure.
    std::string throw_on;
    bool throw_other = false;

    void initial() override {
        record("initial");
        clear_map_statistics(state_.stats);
    }
    void show_entry_text(const std::string& text) override { record("text " + text); }
    void select_drive(const std::string& drive) override {
        record("select " + drive);
        if (!drives_.contains(drive)) throw LoadFailure("no drive " + drive);
    }
    void set_caption(const std::string& caption) override { record("caption " + caption); }
    void set_busy_pointer(bool busy) override { record(busy ? "busy" : "idle"); }
    void beep() override { record("beep"); }
    void message_box(const std::string& text) override { record("message " + text); }
    void process_events() override {
        record("events");
        if (on_events) on_events();
    }
    void show_drive_info() override { record("drive_info"); }
    void show_summary() override {
        record("summary");
        // Like the real panel's summary, fail on the divisions by zero a load can leave.
        if (state_.drive.total_clusters - state_.drive.free_clusters == 0)
            throw LoadFailure("no used clusters");
        if (state_.stats.file_count == 0) throw LoadFailure("no sized files");
    }
    void setup_map() override { record("setup_map"); }
    void mark_map_end() override { record("mark_map_end"); }
    void set_bmp(std::int16_t np, std::int32_t mp) override {
        record("bmp " + std::to_string(np) + " " + std::to_string(mp));
    }
    void print_cat_table() override {
        record("table");
        complete_totals_row(state_.stats);
    }

    std::function<void()> on_events;

    void record(std::string entry) {
        const std::string name = entry.substr(0, entry.find(' '));
        log.push_back(std::move(entry));
        if (name != throw_on) return;
        if (throw_other) throw std::bad_alloc();
        throw LoadFailure("display failure");
    }

    std::size_t count(const std::string& entry) const {
        std::size_t n = 0;
        for (const auto& e : log) n += e == entry;
        return n;
    }

  private:
    AppState& state_;
    std::set<std::string> drives_;
};

}  // namespace mirelt::test
