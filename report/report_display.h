#pragma once

// The loader's display for mirelt-report: draws nothing, records what the viewer would
// have shown, and fails where the viewer's displays fail, so the report's outcome is the
// viewer's.

#include <optional>
#include <string>
#include <vector>

#include "mapdata/load_display.h"
#include "mapdata/state.h"
#include "platform/drive_table.h"

namespace mirelt {

// What a load showed, beyond the shared state.
struct ShownRecord {
    bool drive_info_shown = false;  // a header record's four figures were read
    bool table_printed = false;
    bool summary_shown = false;
    std::string caption;
    std::string selected_drive;
    std::string entry_text;              // Text10 as the load left it
    std::optional<std::string> message;  // the message box, when the load failed
};

class ReportDisplay : public LoadDisplay {
  public:
    ReportDisplay(AppState& state, std::vector<Drive> drives);

    const ShownRecord& shown() const { return shown_; }

    void initial() override;
    void show_entry_text(const std::string& text) override { shown_.entry_text = text; }
    void select_drive(const std::string& drive) override;
    void set_caption(const std::string& caption) override { shown_.caption = caption; }
    void set_busy_pointer(bool) override {}
    void beep() override {}
    void message_box(const std::string& text) override { shown_.message = text; }
    void process_events() override {}
    void show_drive_info() override;
    void show_summary() override;
    void setup_map() override {}
    void mark_map_end() override {}
    void set_bmp(std::int16_t, std::int32_t) override {}
    void print_cat_table() override;

  private:
    AppState& state_;
    std::vector<Drive> drives_;
    ShownRecord shown_;
};

}  // namespace mirelt
