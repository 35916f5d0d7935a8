/*
 * Defines a colour as three 8-bit channels, a few named constants, and a lookup that turns a path
 * number into its colour and can run at compile time.
 */
#pragma once

#include <cstdint>

namespace mirelt {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    // Equal only when all three channels match; C++20 derives != from it.
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kTeal{0, 128, 128};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kGrey{192, 192, 192};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};

// Colour of a path number in the map and in the category table's bands.
constexpr Rgb path_color(int np) {
    switch (np) {
        case 0:
            return {255, 0, 0};
        case 1:
            return {0, 255, 0};
        case 2:
            return {255, 255, 0};
        case 3:
            return {0, 0, 255};
        case 4:
            return {255, 0, 255};
        case 5:
            return {0, 255, 255};
        case 6:
            return {0, 128, 128};
        case 7:
            return {255, 255, 255};
        // Negative numbers and 8 upwards land here; no case above returns black.
        default:
            return kBlack;
    }
}

}  // namespace mirelt
