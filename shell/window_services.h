#pragma once

// What the main window does for the map loader besides drawing: the "File/Path Name"
// box, the drive list, the caption, the pointer, the beep, the message box and the
// processing of pending events. Texts are UTF-8.

#include <string>

namespace mirelt {

inline constexpr const char* kApplicationName = "Mirelt95";  // message box titles
inline constexpr const char* kDesignCaption = "Mirelt";
inline constexpr const char* kDriveCaptionPrefix = "ドライブ ";

class WindowServices {
  public:
    virtual ~WindowServices() = default;

    virtual void set_entry_text(const std::string& text) = 0;  // Text10
    // Selects the drive ("C:", any case) in Drive2; throws LoadFailure when the
    // drive table has no such drive.
    virtual void select_drive(const std::string& drive) = 0;
    virtual void set_caption(const std::string& caption) = 0;
    virtual void set_busy_pointer(bool busy) = 0;
    virtual void beep() = 0;
    virtual void message_box(const std::string& text) = 0;
    virtual void process_events() = 0;
};

}  // namespace mirelt
