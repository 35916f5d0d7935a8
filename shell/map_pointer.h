#pragma once

// Pointing at the map (Picture1): the tooltip names the cluster under the pointer and
// its owner; a click puts the owner's record in Text10 and outlines its whole chain
// over the map until a click elsewhere, Esc or the next load; Shift (or the map's
// context menu) shows the magnifier beside the pointer.

#include <QObject>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/map_lens.h"
#include "display/picture_box.h"
#include "mapdata/state.h"

class QAction;

namespace mirelt {

class MapPointer : public QObject {
    Q_OBJECT
  public:
    MapPointer(PictureBox& map, const AppState& state,
               std::function<void(const std::string&)> show_record, QWidget* lens_parent);

    // The cluster under a point of the map widget, once a load has laid the map out:
    // the one whose cell shows at the device pixel there.
    std::optional<std::int32_t> cluster_under(QPointF widget_pos) const;
    QString text_at(QPointF widget_pos) const;

    // What a click does: selects the owner of the cluster there, or clears the selection.
    void click_at(QPointF widget_pos);
    void clear_selection();
    // Outlines an entry's chain as a click on one of its cells does, without touching
    // "File/Path Name" (the list of fragmented files selects this way).
    void select_entry(std::size_t entry);
    // More entries for the map's context menu, after 拡大鏡.
    void add_menu_action(QAction* action) { menu_actions_.push_back(action); }
    // The entry whose chain is outlined, if it belongs to the map now shown.
    std::optional<std::size_t> selected_entry() const;

    void set_lens_toggled(bool on);
    bool lens_toggled() const { return lens_toggled_; }
    MapLens& lens() { return lens_; }
    QAction* lens_action() const { return lens_action_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void draw_outline(QPainter& p) const;
    void update_lens(QPointF widget_pos, bool shift_held);
    // Where the lens goes (in its parent) for the pointer at `at`, clear of the tooltip.
    QPoint lens_place(QPoint at) const;
    bool map_laid_out() const;

    PictureBox& map_;
    const AppState& state_;
    std::function<void(const std::string&)> show_record_;
    MapLens lens_;
    QAction* lens_action_;
    std::vector<QAction*> menu_actions_;
    bool lens_toggled_ = false;
    std::optional<std::size_t> selected_;
    std::uint64_t selected_generation_ = 0;
    QPoint last_pos_{-1, -1};
};

}  // namespace mirelt
