#include "shell/map_pointer.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>

#include "display/map_cells.h"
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

std::optional<std::int32_t> MapPointer::cluster_under(QPoint widget_pos) const {
    if (!map_laid_out()) return std::nullopt;
    // A pixel shows the cell whose edges, floored to pixels, include it: the last one
    // that starts before the pixel's far edge.
    constexpr double kFarEdge = 1 - 1e-6;
    const QPointF px = map_.surface_point(QPointF(widget_pos) + QPointF(kFarEdge, kFarEdge));
    const ImageSurface& s = map_.surface();
    if (px.x() < 0 || px.y() < 0 || px.x() >= s.width_px() || px.y() >= s.height_px())
        return std::nullopt;
    return cluster_at(state_.map.large_map, s.to_user_x(px.x()), s.to_user_y(px.y()));
}

QString MapPointer::text_at(QPoint widget_pos) const {
    const auto cluster = cluster_under(widget_pos);
    if (!cluster) return {};
    return QString::fromStdString(owner_text(state_.owners, *cluster, state_.drive.total_clusters));
}

std::optional<std::size_t> MapPointer::selected_entry() const {
    if (!selected_ || selected_generation_ != state_.owners.generation()) return std::nullopt;
    return selected_;
}

void MapPointer::click_at(QPoint widget_pos) {
    const auto cluster = cluster_under(widget_pos);
    const auto owner = cluster ? state_.owners.owner_of(*cluster) : std::nullopt;
    if (!owner) {
        clear_selection();
        return;
    }
    selected_ = owner->entry;
    selected_generation_ = state_.owners.generation();
    show_record_(std::string(owner->path));
    lens_.set_outlined(state_.owners.chain(owner->entry));
    map_.update();
    lens_.update();
}

void MapPointer::clear_selection() {
    if (!selected_) return;
    selected_.reset();
    lens_.set_outlined({});
    map_.update();
    lens_.update();
}

void MapPointer::draw_outline(QPainter& p) const {
    const auto entry = selected_entry();
    if (!entry) return;
    const ImageSurface& s = map_.surface();
    const bool large = state_.map.large_map;
    // A dashed outline in black and white shows on every path colour and on black.
    QPen light(Qt::white, 1, Qt::DashLine), dark(Qt::black, 1);
    light.setDashPattern({2, 2});
    const auto chain = state_.owners.chain(*entry);
    for (std::size_t i = 0; i < chain.size();) {
        // A run of clusters in one row is one outline.
        std::size_t j = i + 1;
        const auto row = [large](std::int32_t c) { return c / (large ? 512 : 32); };
        while (j < chain.size() && chain[j] == chain[j - 1] + 1 && row(chain[j]) == row(chain[i]))
            ++j;
        const CellBox a = cell_box(large, chain[i]), b = cell_box(large, chain[j - 1]);
        const QRect r(QPoint(s.to_px_x(a.x1) - 1, s.to_px_y(a.y1) - 1),
                      QPoint(s.to_px_x(b.x2) + 1, s.to_px_y(b.y2) + 1));
        p.setPen(dark);
        p.drawRect(r);
        p.setPen(light);
        p.drawRect(r);
        i = j;
    }
}

void MapPointer::set_lens_toggled(bool on) {
    lens_toggled_ = on;
    if (lens_action_->isChecked() != on) lens_action_->setChecked(on);
    if (!on) lens_.hide();
}

void MapPointer::update_lens(QPoint widget_pos, bool shift_held) {
    const bool wanted = (lens_toggled_ || shift_held) && map_.rect().contains(widget_pos) &&
                        cluster_under(widget_pos).has_value();
    if (!wanted) {
        lens_.hide();
        return;
    }
    const ImageSurface& s = map_.surface();
    const QPointF px = map_.surface_point(QPointF(widget_pos));
    lens_.look_at(s.to_user_x(px.x()), s.to_user_y(px.y()), s.px_per_unit_x());
    // Beside the pointer, on the side where it fits inside the lens's parent.
    QWidget* parent = lens_.parentWidget();
    const QPoint at = map_.mapTo(parent, widget_pos);
    int x = at.x() + 24, y = at.y() + 24;
    if (x + MapLens::kSize > parent->width()) x = at.x() - 24 - MapLens::kSize;
    if (y + MapLens::kSize > parent->height()) y = at.y() - 24 - MapLens::kSize;
    lens_.move(std::max(0, x), std::max(0, y));
    lens_.show();
    lens_.raise();
}

bool MapPointer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &map_) {
        switch (event->type()) {
            case QEvent::MouseMove: {
                const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
                last_pos_ = pos;
                if (QToolTip::isVisible())
                    QToolTip::showText(map_.mapToGlobal(pos), text_at(pos), &map_);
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
                return true;
            }
            case QEvent::MouseButtonPress: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton) click_at(mouse->position().toPoint());
                break;
            }
            case QEvent::ContextMenu: {
                QMenu menu(&map_);
                menu.addAction(lens_action_);
                menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            }
            case QEvent::Leave:
                last_pos_ = {-1, -1};
                lens_.hide();
                break;
            default:
                break;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress && selected_ &&
            map_.window()->isActiveWindow()) {
            clear_selection();
        } else if (key->key() == Qt::Key_Shift && map_.underMouse()) {
            update_lens(map_.mapFromGlobal(QCursor::pos()), event->type() == QEvent::KeyPress);
        }
    }
    return false;
}

}  // namespace mirelt
