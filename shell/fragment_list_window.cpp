/*
 * Builds a separate window with a filter box, a sortable list and a summary line, and keeps the
 * three in step. The model holds the rows; typing changes its filter, and fill, clear and a filter
 * change each end by rewriting the summary. Choices leave through two hooks: a change of current
 * row passes an entry number, a double click or Enter passes a record. The size is read from the
 * settings file at the first bring_up and written when the window is hidden.
 */
#include "shell/fragment_list_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/fragment_list_model.h"
#include "stats/number_format.h"

namespace mirelt {

namespace {

constexpr const char* kSizeKey = "FragmentList/size";

}  // namespace

// The model and the controls are children of this window, so Qt deletes them with it. Their setup
// order matters: the header's columns and the selection model depend on setModel having run.
FragmentListWindow::FragmentListWindow(Hooks hooks, std::string settings_file, QWidget* parent)
    : QWidget(parent, Qt::Window),
      hooks_(std::move(hooks)),
      settings_file_(std::move(settings_file)),
      model_(new FragmentListModel(this)),
      filter_(new QLineEdit(this)),
      view_(new QTreeView(this)),
      summary_(new QLabel(this)),
      close_(new QPushButton(QString::fromUtf8("閉じる(&C)"), this)) {
    setObjectName("FragmentList");
    setWindowTitle(QString::fromUtf8("断片化ファイル一覧"));
    auto* label = new QLabel(QString::fromUtf8("名前で絞り込み(&N):"), this);
    label->setBuddy(filter_);
    filter_->setObjectName("FragmentFilter");
    filter_->setClearButtonEnabled(true);
    view_->setObjectName("FragmentView");
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSortingEnabled(true);
    // Turning sorting on sorts at once by whatever column the header marks, so the wanted order is
    // set after it.
    view_->sortByColumn(FragmentListModel::kFragments, Qt::DescendingOrder);
    view_->header()->setStretchLastSection(false);
    // A mode for a single column needs that column to exist, so the model must already be set. The
    // path takes the width the other columns leave.
    view_->header()->setSectionResizeMode(FragmentListModel::kPath, QHeaderView::Stretch);
    for (int c = FragmentListModel::kFragments; c < FragmentListModel::kColumnCount; ++c)
        view_->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    view_->installEventFilter(this);
    summary_->setObjectName("FragmentSummary");
    close_->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(filter_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(summary_, 1);
    bottom->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addLayout(bottom);
    setTabOrder(filter_, view_);
    setTabOrder(view_, close_);

    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->set_filter(text);
        show_summary();
    });
    // Down from the filter box goes into the list.
    filter_->installEventFilter(this);
    // setModel gives the view a new selection model, so this connection has to come after it and
    // would be lost if a model were set again.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { row_chosen(); });
    connect(view_, &QAbstractItemView::doubleClicked, this, [this] { activate_current(); });
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    show_summary();
}

void FragmentListWindow::fill(const OwnerIndex& owners) {
    // Stored before show_summary runs, which divides by it.
    listings_ = owners.listing_count();
    model_->fill(owners);
    show_summary();
}

void FragmentListWindow::clear() {
    listings_ = 0;
    model_->clear();
    show_summary();
}

void FragmentListWindow::show_summary() {
    const std::size_t files = model_->fragmented_files();
    // With 50 clusters in fragmented files out of 200 listed, the share is 0.25. With no map
    // loaded the total is 0, and the test avoids dividing by it.
    const double share = listings_ == 0 ? 0.0
                                        : static_cast<double>(model_->fragmented_clusters()) /
                                              static_cast<double>(listings_);
    QString text = QString::fromUtf8("断片化したファイル %1 個、使用クラスタの %2")
                       .arg(QString::fromStdString(format_grouped(static_cast<double>(files))),
                            QString::fromStdString(format_percent(share)));
    // The file count ignores the filter and rowCount does not, so the extra part appears only
    // while the filter hides rows: 12 files with 3 left adds "表示 3 個".
    if (model_->rowCount() != static_cast<int>(files))
        text += QString::fromUtf8(" (表示 %1 個)").arg(model_->rowCount());
    summary_->setText(text);
}

void FragmentListWindow::row_chosen() {
    const QModelIndex current = view_->currentIndex();
    // Both hooks are optional, and there may be no current row.
    if (!current.isValid() || !hooks_.select) return;
    hooks_.select(model_->entry_at(current.row()));
}

void FragmentListWindow::activate_current() {
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid() || !hooks_.activate) return;
    hooks_.activate(model_->record_at(current.row()));
}

bool FragmentListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter is consumed even without a current row, so the view's own handling of it never
        // runs.
        if (watched == view_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            activate_current();
            return true;
        }
        if (watched == filter_ && key == Qt::Key_Down && model_->rowCount() > 0) {
            view_->setFocus(Qt::TabFocusReason);
            // Making the first row current also runs row_chosen, which calls the select hook. A
            // row that is already current is kept.
            if (!view_->currentIndex().isValid()) view_->setCurrentIndex(model_->index(0, 0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FragmentListWindow::keyPressEvent(QKeyEvent* event) {
    // Esc from any control that leaves it alone closes the window.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FragmentListWindow::bring_up() {
    // Size and place are set at the first showing only; later calls leave the window where the
    // user put it.
    if (!sized_) {
        sized_ = true;
        QSize size = default_size();
        if (!settings_file_.empty()) {
            const QSettings settings(QString::fromStdString(settings_file_), QSettings::IniFormat);
            const QSize kept = settings.value(kSizeKey).toSize();
            // A missing or unreadable value becomes an invalid QSize, and one outside 200x120 to
            // 16384x16384 is refused; either way the default size stays.
            if (kept.isValid() && kept.width() >= 200 && kept.height() >= 120 &&
                kept.width() <= 16384 && kept.height() <= 16384)
                size = kept;
        }
        resize(size);
        // Over the lower right of the main window, where it hides the least of the map.
        if (const QWidget* main = parentWidget()) {
            const QRect frame = main->frameGeometry();
            // For a main window of 1280x800 at 0,0 and a size of 640x420, right is 1279 and bottom
            // 799, giving 615,331. The max keeps the window from starting left of or above a
            // smaller main window.
            move(std::max(frame.left(), frame.right() - size.width() - 24),
                 std::max(frame.top(), frame.bottom() - size.height() - 48));
        }
    }
    show();
    raise();
    activateWindow();
    filter_->setFocus(Qt::OtherFocusReason);
}

void FragmentListWindow::hideEvent(QHideEvent* event) {
    // Closing hides the window, so this covers closing too. size() and resize() both leave out the
    // frame, so a kept size comes back unchanged.
    save_size();
    QWidget::hideEvent(event);
}

void FragmentListWindow::save_size() const {
    if (settings_file_.empty()) return;
    QSettings settings(QString::fromStdString(settings_file_), QSettings::IniFormat);
    settings.setValue(kSizeKey, size());
}

}  // namespace mirelt
