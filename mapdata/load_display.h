#pragma once

// Everything the loader shows goes through this interface, so a load runs with the
// real window, a test double or the report tool. Any operation may throw LoadFailure,
// which ends the load through its failure path.

#include <cstdint>
#include <string>

namespace mirelt {

class LoadDisplay {
  public:
    virtual ~LoadDisplay() = default;

    // Statistics panel: clears every surface, statistic and text box.
    virtual void initial() = 0;

    // Window services.
    virtual void show_entry_text(const std::string& text) = 0;  // Text10, "File/Path Name"
    // Selects the drive (two characters, e.g. "C:") in Drive2; a drive the system
    // does not have throws LoadFailure.
    virtual void select_drive(const std::string& drive) = 0;
    virtual void set_caption(const std::string& caption) = 0;
    virtual void set_busy_pointer(bool busy) = 0;
    virtual void beep() = 0;
    virtual void message_box(const std::string& text) = 0;  // OK button, title "Mirelt95"
    virtual void process_events() = 0;

    // Drive summary and fill histogram.
    virtual void show_drive_info() = 0;
    virtual void show_summary() = 0;

    // Map painter.
    virtual void setup_map() = 0;
    virtual void mark_map_end() = 0;
    virtual void set_bmp(std::int16_t np, std::int32_t mp) = 0;

    // Category table.
    virtual void print_cat_table() = 0;
};

}  // namespace mirelt
