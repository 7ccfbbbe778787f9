/*
 * Runs FieldLocks against a fake form that only records what it is told: in ordinary mode the tube
 * controls are disabled and the recollected fields hidden whatever the status, while in admin mode
 * the controls are enabled and the recollected fields are shown at status index 5, and a status
 * change away from 5 hides and empties them.
 */
#include "quendrix/ops/FieldLocks.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

// Starts enabled, visible and filled, so each change the locks make can be seen.
struct FakeForm : ILockableForm {
    bool enabled = true;
    bool visible = true;
    int status = 0;
    std::string letter = "B", number = "12";
    void SetTubeControlsEnabled(bool e) override { enabled = e; }
    void SetRecollectedVisible(bool v) override { visible = v; }
    int TubeStatusIndex() const override { return status; }
    void ClearRecollected() override { letter.clear(), number.clear(); }
};

TEST(FieldLocks, OrdinaryModeLocksAndHidesWhateverTheStatus) {
    FieldLocks locks;
    // Every status, including -1 and 5, ends up locked and hidden.
    for (int status : {-1, 0, 5, 6}) {
        FakeForm f;
        f.status = status;
        locks.ApplyFieldLocks(f);
        EXPECT_FALSE(f.enabled);
        EXPECT_FALSE(f.visible) << status;
        locks.TubeStatusChange(f);
        EXPECT_FALSE(f.visible) << status;
    }
}

TEST(FieldLocks, AdminModeShowsTheRecollectedFieldsOnlyForStatusFive) {
    FieldLocks locks;
    locks.EnterAdminMode();
    FakeForm f;
    f.visible = false;
    f.status = 5;
    locks.ApplyFieldLocks(f);
    EXPECT_TRUE(f.enabled);
    EXPECT_TRUE(f.visible);

    // Entering admin mode with another status leaves the visibility alone.
    FakeForm other;
    other.status = 2;
    // In admin mode, applying the locks at another status leaves the visibility and contents as
    // they were.
    locks.ApplyFieldLocks(other);
    EXPECT_TRUE(other.visible);
    EXPECT_EQ(other.letter, "B");

    // The user picking another status hides and empties them.
    f.status = 1;
    // The change away from 5 hides the fields and clears both of them.
    locks.TubeStatusChange(f);
    EXPECT_FALSE(f.visible);
    EXPECT_EQ(f.letter, "");
    EXPECT_EQ(f.number, "");
    f.status = 5;
    locks.TubeStatusChange(f);
    EXPECT_TRUE(f.visible);
}

} // namespace
} // namespace qx
