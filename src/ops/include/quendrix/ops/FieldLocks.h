// The locks on the tube description: its controls are enabled only in admin
// mode, and the three "re-collected from" controls are shown only in admin
// mode while the tube status at position 5 is selected.
#pragma once

namespace qx {

// The window's side of the locks.
class ILockableForm {
public:
    virtual ~ILockableForm() = default;
    // Enables or disables the thirteen governed controls, in this order:
    // TubeLetter, TubeNumber, TubeType, Adsorbent, ThermalCycles, TDMethod,
    // TubeStatus, cbClearSampleWrite, bnReadTube, bnWriteTube, PackingDate,
    // PressureRatio, ClearTube.
    virtual void SetTubeControlsEnabled(bool enabled) = 0;
    // Shows or hides RecollLetter, RecollNumber and lbRecollected together.
    virtual void SetRecollectedVisible(bool visible) = 0;
    virtual int TubeStatusIndex() const = 0; // -1 when nothing is selected
    // Empties RecollLetter and RecollNumber.
    virtual void ClearRecollected() = 0;
};

class FieldLocks {
public:
    static constexpr int kRecollectedStatus = 5;

    bool AdminMode() const { return adminMode_; }
    // Admin mode, once entered, lasts until the program ends.
    void EnterAdminMode() { adminMode_ = true; }

    void ApplyFieldLocks(ILockableForm& form) const;
    // The change handler of TubeStatus, run when the user changes the selection.
    void TubeStatusChange(ILockableForm& form) const;

private:
    bool adminMode_ = false;
};

} // namespace qx
