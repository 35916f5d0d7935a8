#include "display/left_ruler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/colors.h"

namespace mirelt {

namespace {

constexpr double kLabelX = 10, kTickX = 80, kRulerWidth = 100;
constexpr double kLabelPoints[] = {8, 7, 6, 5};
constexpr double kUnitX = 0, kUnitY = 40, kUnitPoints = 6;  // "×100"
// A tick step of at least this many pixels floors to 3 or more: 3 device pixels or more
// at any ratio, and room for a long tick of 2 and a gap.
constexpr double kTickStepPx = 4;
// Units between the tops of two bands, and of two ticks 4 rows apart.
constexpr double kBandUnits = 16 * 8 + 3, kTickUnits = 4 * 8;

// Label k's top: the first at the ruler's top, the others 10 units above their band.
double label_y(std::int64_t k) {
    return k == 0 ? 1 : kBandUnits * static_cast<double>(k) - 10;
}

}  // namespace

RulerText print_ruler_text(Surface& s, double x, double y, const std::string& text) {
    RulerText printed{text, x, y, s.text_width(text), s.text_height()};
    s.set_text_pos(x, y);
    s.print(text);
    return printed;
}

std::string band_label(std::int64_t k) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%02llXH", static_cast<unsigned long long>(k) * 32);
    return digits;
}

std::vector<RulerText> draw_large_left_ruler(Surface& left, std::int32_t total) {
    // The ruler's loop runs t up to total / 16 (rounded, ties to even) in steps of 64, the
    // y of t being (t \ 16) × 8 + (t \ 256) × 3; band k is labelled once t reaches 512 k.
    const auto limit = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(total) / 16));
    std::int64_t bands = limit < 0 ? 0 : limit / 512 + 1;
    // Past the eight bands the loop labels for the smaller drives, a band is labelled
    // once the drive's clusters pass its first one (8192 k), not where the rounded
    // limit reaches it already: the ruler of up to 65,536 clusters stays as it was.
    if (bands > 8) bands = std::max<std::int64_t>(8, (std::int64_t{total} - 1) / 8192 + 1);

    // The largest font at which the widest label (the last, with the most digits) ends
    // at the ticks (its advance may pass their first pixel by one: the glyph's own
    // spacing); at 5 points it starts further left if it must, and past that the ticks
    // start right of it.
    const std::string widest = band_label(std::max<std::int64_t>(bands - 1, 0));
    const double slack = left.px_per_unit_x() > 0 ? 1 / left.px_per_unit_x() : 0;
    double points = kLabelPoints[0];
    for (const double p : kLabelPoints) {
        points = p;
        left.set_font_size(p);
        if (kLabelX + left.text_width(widest) <= kTickX + slack) break;
    }
    const double widest_w = left.text_width(widest);
    const double label_x = std::clamp(kTickX + slack - widest_w, 0.0, kLabelX);
    const double tick_x = label_x + widest_w > kTickX + slack
                              ? std::min(label_x + widest_w, kRulerWidth - slack)
                              : kTickX;
    const double label_h = left.text_height();
    left.set_font_size(kUnitPoints);
    const double unit_h = left.text_height();

    // A pixel between texts, in units: their tops floor to pixels.
    const double px = left.px_per_unit_y();
    const double margin = px > 0 ? 1 / px : 0;
    // "×100" keeps its place below label 0 unless label 0 would reach it.
    const double unit_y = label_y(0) + label_h > kUnitY ? label_y(0) + label_h + margin : kUnitY;
    // Labels every 2^s bands: the least s at which neighbours stand clear of each other
    // and the first after label 0 clear of "×100" (labels 1 on stand evenly apart).
    int s = 0;
    while ((std::int64_t{1} << s) < bands) {
        const auto step = static_cast<double>(std::int64_t{1} << s);
        if (label_y(std::int64_t{1} << s) >= unit_y + unit_h + margin &&
            kBandUnits * step >= label_h + margin)
            break;
        ++s;
    }
    // Ticks every 4 × 2^j rows, at least kTickStepPx apart; never sparser than the
    // labelled bands, which keep their long tick.
    int j = 0;
    while (j < s + 2 && kTickUnits * static_cast<double>(std::int64_t{1} << j) * px < kTickStepPx)
        ++j;
    const std::int64_t tick_step = std::int64_t{64} << j, long_step = std::int64_t{256} << s;
    // A long tick is 3 units high; once thinned (a dense map), at least 2 pixels.
    const double long_height = s + j > 0 && px > 0 ? std::max(3.0, 1 / px) : 3;
    for (std::int64_t t = 0; t <= limit; t += tick_step) {
        const auto y = static_cast<double>((t / 16) * 8 + (t / 256) * 3);
        if (t % long_step != 0) {
            left.fill_box(tick_x, y, kRulerWidth, y, kWhite);
        } else {
            left.fill_box(tick_x, y, kRulerWidth, y + long_height, kWhite);
        }
    }

    std::vector<RulerText> printed;
    left.set_font_size(points);
    for (std::int64_t k = 0; k < bands; k += std::int64_t{1} << s)
        printed.push_back(print_ruler_text(left, label_x, label_y(k), band_label(k)));
    left.set_font_size(kUnitPoints);
    printed.push_back(print_ruler_text(left, kUnitX, unit_y, "×100"));
    left.set_font_size(10);
    return printed;
}

}  // namespace mirelt
