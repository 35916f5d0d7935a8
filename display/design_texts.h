#pragma once

// Texts the main window's boxes and frames carry from design time (UTF-8).

namespace mirelt {

inline constexpr const char* kText9Caption = "クラスタ数一覧表\n";
inline constexpr const char* kText15Caption = "/ﾚﾝｼﾞ\n";
inline constexpr const char* kFrame5DesignCaption = "Drive Infomation-3";

}  // namespace mirelt
