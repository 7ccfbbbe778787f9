// The table of a window that reads the logs back (the Tube History, the Tube
// Register, the Sample Runs): the rows it holds (ScanRows), the model over
// them and the one proxy that filters and sorts them for the view. Rows
// arrive while a scan runs; the model inserts and replaces them in place, so
// the view keeps its selection and its sort.
#pragma once

// moc reads the headers a header includes, and Qt 6.4's cannot parse the
// standard library's <concepts>, which <compare> (the civil date-time's
// ordering) brings in; the model's moc needs none of these declarations.
#ifndef Q_MOC_RUN
#include "quendrix/records/RecordTable.h"
#endif

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace qx {

// The rows a scan window holds, shown or not, in the order they came.
class ScanRows {
public:
    virtual ~ScanRows() = default;

    // The header (the stored text: the window shows it translated) and the
    // kind of each column, which says how it sorts.
    virtual std::span<const RecordColumn> Columns() const = 0;
    virtual std::size_t Size() const = 0;
    // Row `i`'s texts as shown, in the columns' order.
    virtual const QStringList& ShownTexts(std::size_t i) const = 0;
    // <0, 0, >0 as row `a` sorts before, with or after row `b` in `column`,
    // by the column's kind: numbers by value, times by time, empty first.
    virtual int Compare(std::size_t a, std::size_t b, std::size_t column) const = 0;
    // Whether the filters show row `i`.
    virtual bool Shown(std::size_t i) const = 0;
    // The rows below Size() that were replaced since the last call.
    virtual std::vector<std::size_t> TakeReplaced() { return {}; }
};

class ScanTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ScanTableModel(ScanRows& rows, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The rows were dropped.
    void Reset();
    // Runs `change`, which adds rows after the others or replaces some, then
    // tells the view: one insertion and one change for the whole of it.
    void Update(const std::function<void()>& change);

private:
    ScanRows& rows_;
    int count_ = 0; // the rows the view knows of
};

// Filters by the rows' Shown and sorts by their Compare; rows of one value
// keep the order they came in.
class ScanTableProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    ScanTableProxy(const ScanRows& rows, QObject* parent);

    // The filters changed.
    void Refilter();
    // The rows shown, in the order shown: indexes into the rows.
    std::vector<std::size_t> ShownRows() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    const ScanRows& rows_;
};

} // namespace qx
