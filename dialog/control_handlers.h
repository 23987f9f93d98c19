#pragma once
// The handlers of the dialog's events other than Execute: the uniform-spacing
// toggle (Check1), the tatami preset (Check2), Cancel (Command2) and the field
// guard on every Change of Text1..Text3. Plain logic over DialogControls, so
// they run and are tested without a window. They keep no state of their own:
// whatever they need they read from the controls.

#include <optional>
#include <string>
#include <string_view>

#include "dialog/control_ids.h"
#include "run/messages.h"

namespace quevra {

enum class Field : int { Text1 = ids::kText1, Text2 = ids::kText2, Text3 = ids::kText3 };
enum class Option : int { Check1 = ids::kCheck1, Check2 = ids::kCheck2 };

// What the handlers need from the window. SetText must raise the field's
// Change at once, before it returns, as the window system does: the guard's
// second, idle run relies on it.
class DialogControls {
public:
  virtual std::string GetText(Field field) = 0;  // UTF-8
  virtual void SetText(Field field, std::string_view text) = 0;
  virtual void SelectAll(Field field) = 0;
  virtual int GetCheck(Option option) = 0;  // 1 ticked, 0 not
  virtual void SetEnabled(Field field, bool enabled) = 0;
  virtual void SetReadOnly(Field field, bool readOnly) = 0;
  virtual void EndProcess(int exitStatus) = 0;

protected:
  ~DialogControls() = default;
};

// The text a field starts with and that the guard and unticking Check2 restore.
std::string_view DefaultText(Field field);
// The text ticking Check2 puts into a field.
std::string_view TatamiText(Field field);

void OnCheck1Click(DialogControls& controls);    // uniform spacing: Text3 disabled while ticked
void OnCheck2Click(DialogControls& controls);    // tatami preset, or the defaults when unticked
void OnCommand2Click(DialogControls& controls);  // Cancel: ends without writing anything
void OnTextChange(DialogControls& controls, Field field);  // the field guard

// The field a run's message is about, to take the focus with its text selected
// once the box is closed: the one the user has to correct. None for the
// messages about the files and for the one no single field explains.
// `text3Enabled`: a disabled Text3 cannot take the focus, and the radius is
// then what the user can change instead.
std::optional<Field> FieldOfMessage(Message message, bool text3Enabled);

}  // namespace quevra
