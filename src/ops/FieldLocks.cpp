/*
 * Makes a form's tube controls follow admin mode, and shows the re-collected controls only in
 * admin mode while status 5 is selected.
 */
#include "quendrix/ops/FieldLocks.h"

namespace qx {

void FieldLocks::ApplyFieldLocks(ILockableForm& form) const {
    form.SetTubeControlsEnabled(adminMode_);
    if (adminMode_) {
        if (form.TubeStatusIndex() == kRecollectedStatus)
            form.SetRecollectedVisible(true);
    } else {
        form.SetRecollectedVisible(false);
    }
}

void FieldLocks::TubeStatusChange(ILockableForm& form) const {
    if (form.TubeStatusIndex() == kRecollectedStatus) {
        form.SetRecollectedVisible(true);
        // Outside admin mode, this hides the re-collected controls again.
        ApplyFieldLocks(form);
    } else {
        form.SetRecollectedVisible(false);
        form.ClearRecollected();
    }
}

} // namespace qx
