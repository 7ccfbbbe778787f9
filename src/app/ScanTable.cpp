/*
 * ScanTableModel shows a ScanRows to Qt views through its own count_, so a view sees only the rows
 * it has been told about. Update runs a change and then announces the added rows and the replaced
 * range; Reset announces everything at once. ScanTableProxy filters with the rows' Shown and sorts
 * with their Compare, always on source row indexes.
 */
#include "quendrix/app/ScanTable.h"

#include <QCoreApplication>
#include <algorithm>

namespace qx {

ScanTableModel::ScanTableModel(ScanRows& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), count_(static_cast<int>(rows.Size())) {}

int ScanTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

int ScanTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.Columns().size());
}

QVariant ScanTableModel::data(const QModelIndex& index, int role) const {
    // Rows past count_ can already exist in rows_, but the view has not been told about them yet.
    if (!index.isValid() || index.row() >= count_)
        return {};
    const auto column = static_cast<std::size_t>(index.column());
    if (role == Qt::DisplayRole)
        return rows_.ShownTexts(static_cast<std::size_t>(index.row())).value(index.column());
    if (role == Qt::TextAlignmentRole && rows_.Columns()[column].kind == RecordColumn::Kind::Number)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ScanTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    // The stored header, shown in the user's language; an export writes it
    // as it is.
    const std::string_view header = rows_.Columns()[static_cast<std::size_t>(section)].header;
    const QByteArray text(header.data(), static_cast<qsizetype>(header.size()));
    return QCoreApplication::translate("qx::RecordColumn", text.constData());
}

void ScanTableModel::Reset() {
    beginResetModel();
    count_ = static_cast<int>(rows_.Size());
    // The pending replacements are dropped because a reset repaints every row anyway.
    rows_.TakeReplaced();
    endResetModel();
}

void ScanTableModel::Update(const std::function<void()>& change) {
    change();
    // The view asked nothing while `change` ran (it runs on the GUI thread,
    // between events), so it is told now: first the rows added, then the
    // rows it already showed that were replaced.
    const auto size = static_cast<int>(rows_.Size());
    if (size > count_) {
        // For example, with count_ 5 and size 8, rows 5 to 7 are announced.
        beginInsertRows({}, count_, size - 1);
        count_ = size;
        endInsertRows();
    }
    const std::vector<std::size_t> replaced = rows_.TakeReplaced();
    if (!replaced.empty()) {
        // One signal spans the lowest to the highest replaced row across all columns, so rows in
        // between are repainted too. For example, {7, 2} covers rows 2 to 7.
        const auto [first, last] = std::minmax_element(replaced.begin(), replaced.end());
        emit dataChanged(index(static_cast<int>(*first), 0),
                         index(static_cast<int>(*last), columnCount() - 1), {Qt::DisplayRole});
    }
}

ScanTableProxy::ScanTableProxy(const ScanRows& rows, QObject* parent)
    : QSortFilterProxyModel(parent), rows_(rows) {
    // With dynamic filtering, rows inserted or changed through Update are filtered and sorted as
    // they arrive.
    setDynamicSortFilter(true);
}

void ScanTableProxy::Refilter() {
    // The filter depends on the source's own state, not on model data, so this must be called
    // whenever Shown's answer may change.
    invalidateFilter();
}

// Source row indexes in the order the view currently shows them, after filtering and sorting.
std::vector<std::size_t> ScanTableProxy::ShownRows() const {
    std::vector<std::size_t> shown;
    shown.reserve(static_cast<std::size_t>(rowCount()));
    for (int r = 0; r < rowCount(); ++r)
        shown.push_back(static_cast<std::size_t>(mapToSource(index(r, 0)).row()));
    return shown;
}

bool ScanTableProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return rows_.Shown(static_cast<std::size_t>(sourceRow));
}

bool ScanTableProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Both indexes lie in the sort column, so the left index's column is the one compared.
    return rows_.Compare(static_cast<std::size_t>(left.row()),
                         static_cast<std::size_t>(right.row()),
                         static_cast<std::size_t>(left.column())) < 0;
}

} // namespace qx
