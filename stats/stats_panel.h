#pragma once

// The category table (Picture2), the drive information boxes, the fill histogram
// (Picture4, Picture6, Picture7) and the clearing of every display before a load.

#include <functional>

#include "display/window_controls.h"
#include "mapdata/load_display.h"
#include "mapdata/state.h"

namespace mirelt {

class StatsPanel : public LoadPanel {
  public:
    // `beep` sounds the system beep (between the table's rows and its totals).
    StatsPanel(AppState& state, WindowControls& controls, std::function<void()> beep);

    // The category table's fixed scale (0, 0)-(1005, 90) on Picture2, set once at startup
    // before the first `clear_figures`; nothing in this panel changes it afterwards.
    void set_table_scale();

    void clear_figures() override;
    void show_entry_text(const std::string& text) override;
    void show_drive_info() override;
    void print_cat_table() override;
    void show_summary() override;

  private:
    AppState& state_;
    WindowControls& controls_;
    std::function<void()> beep_;
};

}  // namespace mirelt
