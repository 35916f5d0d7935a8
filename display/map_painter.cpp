#include "display/map_painter.h"

#include <algorithm>

#include "display/colors.h"
#include "display/image_surface.h"
#include "mapdata/checked.h"

namespace mirelt {

namespace {

constexpr int kMap = 1;
constexpr int kTopRuler = 3;
constexpr int kLeftRuler = 5;

constexpr i32 kSmallMapLimit = 4096;

struct RulerLabel {
    double pos;
    const char* text;
};

// Left labels: the first cluster of each 16-row band divided by 10H (small map) or
// by 100H (large map); printed only where the tick loop reaches them.
constexpr RulerLabel kSmallLeftLabels[] = {{0, "00H"},   {80, "20H"},  {160, "40H"}, {240, "60H"},
                                           {320, "80H"}, {400, "A0H"}, {480, "C0H"}, {560, "E0H"}};
constexpr RulerLabel kLargeLeftLabels[] = {{1, "00H"},   {121, "20H"}, {252, "40H"}, {383, "60H"},
                                           {514, "80H"}, {645, "A0H"}, {776, "C0H"}, {907, "E0H"}};
constexpr RulerLabel kSmallTopLabels[] = {
    {0, "00H"}, {32, "08H"}, {64, "10H"}, {96, "18H"}, {124, "1FH"}};
constexpr RulerLabel kLargeTopLabels[] = {
    {0, "00H"}, {256, "80H"}, {517, "100H"}, {783, "180H"}, {1020, "1FFH"}};

void print_at(Surface& s, double x, double y, const char* text) {
    s.set_text_pos(x, y);
    s.print(text);
}

// Label k of the left ruler when the tick loop stands at k times `step`.
void left_label(Surface& s, i32 value, i32 step, const RulerLabel (&labels)[8]) {
    if (value % step != 0) return;
    const i32 k = value / step;
    if (k >= 0 && k < 8) print_at(s, 10, labels[k].pos, labels[k].text);
}

struct Point {
    i16 x, y;
};

// One map layout: how clusters fall into the map's rows and cells, and what its rulers
// show. A drive of up to kSmallMapLimit clusters gets the small one, 32 clusters a row;
// a larger drive the large one, 512 clusters a row in bands of 16 rows.
struct MapLayout {
    // The map's height in its own units; fails where no map can be drawn.
    i32 (*height)(i32 total);
    double map_width;
    double top_width;
    void (*top_ticks)(Surface& top);
    void (*left_ruler)(Surface& left, i32 total);
    const RulerLabel* top_labels;  // five of them
    double top_label_y;
    Point (*cell)(i32 mp);  // the top left corner of cluster mp's cell
    i16 cell_width;
    int row_shift;               // log2 of the clusters a row
    Point (*end_mark)(i32 end);  // where the mark after the last cluster starts
    i16 end_mark_width, end_mark_height;
};

i32 small_height(i32 total) {
    const i32 rows = add32(idiv32(total, 32), 1);
    const i32 height = mul32(rows, 5);
    // A header of so few (negative) clusters leaves a map without height.
    if (height == 0) throw LoadFailure("map of no height");
    return height;
}

void small_top_ticks(Surface& top) {
    for (i16 i = 0; i <= 32; ++i) {
        const i16 x = mul16(i, 4);
        if (i % 8 != 0) {
            top.fill_box(x, 80, x, 100, kWhite);
        } else {
            top.fill_box(x, 80, add16(x, 1), 100, kWhite);
        }
    }
}

void small_left_ruler(Surface& left, i32 total) {
    // This layout is only chosen for at most kSmallMapLimit clusters, so the count fits the
    // 16-bit loop; a negative one draws no ticks, whatever its size.
    const i16 last = static_cast<i16>(std::max(total, i32{-1}));
    for (i16 m = 0; m <= last; m = add16(m, 128)) {
        const i16 row = idiv16(m, 32);
        const i16 y = mul16(row, 5);
        if (row % 16 != 0) {
            left.fill_box(80, y, 100, y, kWhite);
        } else {
            left.fill_box(80, y, 100, add16(y, 2), kWhite);
        }
        left_label(left, m, 512, kSmallLeftLabels);
    }
}

Point small_cell(i32 mp) {
    return {mul16(to_i16(mod32(mp, 32)), 4), add16(mul16(to_i16(idiv32(mp, 32)), 5), 2)};
}

Point small_end_mark(i32 end) {
    const i16 d = to_i16(mod32(end, 32));
    const i16 r = to_i16(idiv32(end, 32));
    return {mul16(d, 4), add16(mul16(r, 5), 2)};
}

// Rows and height follow the 32-bit cluster count: however large the drive, the scales
// are set and the top ruler drawn before the 16-bit ruler limit fails.
i32 large_height(i32 total) {
    const i32 rows = add32(idiv32(total, 512), 1);
    return add32(mul32(rows, 8), mul32(idiv32(rows, 16), 3));
}

void large_top_ticks(Surface& top) {
    for (i16 u = 0; u <= 256; u = add16(u, 16)) {
        const i16 x = add16(mul16(u, 4), idiv16(u, 8));
        if (u % 64 != 0) {
            top.fill_box(x, 80, x, 100, kWhite);
        } else {
            top.fill_box(x, 80, add16(x, 3), 100, kWhite);
        }
    }
}

void large_left_ruler(Surface& left, i32 total) {
    // The limit and the loop value are 16-bit: a drive of more than about 523,000
    // clusters fails here, after the scales and the top ruler's ticks.
    const i16 limit = round16(static_cast<double>(total) / 16.0);
    for (i16 t = 0; t <= limit; t = add16(t, 64)) {
        const i16 y = add16(mul16(idiv16(t, 16), 8), mul16(idiv16(t, 256), 3));
        if (t % 256 != 0) {
            left.fill_box(80, y, 100, y, kWhite);
        } else {
            left.fill_box(80, y, 100, add16(y, 3), kWhite);
        }
        left_label(left, t, 512, kLargeLeftLabels);
    }
    left.set_font_size(6);
    print_at(left, 0, 40, "×100");
    left.set_font_size(10);
}

// The row's y in both large-map cases: 8 units a row and 3 more after every 16 rows.
i16 large_row_y(i16 r) {
    return add16(add16(mul16(r, 8), mul16(idiv16(r, 16), 3)), 2);
}

Point large_cell(i32 mp) {
    const i16 d = to_i16(mod32(mp, 512));
    const i16 r = to_i16(idiv32(mp, 512));
    return {add16(add16(mul16(d, 2), mul16(idiv16(d, 64), 4)), 1), large_row_y(r)};
}

Point large_end_mark(i32 end) {
    const i16 d = to_i16(mod32(end, 512));
    const i16 r = to_i16(idiv32(end, 512));
    return {add16(mul16(d, 2), idiv16(d, 16)), large_row_y(r)};
}

constexpr MapLayout kSmallMap{small_height,
                              128,
                              128,
                              small_top_ticks,
                              small_left_ruler,
                              kSmallTopLabels,
                              0,
                              small_cell,
                              3,
                              5,
                              small_end_mark,
                              120,
                              20};
constexpr MapLayout kLargeMap{large_height,
                              1056,
                              1060,
                              large_top_ticks,
                              large_left_ruler,
                              kLargeTopLabels,
                              10,
                              large_cell,
                              2,
                              9,
                              large_end_mark,
                              1050,
                              50};

const MapLayout& layout_of(bool large_map) {
    return large_map ? kLargeMap : kSmallMap;
}

}  // namespace

MapPainter::MapPainter(AppState& state, WindowControls& controls)
    : state_(state), controls_(controls) {}

void MapPainter::setup_map() {
    Surface& map = controls_.picture(kMap);
    grid_.surface = dynamic_cast<ImageSurface*>(&map);
    grid_.mapped = false;
    Surface& top = controls_.picture(kTopRuler);
    Surface& left = controls_.picture(kLeftRuler);
    for (Surface* ruler : {&top, &left}) {
        ruler->set_fore_color(kWhite);
        ruler->set_font_size(8);
    }
    const i32 total = state_.drive.total_clusters;
    state_.map.large_map = total > kSmallMapLimit;
    const MapLayout& layout = layout_of(state_.map.large_map);

    const i32 height = layout.height(total);
    map.set_scale(0, 0, layout.map_width, height);
    top.set_scale(0, 0, layout.top_width, 100);
    left.set_scale(0, 0, 100, height);
    layout.top_ticks(top);
    layout.left_ruler(left, total);
    for (int k = 0; k < 5; ++k) {
        print_at(top, layout.top_labels[k].pos, layout.top_label_y, layout.top_labels[k].text);
    }
}

void MapPainter::mark_map_end() {
    const MapLayout& layout = layout_of(state_.map.large_map);
    const Point at = layout.end_mark(add32(state_.drive.total_clusters, 2));
    controls_.picture(kMap).fill_box(at.x, at.y, add16(at.x, layout.end_mark_width),
                                     add16(at.y, layout.end_mark_height), kTeal);
}

// The cells of the layout's first row give the columns, the first cell of each row its
// rows, as far as a cell's position and bottom edge stay in 16 bits; each mapped to
// pixels as fill_box maps them.
void MapPainter::map_grid() {
    const ImageSurface& s = *grid_.surface;
    const MapLayout& layout = layout_of(state_.map.large_map);
    const i32 columns = i32{1} << layout.row_shift;
    grid_.columns.resize(static_cast<std::size_t>(columns));
    for (i32 d = 0; d < columns; ++d) {
        const Point at = layout.cell(d);
        grid_.columns[static_cast<std::size_t>(d)] =
            s.device_columns(s.to_px_x(at.x), s.to_px_x(add16(at.x, layout.cell_width)));
    }
    grid_.rows.clear();
    for (i32 r = 0;; ++r) {
        i16 y = 0, bottom = 0;
        try {
            y = layout.cell(r * columns).y;
            bottom = add16(y, 2);
        } catch (const LoadFailure&) {
            break;  // this row and all below it take the checked path, which fails
        }
        grid_.rows.push_back(s.device_rows(s.to_px_y(y), s.to_px_y(bottom)));
    }
    grid_.large = state_.map.large_map;
    grid_.shift = layout.row_shift;
    grid_.limit = static_cast<i32>(grid_.rows.size()) * columns;
    grid_.generation = s.mapping_generation();
    grid_.mapped = true;
}

void MapPainter::set_bmp_checked(i16 np, i32 mp) {
    if (grid_.surface != nullptr && !grid_current()) {
        map_grid();
        if (mp >= 0 && mp < grid_.limit) {
            set_bmp(np, mp);
            return;
        }
    }
    const MapLayout& layout = layout_of(state_.map.large_map);
    const Point at = layout.cell(mp);
    controls_.picture(kMap).fill_box(at.x, at.y, add16(at.x, layout.cell_width), add16(at.y, 2),
                                     path_color(np));
}

}  // namespace mirelt
