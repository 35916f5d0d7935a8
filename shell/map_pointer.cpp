/*
 * Turns mouse and key events over the cluster map into a tooltip, a selected file with a dashed
 * outline, and a magnifying lens. Events arrive in eventFilter, which maps a pointer position to a
 * cluster and looks up the file that owns it. Tooltip, click and lens share that one mapping, so
 * they agree on what lies under the pointer. A selection is an index into the owner table together
 * with the table's generation, so it lapses by itself when another map is loaded.
 */
#include "shell/map_pointer.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>

#include "display/map_geometry.h"
#include "stats/owner_text.h"

namespace mirelt {

MapPointer::MapPointer(PictureBox& map, const AppState& state,
                       std::function<void(const std::string&)> show_record, QWidget* lens_parent)
    : QObject(&map),
      map_(map),
      state_(state),
      show_record_(std::move(show_record)),
      lens_(state, lens_parent),
      lens_action_(new QAction(QString::fromUtf8("拡大鏡(&L)\tShift"), this)) {
    lens_action_->setCheckable(true);
    connect(lens_action_, &QAction::toggled, this, &MapPointer::set_lens_toggled);
    // Without tracking, Qt sends moves only while a button is held, and neither the lens nor an
    // open tooltip would follow the pointer.
    map_.setMouseTracking(true);
    map_.installEventFilter(this);
    // Shift and Esc reach whichever widget has the focus: watch them application-wide.
    qApp->installEventFilter(this);
    map_.set_overlay([this](QPainter& p) { draw_outline(p); });
}

bool MapPointer::map_laid_out() const {
    // Before the first header record the map has no scale and no clusters.
    return state_.drive.total_clusters != 0 || state_.owners.entry_count() != 0;
}

// Goes from widget position to surface point to device pixel, then asks the geometry for the
// cluster there. Gives nothing before a map is laid out or outside the surface, and callers take
// that as "no cluster".
std::optional<std::int32_t> MapPointer::cluster_under(QPointF widget_pos) const {
    if (!map_laid_out()) return std::nullopt;
    const QPointF px = map_.surface_point(widget_pos);
    const ImageSurface& s = map_.surface();
    if (px.x() < 0 || px.y() < 0 || px.x() >= s.width_px() || px.y() >= s.height_px())
        return std::nullopt;
    const QImage& image = s.image();
    const double dpr = s.device_pixel_ratio();
    // Scaling can land one past the last pixel when the image size was rounded down: at a ratio of
    // 1.25, x = 100.9 gives 126, which an image 126 pixels wide holds only up to 125.
    const int dx = std::min(static_cast<int>(px.x() * dpr), image.width() - 1);
    const int dy = std::min(static_cast<int>(px.y() * dpr), image.height() - 1);
    return cluster_at_device_pixel(s, MapGeometry(state_.map.large_map), state_.owners,
                                   state_.drive.total_clusters, dx, dy);
}

QString MapPointer::text_at(QPointF widget_pos) const {
    const auto cluster = cluster_under(widget_pos);
    if (!cluster) return {};
    return QString::fromStdString(owner_text(state_.owners, *cluster, state_.drive.total_clusters));
}

// An entry index means something only in the table it was taken from. After a reload the
// generations differ and the old index counts as no selection, so draw_outline cannot ring an
// unrelated file.
std::optional<std::size_t> MapPointer::selected_entry() const {
    if (!selected_ || selected_generation_ != state_.owners.generation()) return std::nullopt;
    return selected_;
}

// A click off the map or on a cluster without an owner drops the selection; the record shown
// before is left as it is.
void MapPointer::click_at(QPointF widget_pos) {
    const auto cluster = cluster_under(widget_pos);
    const auto owner = cluster ? state_.owners.owner_of(*cluster) : std::nullopt;
    if (!owner) {
        clear_selection();
        return;
    }
    select_entry(owner->entry);
    show_record_(owner->path);
}

void MapPointer::select_entry(std::size_t entry) {
    selected_ = entry;
    selected_generation_ = state_.owners.generation();
    lens_.set_outlined(entry);
    map_.update();
    lens_.update();
}

void MapPointer::clear_selection() {
    // Tests the stored index, not selected_entry(), so a selection that has lapsed is still taken
    // off the lens.
    if (!selected_) return;
    selected_.reset();
    lens_.set_outlined(std::nullopt);
    map_.update();
    lens_.update();
}

void MapPointer::draw_outline(QPainter& p) const {
    const auto entry = selected_entry();
    if (!entry) return;
    const ImageSurface& s = map_.surface();
    const MapGeometry g(state_.map.large_map);
    // Drawn in device pixels, one outside the cells' own, so the outline rings exactly
    // the pixels the painter filled, at any scale.
    const double dpr = s.device_pixel_ratio();
    p.save();
    p.scale(1 / dpr, 1 / dpr);
    // A dashed outline in black and white shows on every path colour and on black.
    QPen light(Qt::white, 0, Qt::DashLine), dark(Qt::black, 0);
    light.setDashPattern({2, 2});
    const ChainView chain = state_.owners.chain(*entry);
    const std::int64_t per_row = g.per_row();
    for (std::size_t i = 0; i < chain.run_count(); ++i) {
        // A run of clusters is one outline in each row it crosses.
        const ClusterRun run = chain.run(i);
        // With 100 clusters to a row, a run from 250 to 420 becomes three pieces: 250 to 299, 300
        // to 399 and 400 to 420.
        for (std::int64_t a = run.first; a <= run.last();) {
            const std::int64_t b =
                std::min<std::int64_t>((a / per_row + 1) * per_row - 1, run.last());
            const std::int64_t row = a / per_row;
            const std::int64_t from = a;
            // Moves on before the skips below; a continue with the old value would repeat the same
            // piece forever.
            a = b + 1;
            if (from < 0) continue;  // left of or above the map
            const auto first = cell_columns(s, g, from % per_row);
            const auto last = cell_columns(s, g, b % per_row);
            const auto rows = cell_rows(s, g, row);
            if (first.count == 0 || last.count == 0 || rows.count == 0) continue;
            const QRect r(QPoint(first.first - 1, rows.first - 1),
                          QPoint(last.first + last.count, rows.first + rows.count));
            // The solid black goes first and the white dashes over it, so black shows through the
            // gaps. Pen width 0 stays one device pixel wide under the scaling above.
            p.setPen(dark);
            p.drawRect(r);
            p.setPen(light);
            p.drawRect(r);
        }
    }
    p.restore();
}

void MapPointer::set_lens_toggled(bool on) {
    lens_toggled_ = on;
    // Keeps the menu's check mark in step when the call does not come from the action. setChecked
    // comes back here through toggled, but then finds the states equal and stops.
    if (lens_action_->isChecked() != on) lens_action_->setChecked(on);
    if (!on) lens_.hide();
}

// Shows the lens while it is toggled on or Shift is held, and hides it as soon as the pointer
// names no cluster. Toggling alone does not open it: the next move or Shift key does.
void MapPointer::update_lens(QPointF widget_pos, bool shift_held) {
    const auto cluster = (lens_toggled_ || shift_held) && QRectF(map_.rect()).contains(widget_pos)
                             ? cluster_under(widget_pos)
                             : std::nullopt;
    if (!cluster) {
        lens_.hide();
        return;
    }
    // Centred on the cell the pointer names, which on a dense map is one of many rows
    // that share the pixel.
    const ImageSurface& s = map_.surface();
    lens_.look_at(*cluster, s.px_per_unit_x(), s.px_per_unit_y(), s.device_pixel_ratio());
    // mapTo needs the lens's parent to be an ancestor of the map, and the place is in that
    // parent's coordinates.
    lens_.move(lens_place(map_.mapTo(lens_.parentWidget(), widget_pos.toPoint())));
    lens_.show();
    lens_.raise();
}

QPoint MapPointer::lens_place(QPoint at) const {
    // The tooltip opens below and right of the pointer: the lens goes above it, or to
    // its left, and only where neither fits below the tooltip's lines.
    constexpr int kAway = 24, kSize = MapLens::kSize;
    const QWidget* parent = lens_.parentWidget();
    const auto fits = [parent](QPoint p) {
        return p.x() >= 0 && p.y() >= 0 && p.x() + kSize <= parent->width() &&
               p.y() + kSize <= parent->height();
    };
    // For a lens of 200 pixels and the pointer at (300, 400), the places tried are (324, 176),
    // (76, 176) and (76, 424), in that order.
    const int left = at.x() - kAway - kSize, up = at.y() - kAway - kSize;
    for (const QPoint p :
         {QPoint(at.x() + kAway, up), QPoint(left, up), QPoint(left, at.y() + kAway)})
        if (fits(p)) return p;
    const int tip_lines = 4;
    const int below_tip = at.y() + 16 + tip_lines * QFontMetrics(QToolTip::font()).height() + 12;
    // The inner max keeps the upper bound from going below 0 in a parent smaller than the lens, as
    // std::clamp requires.
    return {std::clamp(at.x() + kAway, 0, std::max(0, parent->width() - kSize)),
            std::clamp(below_tip, 0, std::max(0, parent->height() - kSize))};
}

bool MapPointer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &map_) {
        switch (event->type()) {
            case QEvent::MouseMove: {
                const QPointF pos = static_cast<QMouseEvent*>(event)->position();
                last_pos_ = pos.toPoint();
                // A move only updates a tooltip already open; opening one is left to the ToolTip
                // event. Off the map the text is empty, which makes showText hide it.
                if (QToolTip::isVisible())
                    QToolTip::showText(map_.mapToGlobal(pos.toPoint()), text_at(pos), &map_);
                update_lens(pos, QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
                break;
            }
            case QEvent::ToolTip: {
                const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
                const QString text = text_at(pos);
                if (text.isEmpty()) {
                    QToolTip::hideText();
                } else {
                    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, &map_);
                }
                // Handled here, so the map's own tooltip handling does not run as well.
                return true;
            }
            case QEvent::MouseButtonPress: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton) click_at(mouse->position());
                break;
            }
            case QEvent::ContextMenu: {
                QMenu menu(&map_);
                menu.addAction(lens_action_);
                for (QAction* action : menu_actions_) menu.addAction(action);
                menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            }
            case QEvent::Leave:
                last_pos_ = {-1, -1};
                // Hides even a toggled lens; the toggle stays on, and the next move over the map
                // brings it back.
                lens_.hide();
                break;
            default:
                break;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The application-wide filter sees keys meant for other windows too, so Esc counts only
        // while the map's window is active. One press can pass here for several receivers; after
        // the first, nothing is selected and the rest do nothing.
        if (key->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress && selected_ &&
            map_.window()->isActiveWindow()) {
            clear_selection();
        } else if (key->key() == Qt::Key_Shift && map_.underMouse()) {
            // The key event has no pointer position, so the cursor is asked. A release passes
            // false, which hides the lens unless it is toggled on.
            update_lens(map_.mapFromGlobal(QCursor::pos()), event->type() == QEvent::KeyPress);
        }
    }
    return false;
}

}  // namespace mirelt
