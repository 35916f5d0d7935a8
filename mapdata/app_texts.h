#pragma once

// The program's own name and the captions built from it, shared by every window (UTF-8).

namespace mirelt {

inline constexpr const char* kApplicationTitle = "Mirelt95";  // message boxes, dialogs
inline constexpr const char* kDesignCaption = "Mirelt";       // the main window before a drive
inline constexpr const char* kDriveCaptionPrefix = "ドライブ ";

}  // namespace mirelt
