#pragma once

// What a load shows goes through three interfaces, so a load runs with the real window,
// a test double or the report tool: the host window's services, the statistics panel and
// the cluster map. Any operation may throw LoadError, which ends the load through its
// failure path. Texts are UTF-8.

#include <cstdint>
#include <string>

namespace mirelt {

// What the window around the drawings does for a load.
class LoadHost {
  public:
    virtual ~LoadHost() = default;

    virtual void set_busy_pointer(bool busy) = 0;
    virtual void beep() = 0;
    virtual void message_box(const std::string& text) = 0;  // OK button, title "Mirelt95"
    virtual void process_events() = 0;
    virtual void set_caption(const std::string& caption) = 0;
    // Selects the drive (two characters, e.g. "C:", any case) in Drive2; a drive the
    // system does not have throws LoadError.
    virtual void select_drive(const std::string& drive) = 0;
};

// The category table, the drive and summary boxes, the fill histogram and Text10.
class LoadPanel {
  public:
    virtual ~LoadPanel() = default;

    // Clears every surface, statistic and text box.
    virtual void clear_figures() = 0;
    virtual void show_entry_text(const std::string& text) = 0;  // Text10, "File/Path Name"
    virtual void show_drive_info() = 0;
    virtual void print_cat_table() = 0;
    virtual void show_summary() = 0;
};

// The cluster map and its rulers.
class LoadMap {
  public:
    virtual ~LoadMap() = default;

    virtual void setup_map() = 0;
    virtual void mark_map_end() = 0;
    virtual void set_bmp(std::int16_t np, std::int32_t mp) = 0;
};

}  // namespace mirelt
