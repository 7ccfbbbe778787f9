// The main window's one table of controls. Each row says what its control
// shows of the session's form state, which group it sits in (and so its
// place in the tab order), whether admin mode unlocks it, which operation of
// the session a button starts and which list file fills a list. The window
// builds the rows with its controls (TMainFormLayout.cpp); everything it does
// with its controls goes through the table, the tube description's locks
// among them.
#pragma once

#include "quendrix/app/ControlBinding.h"
#include "quendrix/config/ListKinds.h"
#include "quendrix/ops/FieldLocks.h"
#include "quendrix/session/TagSession.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QObject;
class QWidget;

namespace qx {

class ControlTable final : public ILockableForm {
public:
    // The window's groups, in tab order.
    enum class Group { Tube, SampleStart, SampleEnd, ReadTag, Log, ClearTag };

    struct Row {
        QWidget* control = nullptr;
        Binding binds{};
        Group group = Group::Tube;
        // Enabled only in admin mode (the tube description).
        bool adminLocked = false;
        // A button: the session's operation it starts, enabled only while
        // none runs; with locksFields the fields are locked meanwhile.
        std::function<void(TagSession&)> action{};
        bool locksFields = true;
        // A list filled from a list file, and the entry it falls back to.
        std::optional<ListKind> list{};
        int listFallback = 0;
        // Shown only while the tube status says the tube was re-collected.
        bool recollected = false;
    };

    // The controls' texts are in `codePage`.
    explicit ControlTable(CodePage codePage) : codePage_(std::move(codePage)) {}

    const CodePage& GetCodePage() const { return codePage_; }

    // The rows added next belong to `group`.
    void StartGroup(Group group) { group_ = group; }
    // Adds `control`'s row (in the current group) and returns the control.
    template <class W> W* Add(W* control, Row row) {
        row.control = control;
        row.group = group_;
        rows_.push_back(std::move(row));
        return control;
    }

    const std::vector<Row>& Rows() const { return rows_; }
    // The control that shows `field`; nullptr for none.
    QWidget* Control(TagField field) const;

    // Stores what every control shows into `state`, and each control again
    // whenever it changes, guarded over `window`. Call once, when every row
    // is in.
    void Bind(QWidget* window, FormState& state);
    // Shows `fields` of `state`, then stores what the controls make of them
    // (a position the list has not, a mask's blanks).
    void Show(TagFieldMask fields, FormState& state) const;
    // Every control but a label, group by group.
    void SetTabOrder() const;
    // A button while no operation runs, a field while no operation locks
    // the fields; either only in admin mode where the row says so (until the
    // locks are first applied, as if in admin mode).
    void Enable(bool idle, bool fieldsLocked);
    // Refills the lists that `kind`'s file fills with `names` (in the code
    // page). Each keeps
    // its selection where the new list still has that position, else takes
    // its fallback; with `selectNone` (the file could not be read) none is
    // selected.
    void FillLists(ListKind kind, const std::vector<std::string>& names, bool selectNone) const;

    // ILockableForm: the admin-locked rows, the re-collected rows and the
    // tube status.
    void SetTubeControlsEnabled(bool enabled) override;
    void SetRecollectedVisible(bool visible) override;
    int TubeStatusIndex() const override;
    void ClearRecollected() override;

private:
    CodePage codePage_;
    std::vector<Row> rows_;
    Group group_ = Group::Tube;
    bool idle_ = true;
    bool fieldsLocked_ = false;
    bool adminUnlocked_ = true;
};

} // namespace qx
