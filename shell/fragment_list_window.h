#pragma once

// 断片化ファイル一覧: the fragmented files of the loaded map, most fragmented first, in a
// window beside the main one. A filter box narrows the rows by name as one types; a
// click on a column's title sorts by it. Selecting a row outlines that entry's chain on
// the map; a double click or Enter puts its path in "File/Path Name". The window keeps
// its size from one run to the next in the settings file given.

#include <QWidget>
#include <functional>
#include <string>

#include "mapdata/owner_index.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace mirelt {

class FragmentListModel;

class FragmentListWindow : public QWidget {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<void(std::size_t entry)> select;            // outline the chain
        std::function<void(const std::string& record)> activate;  // into File/Path Name
    };
    // `settings_file`: where the size is kept; empty keeps nothing.
    FragmentListWindow(Hooks hooks, std::string settings_file, QWidget* parent);

    // The rows of a loaded map, or none while a load runs.
    void fill(const OwnerIndex& owners);
    void clear();
    // Shows the window (at the size it had last), raised, the filter box focused.
    void bring_up();

    FragmentListModel& model() { return *model_; }
    QTreeView* view() const { return view_; }
    QLineEdit* filter_box() const { return filter_; }
    QLabel* summary() const { return summary_; }

    static QSize default_size() { return {640, 420}; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void show_summary();
    void row_chosen();
    void activate_current();
    void save_size() const;

    Hooks hooks_;
    std::string settings_file_;
    std::uint64_t listings_ = 0;
    bool sized_ = false;
    FragmentListModel* model_;
    QLineEdit* filter_;
    QTreeView* view_;
    QLabel* summary_;
    QPushButton* close_;
};

}  // namespace mirelt
