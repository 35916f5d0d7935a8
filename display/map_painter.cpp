#include "display/map_painter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "display/colors.h"
#include "display/image_surface.h"
#include "display/left_ruler.h"
#include "display/map_geometry.h"
#include "mapdata/checked.h"

namespace mirelt {

namespace {

constexpr int kMap = 1;
constexpr int kTopRuler = 3;
constexpr int kLeftRuler = 5;

struct RulerLabel {
    double pos;
    const char* text;
};

// The small map's left labels: the first cluster of each 16-row band divided by 10H;
// printed only where the tick loop reaches them.
constexpr RulerLabel kSmallLeftLabels[] = {{0, "00H"},   {80, "20H"},  {160, "40H"}, {240, "60H"},
                                           {320, "80H"}, {400, "A0H"}, {480, "C0H"}, {560, "E0H"}};
constexpr RulerLabel kSmallTopLabels[] = {
    {0, "00H"}, {32, "08H"}, {64, "10H"}, {96, "18H"}, {124, "1FH"}};
constexpr RulerLabel kLargeTopLabels[] = {
    {0, "00H"}, {256, "80H"}, {517, "100H"}, {783, "180H"}, {1020, "1FFH"}};

// Label k of the small map's left ruler when the tick loop stands at k times 512.
void small_left_label(Surface& s, i32 value, std::vector<RulerText>& printed) {
    if (value % 512 != 0) return;
    const i32 k = value / 512;
    if (k >= 0 && k < 8) {
        printed.push_back(
            print_ruler_text(s, 10, kSmallLeftLabels[k].pos, kSmallLeftLabels[k].text));
    }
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

void small_left_ruler(Surface& left, i32 total, std::vector<RulerText>& printed) {
    // This layout is only chosen for at most 4096 clusters, so the count fits the 16-bit
    // loop; a negative one draws no ticks, whatever its size.
    const i16 last = static_cast<i16>(std::max(total, i32{-1}));
    for (i16 m = 0; m <= last; m = add16(m, 128)) {
        const i16 row = idiv16(m, 32);
        const i16 y = mul16(row, 5);
        if (row % 16 != 0) {
            left.fill_box(80, y, 100, y, kWhite);
        } else {
            left.fill_box(80, y, 100, add16(y, 2), kWhite);
        }
        small_left_label(left, m, printed);
    }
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

void fill_unit_box(Surface& s, const UnitBox& b, Rgb color) {
    s.fill_box(static_cast<double>(b.x1), static_cast<double>(b.y1), static_cast<double>(b.x2),
               static_cast<double>(b.y2), color);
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
    const MapGeometry g = MapGeometry::for_drive(total);
    state_.map.large_map = g.large();

    const i64 height = g.height(total);
    // A header of so few (negative) clusters leaves a map without height.
    if (height == 0) throw LoadError("map of no height");
    map.set_scale(0, 0, g.width(), static_cast<double>(height));
    top.set_scale(0, 0, g.large() ? 1060 : 128, 100);
    left.set_scale(0, 0, 100, static_cast<double>(height));
    left_texts_.clear();
    top_texts_.clear();
    if (g.large()) {
        large_top_ticks(top);
        left_texts_ = draw_large_left_ruler(left, total);
    } else {
        small_top_ticks(top);
        small_left_ruler(left, total, left_texts_);
    }
    for (const RulerLabel& label : g.large() ? kLargeTopLabels : kSmallTopLabels)
        top_texts_.push_back(print_ruler_text(top, label.pos, g.large() ? 10 : 0, label.text));
}

void MapPainter::mark_map_end() {
    const MapGeometry g(state_.map.large_map);
    fill_unit_box(controls_.picture(kMap), g.end_marker(state_.drive.total_clusters), kTeal);
}

// The columns of the layout's cells, and the rows of every row whose cells start on the
// surface, mapped to device pixels as fill_box maps them; rows below take the checked
// path (and are clipped there).
void MapPainter::map_grid() {
    const ImageSurface& s = *grid_.surface;
    const MapGeometry g(state_.map.large_map);
    grid_.columns.resize(static_cast<std::size_t>(g.per_row()));
    for (i64 d = 0; d < g.per_row(); ++d)
        grid_.columns[static_cast<std::size_t>(d)] = cell_columns(s, g, d);
    grid_.rows.clear();
    const i64 last_row = (i64{std::numeric_limits<i32>::max()} >> g.row_shift());
    for (i64 r = 0; r <= last_row; ++r) {
        if (s.to_px_y(static_cast<double>(g.cell_y(r))) >= s.height_px()) break;
        grid_.rows.push_back(cell_rows(s, g, r));
    }
    grid_.large = g.large();
    grid_.shift = g.row_shift();
    grid_.limit = static_cast<i64>(grid_.rows.size()) * g.per_row();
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
    fill_unit_box(controls_.picture(kMap), MapGeometry(state_.map.large_map).cell(mp),
                  path_color(np));
}

}  // namespace mirelt
