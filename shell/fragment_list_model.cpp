/*
 * Presents the fragmented files as a flat table that can be filtered and sorted. Filling copies
 * the ranked entries into rows_ and their texts into one string, paths_, where each row keeps an
 * offset and a length. What the view sees is shown_, a list of indices into rows_, so filtering
 * and sorting rebuild only that list and leave the rows in rank order. The filter and the sort
 * column outlast a fill or a clear and apply to the next data.
 */
#include "shell/fragment_list_model.h"

#include <algorithm>

#include "mapdata/fragment_ranking.h"
#include "stats/number_format.h"

namespace mirelt {

namespace {

// Folds ASCII letters only; the bytes of other UTF-8 characters lie outside A to Z and pass
// unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool contains_folded(std::string_view text, std::string_view lowered) {
    // Needed for an empty text: the search would return its start, which is also its end, and so
    // report no match.
    if (lowered.empty()) return true;
    return std::search(text.begin(), text.end(), lowered.begin(), lowered.end(),
                       [](char a, char b) { return lower(a) == b; }) != text.end();
}

}  // namespace

void FragmentListModel::fill(const OwnerIndex& owners) {
    beginResetModel();
    FragmentRanking ranking = rank_fragmented(owners);
    clusters_ = ranking.clusters;
    rows_.clear();
    rows_.reserve(ranking.entries.size());
    paths_.clear();
    // Records are read in map order, each after the last, then the rows put in rank order.
    std::vector<std::uint32_t> by_entry(ranking.entries.size());
    for (std::size_t i = 0; i < by_entry.size(); ++i) by_entry[i] = static_cast<std::uint32_t>(i);
    // Sorts positions in the ranking, not the entries themselves. Entries 40, 7, 19 give the
    // positions 1, 2, 0.
    std::sort(by_entry.begin(), by_entry.end(), [&](std::uint32_t a, std::uint32_t b) {
        return ranking.entries[a].entry < ranking.entries[b].entry;
    });
    // Indexed by rank although filled in map order, so each row finds its own text again below.
    // Offsets, unlike pointers, stay valid while paths_ grows.
    std::vector<std::pair<std::size_t, std::size_t>> spans(ranking.entries.size());
    RecordTexts::Cursor records(owners.records());
    for (const std::uint32_t i : by_entry) {
        const std::string& record = records.at(ranking.entries[i].entry);
        spans[i] = {paths_.size(), record.size()};
        paths_ += record;
    }
    for (std::size_t i = 0; i < ranking.entries.size(); ++i)
        rows_.push_back({ranking.entries[i], spans[i].first, spans[i].second});
    arrange();
    endResetModel();
}

void FragmentListModel::clear() {
    beginResetModel();
    rows_.clear();
    paths_.clear();
    shown_.clear();
    clusters_ = 0;
    endResetModel();
}

void FragmentListModel::set_filter(const QString& text) {
    std::string lowered = text.toStdString();
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
    // Compared after folding, so changing "abc" to "ABC" resets nothing and the view keeps its
    // selection.
    if (lowered == filter_) return;
    beginResetModel();
    filter_ = std::move(lowered);
    arrange();
    endResetModel();
}

void FragmentListModel::sort(int column, Qt::SortOrder order) {
    // Views may pass -1 for no sorting; the earlier order then stays.
    if (column < 0 || column >= kColumnCount) return;
    emit layoutAboutToBeChanged();
    sort_column_ = column;
    sort_order_ = order;
    arrange();
    emit layoutChanged();
}

std::string_view FragmentListModel::path(const Row& row) const {
    return std::string_view(paths_).substr(row.path_begin, row.path_size);
}

void FragmentListModel::arrange() {
    // Begins again from rank order each time, which the stable sort keeps among equal keys,
    // whatever the earlier sorting was.
    shown_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (contains_folded(path(rows_[i]), filter_))
            shown_.push_back(static_cast<std::uint32_t>(i));
    }
    // Paths compare byte by byte, so capitals come before small letters, though the filter ignores
    // case.
    const auto key_less = [this](const Row& a, const Row& b) {
        switch (sort_column_) {
            case kPath:
                return path(a) < path(b);
            case kFragments:
                return a.f.runs < b.f.runs;
            case kClusters:
                return a.f.clusters < b.f.clusters;
            case kSize:
                return a.f.size < b.f.size;
            default:
                return a.f.np < b.f.np;
        }
    };
    const bool descending = sort_order_ == Qt::DescendingOrder;
    std::stable_sort(shown_.begin(), shown_.end(), [&](std::uint32_t a, std::uint32_t b) {
        // Descending swaps the operands instead of negating the result, which would call equal
        // rows less than each other and break the sort's contract. Fragment counts 5, 9, 5 give
        // rows 1, 0, 2.
        return descending ? key_less(rows_[b], rows_[a]) : key_less(rows_[a], rows_[b]);
    });
}

// Takes a row as shown, which must be below rowCount(); the next fill, filter or sort may put
// another file there.
std::size_t FragmentListModel::entry_at(int row) const {
    return rows_[shown_[static_cast<std::size_t>(row)]].f.entry;
}

std::string FragmentListModel::record_at(int row) const {
    return std::string(path(rows_[shown_[static_cast<std::size_t>(row)]]));
}

int FragmentListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int FragmentListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant FragmentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[shown_[static_cast<std::size_t>(index.row())]];
    if (role == Qt::TextAlignmentRole) {
        return index.column() == kPath ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                       : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
        case kPath:
            // The length is passed because the path is a slice of paths_ with no terminator of its
            // own.
            return QString::fromUtf8(path(row).data(), static_cast<qsizetype>(row.path_size));
        case kFragments:
            return QString::number(row.f.runs);
        case kClusters:
            return QString::number(row.f.clusters);
        case kSize:
            return QString::fromStdString(format_grouped(static_cast<double>(row.f.size)));
        default:
            return QString::number(row.f.np);
    }
}

QVariant FragmentListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Indexed by section, so the titles must keep the order of the column numbers used in data().
    static const char* const kTitles[kColumnCount] = {"パス", "断片数", "クラスタ数",
                                                      "サイズ(ﾊﾞｲﾄ)", "深さ"};
    if (section < 0 || section >= kColumnCount) return {};
    return QString::fromUtf8(kTitles[section]);
}

}  // namespace mirelt
