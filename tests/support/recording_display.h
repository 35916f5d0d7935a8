#pragma once

// The loader's host, panel and map in one test double: it logs every call in order,
// resets and totals the statistics as the real panel does, fails the summary where the
// real one divides by zero, and knows a fixed set of drives.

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

class RecordingDisplay : public LoadHost, public LoadPanel, public LoadMap {
  public:
    explicit RecordingDisplay(AppState& state, std::set<std::string> drives = {"C:", "D:"})
        : state_(state), drives_(std::move(drives)) {}

    std::vector<std::string> log;
    // The call (its log entry's first word) that throws, as a painter or panel would
    // when a limit of theirs is passed; `throw_other` throws something else than LoadError.
    std::string throw_on;
    bool throw_other = false;
    // Run inside process_events and beep, after the call is logged.
    std::function<void()> on_events;
    std::function<void()> on_beep;

    // What the calls left, beside the log.
    std::string caption;
    bool busy = false;
    std::vector<std::string> messages;

    // LoadHost
    void set_busy_pointer(bool on) override {
        record(on ? "busy" : "idle");
        busy = on;
    }
    void beep() override {
        record("beep");
        if (on_beep) on_beep();
    }
    void message_box(const std::string& text) override {
        record("message " + text);
        messages.push_back(text);
    }
    void process_events() override {
        record("events");
        if (on_events) on_events();
    }
    void set_caption(const std::string& text) override {
        record("caption " + text);
        caption = text;
    }
    void select_drive(const std::string& drive) override {
        record("select " + drive);
        if (!drives_.contains(drive)) throw LoadError("no drive " + drive);
    }

    // LoadPanel
    void clear_figures() override {
        record("initial");
        clear_map_statistics(state_.stats);
    }
    void show_entry_text(const std::string& text) override { record("text " + text); }
    void show_drive_info() override { record("drive_info"); }
    void print_cat_table() override {
        record("table");
        complete_totals_row(state_.stats);
    }
    void show_summary() override {
        record("summary");
        // Like the real panel's summary, fail on the divisions by zero a load can leave.
        if (state_.drive.total_clusters - state_.drive.free_clusters == 0)
            throw LoadError("no used clusters");
        if (state_.stats.file_count == 0) throw LoadError("no sized files");
    }

    // LoadMap
    void setup_map() override { record("setup_map"); }
    void mark_map_end() override { record("mark_map_end"); }
    void set_bmp(std::int16_t np, std::int32_t mp) override {
        record("bmp " + std::to_string(np) + " " + std::to_string(mp));
    }

    void record(std::string entry) {
        const std::string name = entry.substr(0, entry.find(' '));
        log.push_back(std::move(entry));
        if (name != throw_on) return;
        if (throw_other) throw std::bad_alloc();
        throw LoadError("display failure");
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
