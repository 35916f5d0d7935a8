#include "stats/stats_panel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "display/colors.h"
#include "display/controls.h"
#include "display/design_texts.h"
#include "mapdata/checked.h"
#include "mapdata/map_statistics.h"
#include "stats/number_format.h"

namespace mirelt {
namespace {

constexpr int kTableRow = 10;       // height of a table row in Picture2's units
constexpr int kCountWidth = 6;      // counts are right-aligned in 6 characters
constexpr int kTallScreen = 12000;  // twips; taller screens shift the histogram's labels
// Design sizes of the table's and the histogram's texts, kept where the surfaces allow.
constexpr double kTableFontPoints = 8;
constexpr double kMeanFontPoints = 8;
constexpr double kLabelFontPoints = 7;

void print_at(Surface& s, double x, double y, const std::string& text) {
    s.set_text_pos(x, y);
    s.print(text);
}

void print_count(Surface& table, int col, int y, i32 count) {
    print_at(table, col * 180 + 140, y, right_aligned(std::to_string(count), kCountWidth));
}

// Text<n>'s label, which its figure follows.
std::string label(int n) {
    return text_box(n).label;
}

// A text printed at x whose room ends at room_end (the next grid line or label).
struct Placed {
    std::string text;
    double x;
    double room_end;
};

// The largest size, from `design` down in quarter points, at which every text ends a
// pixel before its room does: the surfaces are narrower on a small screen, while the
// positions are fixed in their scale. The smallest size tried when none fits.
void fit_font(Surface& s, double design, const std::vector<Placed>& texts) {
    constexpr double kSmallest = 5;
    constexpr double kStep = 0.25;
    const double pixel = 1 / s.px_per_unit_x();
    double points = design;
    for (; points > kSmallest; points -= kStep) {
        s.set_font_size(points);
        if (std::all_of(texts.begin(), texts.end(), [&](const Placed& t) {
                return t.x + s.text_width(t.text) + pixel <= t.room_end;
            }))
            return;
    }
    s.set_font_size(kSmallest);
}

// Each x label up to the next of its row ("1.0" stands between the rows); "1.0" up to
// the surface's end.
void fit_x_labels(Surface& x_labels, int off) {
    std::vector<Placed> texts;
    for (int i = 0; i < 10; ++i) {
        texts.push_back({format_fixed(i / 10.0, 1), i * 100.0 + off, (i + 1) * 100.0 + off});
        texts.push_back({"～", i * 100.0 + off * 2 + 20,
                         std::min((i + 1) * 100.0 + off * 2 + 20, 1000.0 + off * 2)});
    }
    texts.push_back({"1.0", off * 2 + 1000.0, 1100});
    fit_font(x_labels, kLabelFontPoints, texts);
}

// A y label and the height of its grid line.
struct YLabel {
    i32 y;
    std::string text;
};

std::vector<YLabel> y_label_texts(i32 ymax, i32 peak) {
    const i32 step = idiv32(peak, 10);
    std::vector<YLabel> labels;
    for (i32 i = 0; i <= 10; i += 2) {
        // Right-aligned in 5 characters; a longer count keeps every digit.
        labels.push_back({sub32(ymax, mul32(peak, i)),
                          i == 0 ? " N = 0" : fit_right(format_blank_led(mul32(i, step)), 5)});
    }
    return labels;
}

// Every y label within the surface's width.
void fit_y_labels(Surface& y_labels, const std::vector<YLabel>& labels) {
    std::vector<Placed> texts;
    for (const YLabel& label : labels) texts.push_back({label.text, 0, 100});
    fit_font(y_labels, kLabelFontPoints, texts);
}

}  // namespace

StatsPanel::StatsPanel(AppState& state, WindowControls& controls, std::function<void()> beep)
    : state_(state), controls_(controls), beep_(std::move(beep)) {}

void StatsPanel::set_table_scale() {
    Surface& table = controls_.picture(2);
    table.set_scale(0, 0, 1005, 90);
    // Headings, row labels and a count of six digits, each up to its next grid line.
    std::vector<Placed> texts = {{"パス", 8, 100},     {"合計", 8, 100},     {" 0", 40, 100},
                                 {"Dir数", 140, 280},  {"File数", 315, 460}, {"連 続", 500, 640},
                                 {"不連続", 660, 820}, {"合 計", 860, 1000}};
    for (int col = 0; col < kCatCols; ++col)
        texts.push_back({std::string(kCountWidth, '0'), col * 180 + 140.0, col * 180 + 280.0});
    fit_font(table, kTableFontPoints, texts);
}

void StatsPanel::clear_figures() {
    Surface& table = controls_.picture(2);

    table.clear();
    clear_map_statistics(state_.stats);

    table.fill_box(1, 0, 100, kTableRow, kGrey);
    for (int n = 0; n < kTotalsRow; ++n) {
        table.fill_box(1, kTableRow * (n + 1), 100, kTableRow * (n + 2), path_color(n));
    }
    table.fill_box(1, 80, 100, 90, path_color(kTotalsRow));
    table.set_fore_color(kBlack);

    // The grid goes over the bands so that their edges are covered.
    for (int y = 0; y <= 80; y += kTableRow) table.line(0, y, 1000, y, kBlack);
    table.line(0, 0, 0, 90, kBlack);
    for (int x : {100, 280, 460, 640, 820, 1000}) table.line(x, 0, x, 90, kBlack);

    for (int n = 0; n < kTotalsRow; ++n)
        print_at(table, 40, kTableRow * n + 11, format_blank_led(n));
    print_at(table, 140, 1, "Dir数");
    print_at(table, 315, 1, "File数");
    print_at(table, 500, 1, "連 続");
    print_at(table, 660, 1, "不連続");
    print_at(table, 860, 1, "合 計");
    print_at(table, 8, 1, "パス");
    print_at(table, 8, 81, "合計");

    for (int n : {1, 3, 4, 5, 6, 7}) controls_.picture(n).clear();

    // Every box back to its label; the captions keep their texts.
    for (const TextBoxRow& box : kTextBoxes)
        if (box.kind != BoxKind::caption) controls_.set_text(box.number, cleared_text(box));

    controls_.set_frame5_caption(kFrame5Bare);
    controls_.set_text15_visible(false);
}

void StatsPanel::show_entry_text(const std::string& text) {
    controls_.set_text(10, text);
}

void StatsPanel::print_cat_table() {
    Surface& table = controls_.picture(2);
    const auto& cat = state_.stats.cat_table;
    // Each count is printed just before it is added, so an overflow leaves the table
    // printed up to the count that overflowed.
    complete_totals_row(state_.stats, [&](int row, int col) {
        print_count(table, col, row * kTableRow + 12, cat[row][col]);
    });
    if (beep_) beep_();
    for (int col = 0; col < kCatCols; ++col) print_count(table, col, 82, cat[kTotalsRow][col]);
}

void StatsPanel::show_drive_info() {
    const DriveFigures& d = state_.drive;
    const i32 used = sub32(d.total_clusters, d.free_clusters);

    controls_.set_text(2, label(2) + format_hex(d.sector_len) + "H");
    controls_.set_text(3, label(3) + format_hex(d.cluster_len) + "H");
    controls_.set_text(4, label(4) + format_hex_count(d.total_clusters));
    controls_.set_text(5, label(5) + format_hex_count(d.free_clusters));
    controls_.set_text(11, label(11) + format_hex_count(used));
    controls_.set_text(12, label(12) + format_grouped(used) + ")");

    const float free_share =
        fdiv(static_cast<float>(d.free_clusters), static_cast<float>(d.total_clusters));
    const float use_ratio = 1.0f - free_share;
    controls_.set_text(6, label(6) + format_percent(use_ratio));
    // Byte counts are 64-bit: a drive of 2 GiB or more is an ordinary drive.
    controls_.set_text(7, label(7) + format_byte_count(mul_wide(d.free_clusters, d.cluster_len)));
    controls_.set_text(8, label(8) + format_byte_count(mul_wide(d.total_clusters, d.cluster_len)));
    controls_.set_text(13, label(13) + format_byte_count(mul_wide(used, d.cluster_len)));
}

void StatsPanel::show_summary() {
    const DriveFigures& d = state_.drive;
    const MapStatistics& st = state_.stats;

    const i32 used = sub32(d.total_clusters, d.free_clusters);
    const float scattered = fdiv(static_cast<float>(st.cat_table[kTotalsRow][kNonContiguous]),
                                 static_cast<float>(used));
    const float scattered_rate = scattered * 100.0f;
    controls_.set_text(1, label(1) + format_fixed(scattered_rate, 2));
    controls_.set_text(14, label(14) + format_grouped_or_empty(st.file_len_total));
    controls_.set_text(10, "");

    // Separate statements keep every step in single precision, unfused.
    const float mean_of_squares = fdiv(st.fill_sq_sum, st.file_count);
    const float mean = fdiv(st.fill_sum, st.file_count);
    const float mean_squared = mean * mean;
    float variance = mean_of_squares - mean_squared;
    // Equal ratios can leave a tiny negative difference from rounding the sums; the
    // spread is then zero, not a failed load.
    if (variance < 0) variance = 0;
    const float deviation = std::sqrt(variance);

    // The histogram's heights are 32-bit: a card of thousands of photos fills one bin.
    i32 peak = 10;
    for (i32 bin : st.fill_hist) peak = std::max(peak, bin);
    const i32 ymax = mul32(peak, 12);

    Surface& hist = controls_.picture(4);
    Surface& x_labels = controls_.picture(6);
    Surface& y_labels = controls_.picture(7);
    hist.set_scale(0, 0, 1100, ymax);
    x_labels.set_scale(0, 0, 1100, 50);
    y_labels.set_scale(0, 0, 100, ymax);

    const bool tall = controls_.screen_height_twips() > kTallScreen;
    const int off = tall ? 10 : 0;

    fit_x_labels(x_labels, off);

    for (int i = 0; i < kHistBins; ++i) {
        const i32 bar = mul32(st.fill_hist[i], 10);
        hist.fill_box(i * 100, sub32(ymax, bar), i * 100 + 90, ymax, kRed);
        if (i == 10) {
            print_at(x_labels, off * 2 + 1000, 10, "1.0");
        } else {
            print_at(x_labels, i * 100 + off, 0, format_fixed(i / 10.0, 1));
            print_at(x_labels, i * 100 + off * 2 + 20, 25, "～");
        }
    }

    const std::vector<YLabel> y_texts = y_label_texts(ymax, peak);
    fit_y_labels(y_labels, y_texts);
    for (const YLabel& label : y_texts) {
        hist.line(0, label.y, 1100, label.y, kGreen);
        print_at(y_labels, 0, sub32(label.y, peak), label.text);
    }

    const double mean_x = tall ? 150 : 50;
    const std::string mean_text =
        "平均 = " + format_fixed(mean, 3) + "   偏差 = " + format_fixed(deviation, 3);
    fit_font(hist, kMeanFontPoints, {{mean_text, mean_x, 1100}});
    hist.set_text_pos(mean_x, idiv32(peak, 2));
    controls_.set_text15_visible(true);
    hist.print(mean_text);

    controls_.set_frame5_caption(kFrame5Prefix + format_blank_led_single(st.file_count) + ")");
}

}  // namespace mirelt
