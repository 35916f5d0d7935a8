// Text on the table and histogram surfaces, on every screen class the layout has (and
// at scale 2, where this file is also built into the scale-2 tests): each text's ink
// lies inside its cell or surface and at least a pixel from its neighbours, in the
// family of the text boxes beside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <algorithm>
#include <vector>

#include "shell/main_window.h"
#include "tests/shell/form_environment.h"
#include "tests/shell/work_areas.h"

namespace mirelt {
namespace {

using test::WorkArea;

FormEnvironment environment(QSize area) {
    return test::form_environment({}, area);
}

// The widest figures a load can give: six digits in every cell of the table (rows 0 to
// 6 of 142857 add up to 999999), five-digit histogram labels.
void fill_widest(AppState& state) {
    for (int row = 0; row < 7; ++row)
        for (auto& count : state.stats.cat_table[row]) count = 142857;
    for (auto& count : state.stats.cat_table[7]) count = 0;
    state.drive = {"D:", 512, 4096, 10, 100000};
    for (std::size_t bin = 0; bin < state.stats.fill_hist.size(); ++bin)
        state.stats.fill_hist[bin] = static_cast<std::int32_t>(bin * 9090);
    state.stats.file_count = 99990;
    state.stats.fill_sum = 50000;
    state.stats.fill_sq_sum = 30000;
}

struct Printed {
    std::string text;
    QRectF ink;
};

std::vector<Printed> printed(const ImageSurface& s) {
    std::vector<Printed> out;
    for (std::size_t i = 0; i < s.printed().size(); ++i)
        if (!s.printed_ink()[i].isEmpty()) out.push_back({s.printed()[i], s.printed_ink()[i]});
    return out;
}

// Every two texts have at least a clear pixel between them, and each lies inside the
// surface.
void expect_apart_and_inside(const ImageSurface& s, const std::string& what) {
    const std::vector<Printed> texts = printed(s);
    ASSERT_FALSE(texts.empty()) << what;
    const QRectF surface(0, 0, s.width_px(), s.height_px());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(surface.contains(texts[i].ink)) << what << ": \"" << texts[i].text << "\" cut";
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            EXPECT_FALSE(texts[i].ink.adjusted(-1, -1, 1, 1).intersects(texts[j].ink))
                << what << ": \"" << texts[i].text << "\" touches \"" << texts[j].text << "\"";
        }
    }
}

class SurfaceTexts : public testing::TestWithParam<WorkArea> {};

TEST_P(SurfaceTexts, InsideTheirCellsApartAndInTheBoxesFamily) {
    const WorkArea area = GetParam();
    MainWindow w(environment(area.size));
    test::show_maximised_on(w, area.size);
    fill_widest(w.state());
    w.stats_panel().print_cat_table();
    w.stats_panel().show_summary();

    // The table: each text in the cell its start lies in, a pixel clear of the grid.
    ImageSurface& table = w.picture(2).surface();
    const std::vector<double> columns = {0, 100, 280, 460, 640, 820, 1000};
    std::vector<double> rows;
    for (int y = 0; y <= 90; y += 10) rows.push_back(y);
    const auto cell = [](const std::vector<double>& lines, double at, auto to_px) {
        std::size_t i = 0;
        while (i + 2 < lines.size() && to_px(lines[i + 1]) <= at) ++i;
        return std::pair<int, int>(to_px(lines[i]), to_px(lines[i + 1]));
    };
    const std::vector<Printed> texts = printed(table);
    ASSERT_EQ(texts.size(), 7u + 7u + 40u) << "row labels, headings and counts";
    for (const Printed& t : texts) {
        const auto [left, right] =
            cell(columns, t.ink.left(), [&](double x) { return table.to_px_x(x); });
        const auto [top, bottom] =
            cell(rows, t.ink.top(), [&](double y) { return table.to_px_y(y); });
        const std::string what = std::string(area.what) + ": \"" + t.text + "\"";
        EXPECT_GE(t.ink.left(), left + 1) << what;
        EXPECT_LE(t.ink.right() + 1, right) << what << " touches the line on its right";
        EXPECT_GE(t.ink.top(), top + 1) << what;
        EXPECT_LE(t.ink.bottom() + 1, bottom) << what << " touches the line below";
    }

    expect_apart_and_inside(w.picture(6).surface(), std::string(area.what) + ", x labels");
    expect_apart_and_inside(w.picture(7).surface(), std::string(area.what) + ", y labels");
    expect_apart_and_inside(w.picture(4).surface(), std::string(area.what) + ", mean");

    // "/ﾚﾝｼﾞ" shows whole in its box and a pixel off the first x label beside it.
    auto* range = w.findChild<QTextEdit*>("Text15");
    ASSERT_TRUE(range->isVisible());
    const QString caption = range->toPlainText().trimmed();
    const double caption_width = QFontMetricsF(range->font()).horizontalAdvance(caption);
    EXPECT_LE(caption_width, range->width() - 2) << area.what;
    QWidget* window = w.scroll_area()->widget();
    const double caption_right =
        range->mapTo(window, QPoint(0, 0)).x() + (range->width() + caption_width) / 2;
    const double first_label = w.picture(6).mapTo(window, QPoint(0, 0)).x() +
                               printed(w.picture(6).surface()).front().ink.left();
    EXPECT_LE(caption_right + 1, first_label) << area.what << ": /ﾚﾝｼﾞ touches 0.0";

    // The boxes' family, smoothed, on every surface of the table and the histogram.
    const QString family = w.findChild<QLineEdit*>("Text1")->font().family();
    for (int n : {2, 4, 6, 7}) {
        const QFont& font = w.picture(n).surface().font();
        EXPECT_EQ(font.family(), family) << "Picture" << n;
        EXPECT_FALSE(font.styleStrategy() & QFont::NoAntialias) << "Picture" << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SurfaceTexts, testing::ValuesIn(test::kWorkAreas));

}  // namespace
}  // namespace mirelt
