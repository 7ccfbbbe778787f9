/*
 * Ties each row of a table of form controls to the form state. Bind copies every control's value
 * into the state and keeps it in step on each change, while Show pushes chosen record fields into
 * their controls and reads them straight back. The other methods set tab order, enabling,
 * visibility and list contents. Enable keeps the idle and locked flags so SetTubeControlsEnabled
 * can re-apply them with the new admin setting.
 */
#include "quendrix/app/ControlTable.h"

#include "quendrix/qtsupport/QtText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>

namespace qx {

namespace {

// A label only shows: it takes no focus from the keyboard and is never
// disabled.
bool IsLabel(const QWidget* control) {
    return qobject_cast<const QLabel*>(control) != nullptr;
}

} // namespace

QWidget* ControlTable::Control(TagField field) const {
    // Returns the first row bound to `field`, or null when no row binds it.
    for (const Row& row : rows_)
        if (row.binds.kind == Binding::Kind::Field && row.binds.field == field)
            return row.control;
    return nullptr;
}

void ControlTable::Bind(QWidget* window, FormState& state) {
    for (const Row& row : rows_) {
        StoreControl(row.control, row.binds, state, codePage_);
        // The handler keeps references to this row and to `state`, so rows_ must not move and the
        // state must outlive the controls.
        OnControlChange(row.control, window, [this, &row, &state] {
            StoreControl(row.control, row.binds, state, codePage_);
        });
    }
}

void ControlTable::Show(TagFieldMask fields, FormState& state) const {
    for (const Row& row : rows_) {
        if (row.binds.kind != Binding::Kind::Field || !(fields & FieldBit(row.binds.field)))
            continue;
        ShowControl(row.control, row.binds, state, codePage_);
        // Reading back right after showing leaves the state holding what the control actually
        // shows, with unstorable marks renewed.
        StoreControl(row.control, row.binds, state, codePage_);
    }
}

void ControlTable::SetTabOrder() const {
    std::vector<const Row*> order;
    for (const Row& row : rows_)
        if (!IsLabel(row.control))
            order.push_back(&row);
    // A stable sort keeps the table's own order within each group.
    std::stable_sort(order.begin(), order.end(),
                     [](const Row* a, const Row* b) { return a->group < b->group; });
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1]->control, order[i]->control);
}

void ControlTable::Enable(bool idle, bool fieldsLocked) {
    idle_ = idle;
    fieldsLocked_ = fieldsLocked;
    for (const Row& row : rows_) {
        const bool admin = !row.adminLocked || adminUnlocked_;
        // Action rows need the unit idle; bound controls need the fields unlocked. Labels and
        // unbound non-action rows are left as they are.
        if (row.action)
            row.control->setEnabled(idle && admin);
        else if (row.binds.kind != Binding::Kind::None && !IsLabel(row.control))
            row.control->setEnabled(!fieldsLocked && admin);
    }
}

void ControlTable::SetTubeControlsEnabled(bool enabled) {
    adminUnlocked_ = enabled;
    Enable(idle_, fieldsLocked_);
}

void ControlTable::SetRecollectedVisible(bool visible) {
    for (const Row& row : rows_)
        if (row.recollected)
            row.control->setVisible(visible);
}

int ControlTable::TubeStatusIndex() const {
    return ComboIndex(qobject_cast<const QComboBox*>(Control(TagField::TubeStatus)));
}

void ControlTable::ClearRecollected() {
    for (const Row& row : rows_)
        if (auto* edit = qobject_cast<QLineEdit*>(row.control); edit && row.recollected)
            edit->clear();
}

void ControlTable::FillLists(ListKind kind, const std::vector<std::string>& entries,
                             bool selectNone) const {
    QStringList names;
    for (const std::string& entry : entries)
        names << FromCodePage(codePage_, entry);
    std::vector<std::pair<QComboBox*, int>> lists; // each list and the position to select
    for (const Row& row : rows_)
        if (row.list == kind)
            lists.emplace_back(qobject_cast<QComboBox*>(row.control), row.listFallback);
    for (auto& [combo, select] : lists) {
        const int kept = ComboIndex(combo);
        // A kept selection survives only if it still fits the new list: index 3 with two names
        // falls back to listFallback.
        if (kept >= 0 && kept < static_cast<int>(names.size()))
            select = kept;
    }
    // Every list is emptied before any is refilled.
    for (const auto& [combo, select] : lists)
        combo->clear();
    for (const auto& [combo, select] : lists) {
        combo->addItems(names);
        // Filling an empty list selects its first entry; the selection is
        // decided below.
        combo->setCurrentIndex(-1);
    }
    if (selectNone)
        return;
    for (const auto& [combo, select] : lists)
        SelectIndex(combo, select);
}

} // namespace qx
