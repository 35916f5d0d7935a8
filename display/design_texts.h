#pragma once

// Texts of the main window's frames (UTF-8); the text boxes' are in display/controls.h.

namespace mirelt {

inline constexpr const char* kFrame5DesignCaption = "Drive Infomation-3";
// The histogram frame's caption after a clear, and the start of it with the file count.
inline constexpr const char kFrame5Bare[] = "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 =   )";
inline constexpr const char kFrame5Prefix[] = "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 =";

}  // namespace mirelt
