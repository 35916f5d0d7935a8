#pragma once

// The bare labels of the statistics text boxes and the histogram frame's caption.
// The boxes start with these after a clear; the figures are appended to them.

namespace mirelt {

inline constexpr const char kText1Label[] = "クラスタ不連続率(%) =  ";
inline constexpr const char kText2Label[] = "セクタ長 = ";
inline constexpr const char kText3Label[] = "クラスタ長 = ";
inline constexpr const char kText4Label[] = "クラスタ総数 = ";
inline constexpr const char kText5Label[] = "空クラスタ数 = ";
inline constexpr const char kText6Label[] = "ドライブ使用率 （％）  = ";
inline constexpr const char kText7Label[] = "ドライブ空容量(ﾊﾞｲﾄ) = ";
inline constexpr const char kText8Label[] = "ドライブ全容量(ﾊﾞｲﾄ) = ";
inline constexpr const char kText11Label[] = "使用クラスタ数 = ";
inline constexpr const char kText12Label[] = "(       )";
inline constexpr const char kText13Label[] = "ドライブ使用量(ﾊﾞｲﾄ) = ";
inline constexpr const char kText14Label[] = "ファイル長総計(ﾊﾞｲﾄ) = ";

inline constexpr const char kFrame5Bare[] = "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 =   )";
inline constexpr const char kFrame5Prefix[] = "ｸﾗｽﾀ使用状況(ﾌｧｲﾙ数 =";

}  // namespace mirelt
