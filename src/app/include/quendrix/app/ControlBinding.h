// How a control of a window shows a piece of the session's form state and
// stores back what the user makes of it: an edit box, a label, a masked edit
// or a spin box shows a text; a list a position (and its text); a date or a
// time picker a date or a time of day; a check box an option.
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/ops/FormState.h"

#include <functional>

class QComboBox;
class QObject;
class QWidget;

namespace qx {

// The tube numbers' edit boxes take at most this many characters typed; a
// longer number read from a tag is shown whole.
inline constexpr int kTypedNumberLength = 6;

// A label that shows a value (the TAG ID) carries this property: its name,
// which a screen reader announces followed by the value.
inline constexpr const char* kValueNameProperty = "quendrixValueName";

// What a control shows of the state.
struct Binding {
    enum class Kind { None, Field, Option, Choice, Comment };
    Kind kind = Kind::None;
    TagField field = TagField::Count;  // Field
    bool FormState::*option = nullptr; // Option: a check box
    int FormState::*choice = nullptr;  // Choice: a list's position
};

inline Binding BindField(TagField field) {
    return {Binding::Kind::Field, field, nullptr, nullptr};
}
inline Binding BindOption(bool FormState::*option) {
    return {Binding::Kind::Option, TagField::Count, option, nullptr};
}
inline Binding BindChoice(int FormState::*choice) {
    return {Binding::Kind::Choice, TagField::Count, nullptr, choice};
}
inline Binding BindComment() {
    return {Binding::Kind::Comment, TagField::Count, nullptr, nullptr};
}

// Copies what `control` shows into `state`, its text in `codePage`. A text
// the code page cannot hold is marked in the state (FormState::unstorable),
// never stored with other characters.
void StoreControl(const QWidget* control, const Binding& binding, FormState& state,
                  const CodePage& codePage);
// Shows in `control` what `state` holds. A list position the list does not
// have selects nothing.
void ShowControl(QWidget* control, const Binding& binding, const FormState& state,
                 const CodePage& codePage);
// Runs `changed` whenever what `control` shows changes (typed, chosen or
// set by the program), guarded over `window`; a label has no such signal.
void OnControlChange(QWidget* control, QWidget* window, const std::function<void()>& changed);

// The position a list shows as chosen, -1 for none. A list with typing
// counts the entry whose text is exactly what the box shows.
int ComboIndex(const QComboBox* combo);
// Selects a position; one the list does not have leaves it without a selection.
void SelectIndex(QComboBox* combo, int index);

} // namespace qx
