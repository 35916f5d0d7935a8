/*
 * Forwards each call of the loader to the part that carries it out: map drawing to the painter,
 * figures and tables to the statistics panel, the rest to the window services. It adds no steps of
 * its own, so the order of calls is left to the loader. The painter and the panel work on one
 * shared state.
 */
#pragma once

// The loader's display as the main window gives it: the map painter, the statistics
// panel and the window services, all on the same controls.

#include "display/map_painter.h"
#include "mapdata/load_display.h"
#include "shell/window_services.h"
#include "stats/stats_panel.h"

namespace mirelt {

class WindowLoadDisplay : public LoadDisplay {
  public:
    WindowLoadDisplay(AppState& state, WindowControls& controls, WindowServices& services);

    StatsPanel& stats() { return stats_; }
    MapPainter& painter() { return painter_; }

    void initial() override { stats_.initial(); }
    void show_entry_text(const std::string& text) override { services_.set_entry_text(text); }
    void select_drive(const std::string& drive) override { services_.select_drive(drive); }
    void set_caption(const std::string& caption) override { services_.set_caption(caption); }
    void set_busy_pointer(bool busy) override { services_.set_busy_pointer(busy); }
    void beep() override { services_.beep(); }
    void message_box(const std::string& text) override { services_.message_box(text); }
    void process_events() override { services_.process_events(); }

    void show_drive_info() override { stats_.show_drive_info(); }
    void show_summary() override { stats_.show_summary(); }

    void setup_map() override { painter_.setup_map(); }
    void mark_map_end() override { painter_.mark_map_end(); }
    void set_bmp(std::int16_t np, std::int32_t mp) override { painter_.set_bmp(np, mp); }

    void print_cat_table() override { stats_.print_cat_table(); }

  private:
    // Held by reference, so the services must outlive this object. The panel's beep callback
    // captures `this` and reads this member, so the object must stay where it was built.
    WindowServices& services_;
    MapPainter painter_;
    StatsPanel stats_;
};

}  // namespace mirelt
