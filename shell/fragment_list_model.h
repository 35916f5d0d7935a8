#pragma once

// The rows of the list of fragmented files: the owner index's fragmented entries in
// ranking order, narrowed by a text in their path and sorted by any column. Sorting is
// stable over the ranking, so equal rows keep the ranking's order.

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mapdata/owner_index.h"

namespace mirelt {

class FragmentListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { kPath, kFragments, kClusters, kSize, kDepth, kColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // The index's fragmented entries, ranked; the filter and the sort stay as they were.
    void fill(const OwnerIndex& owners);
    void clear();
    // Rows whose path holds `text` (letters A to Z in either case).
    void set_filter(const QString& text);

    std::size_t fragmented_files() const { return rows_.size(); }
    std::uint64_t fragmented_clusters() const { return clusters_; }
    // The entry and the record of a shown row.
    std::size_t entry_at(int row) const;
    std::string record_at(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

  private:
    struct Row {
        OwnerIndex::Fragmented f;
        std::size_t path_begin = 0;  // in paths_
        std::size_t path_size = 0;
    };
    std::string_view path(const Row& row) const;
    // shown_ anew: the rows that pass the filter, ranked, then sorted.
    void arrange();

    std::vector<Row> rows_;  // ranking order
    std::string paths_;      // every row's record, one after another
    std::uint64_t clusters_ = 0;
    std::vector<std::uint32_t> shown_;
    std::string filter_;  // lower case
    int sort_column_ = kFragments;
    Qt::SortOrder sort_order_ = Qt::DescendingOrder;
};

}  // namespace mirelt
