#pragma once

// The main window's controls, one row each: where they stand, what their text boxes
// show after a clear, the longest text each result box can be given, the Tab order and
// mirelt-report's window lines. The layout, the widgets, the font fitting, the
// statistics panel and the report all read these rows, so a new text box is one row in
// kTextBoxes and the code that fills it.

#include <array>
#include <cstddef>
#include <string>

namespace mirelt {

// A design placement in twips, inside the holder's client area.
struct Twips {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class BoxKind {
    line,     // a single-line result box
    lines,    // a multi-line result box, centred
    caption,  // borderless, keeps its design text and font; takes no focus
};

struct TextBoxRow {
    int number;  // Text<number>: the object name, the name users and mirelt-report use
    int frame;   // Frame<frame> holds it; 0 for the window's client area
    Twips place;
    BoxKind kind;
    // The text before the figure; the box shows it alone after a clear. A caption's
    // design text.
    const char* label;
    // What follows the label at its widest; the box's font is fitted to label + widest.
    // nullptr: the box is not fitted (the captions keep their fonts, the path box
    // shortens its text).
    const char* widest;
    // Shown after a clear instead of the label alone, where the figure stands inside it.
    const char* cleared;
    int tab;        // its turn in the Tab order after Drive2; 0: takes no focus
    bool reported;  // mirelt-report prints it as a `Text<number>` line
};

// Widest figures of a real drive: byte counts of 128 TiB (FAT's largest, 2^28 clusters
// of 512 KiB, and the largest SD card's); eight hex digits (a negative count shows its
// 32-bit form) in the widest digit of the font; the percentages at 100.
inline constexpr const char kWidestBytes[] = "140,737,488,355,328";
inline constexpr const char kWidestHex[] = "DDDDDDDDH";

// Text12 holds a FAT16 drive's "(65,525)" at its frame's size. A wider count (a large
// drive's used clusters) grows it to the left, its right edge kept under Text11's
// figure, as far as this left edge in Frame2, where nothing else stands; a clear puts
// it back. Only a count wider than that makes its frame smaller.
inline constexpr int kGrowingBox = 12;
inline constexpr int kGrowingBoxLeftmost = 984;

// The text boxes in number order, from Text1.
// clang-format off
inline constexpr std::array kTextBoxes = {
//            n  frame  left   top width height  kind               label                           widest       cleared       tab reported
  TextBoxRow{ 1, 2, {  48,  288, 2300,  300}, BoxKind::line,    "クラスタ不連続率(%) =  ",  "100.00",     nullptr,      2, true},
  TextBoxRow{ 2, 2, {  48,  600, 2300,  300}, BoxKind::line,    "セクタ長 = ",              kWidestHex,   nullptr,      3, true},
  TextBoxRow{ 3, 2, {  48,  912, 2300,  300}, BoxKind::line,    "クラスタ長 = ",            kWidestHex,   nullptr,      4, true},
  TextBoxRow{ 4, 2, {  48, 1224, 2300,  300}, BoxKind::line,    "クラスタ総数 = ",          kWidestHex,   nullptr,      5, true},
  TextBoxRow{ 5, 2, {  48, 1560, 2300,  300}, BoxKind::line,    "空クラスタ数 = ",          kWidestHex,   nullptr,      6, true},
  TextBoxRow{ 6, 3, {  72, 1344, 2900,  264}, BoxKind::line,    "ドライブ使用率 （％）  = ", "100.00%",   nullptr,     12, true},
  TextBoxRow{ 7, 3, {  72,  624, 2900,  264}, BoxKind::line,    "ドライブ空容量(ﾊﾞｲﾄ) = ",  kWidestBytes, nullptr,     10, true},
  TextBoxRow{ 8, 3, {  72,  264, 2900,  264}, BoxKind::line,    "ドライブ全容量(ﾊﾞｲﾄ) = ",  kWidestBytes, nullptr,      9, true},
  TextBoxRow{ 9, 0, { 408, 4584,  300, 1812}, BoxKind::caption, "クラスタ数一覧表\n",       nullptr,      nullptr,      0, true},
  TextBoxRow{10, 4, { 168,  264, 2076,  264}, BoxKind::line,    "",                         nullptr,      nullptr,      1, true},
  TextBoxRow{11, 2, {  48, 1896, 2300,  300}, BoxKind::line,    "使用クラスタ数 = ",        kWidestHex,   nullptr,      7, true},
  TextBoxRow{12, 2, {1440, 2184,  804,  300}, BoxKind::lines,   "(",                        "65,525)",    "(       )",  8, true},
  TextBoxRow{13, 3, {  72,  984, 2900,  264}, BoxKind::line,    "ドライブ使用量(ﾊﾞｲﾄ) = ",  kWidestBytes, nullptr,     11, true},
  TextBoxRow{14, 3, {  72, 1704, 2900,  264}, BoxKind::line,    "ファイル長総計(ﾊﾞｲﾄ) = ",  kWidestBytes, nullptr,     13, true},
  TextBoxRow{15, 5, {  72, 1848,  420,  180}, BoxKind::caption, "/ﾚﾝｼﾞ\n",                  nullptr,      nullptr,      0, false},
};
// clang-format on

inline constexpr int kTextBoxCount = static_cast<int>(kTextBoxes.size());

// Row n is Text<n>, so a box is found by its number.
static_assert([] {
    for (std::size_t i = 0; i < kTextBoxes.size(); ++i)
        if (kTextBoxes[i].number != static_cast<int>(i) + 1) return false;
    return true;
}());

// The other controls: drawing surfaces, frames and the drive list.
struct ControlRow {
    const char* name;
    int frame;  // as TextBoxRow::frame
    Twips place;
};

// clang-format off
inline constexpr std::array kOtherControls = {
  ControlRow{"Picture1", 0, { 384,  336, 6516, 4044}},
  ControlRow{"Picture3", 0, { 384,    0, 6516,  324}},
  ControlRow{"Picture5", 0, {  24,  336,  348, 4068}},
  ControlRow{"Picture2", 0, { 696, 4440, 4188, 2196}},
  ControlRow{"Frame1",   0, {6996,  312, 2400,  756}},
  ControlRow{"Drive2",   1, { 144,  288, 2100,  276}},
  ControlRow{"Frame4",   0, {7008, 1152, 2400,  612}},
  ControlRow{"Frame2",   0, {7032, 1824, 2400, 2556}},
  ControlRow{"Frame3",   0, {7368, 4584, 3100, 2052}},
  ControlRow{"Frame5",   0, {4992, 4560, 2268, 2052}},
  ControlRow{"Picture4", 5, { 504,  264, 3780, 1524}},
  ControlRow{"Picture6", 5, { 528, 1752, 3756,  252}},
  ControlRow{"Picture7", 5, {  48,  264,  468, 1548}},
};
// clang-format on

// Text<n>'s row; throws std::out_of_range for a number the window has no box of.
const TextBoxRow& text_box(int n);

// "Text<n>".
std::string text_box_name(int n);

// "" for the client area (0), else "Frame<frame>".
std::string holder_name(int frame);

// The text box's longest text, label and widest figure; "" for a box not fitted.
std::string longest_text(const TextBoxRow& box);

// The text box's text after a clear.
inline const char* cleared_text(const TextBoxRow& box) {
    return box.cleared ? box.cleared : box.label;
}

}  // namespace mirelt
