#include "dialog/control_handlers.h"

#include <array>

#include "dialog/parameter_form.h"
#include "exchange/text_value.h"
#include "run/exit_status.h"

namespace quevra {
namespace {

constexpr std::array<Field, 3> kFields{Field::Text1, Field::Text2, Field::Text3};

}  // namespace

std::string_view DefaultText(Field field) {
  // The initial texts of the form are the defaults: one place holds them.
  return form::ControlById(static_cast<int>(field))->caption;
}

std::string_view TatamiText(Field field) {
  switch (field) {
    case Field::Text1: return "54";
    case Field::Text2: return "10";
    case Field::Text3: return "15";
  }
  return {};
}

void OnCheck1Click(DialogControls& controls) {
  // Text3 keeps its text: under uniform spacing it is the target pitch.
  controls.SetEnabled(Field::Text3, controls.GetCheck(Option::Check1) != 1);
}

void OnCheck2Click(DialogControls& controls) {
  const bool tatami = controls.GetCheck(Option::Check2) == 1;
  // Each setting raises that field's guard, which finds a positive value.
  for (Field field : kFields) controls.SetText(field, tatami ? TatamiText(field) : DefaultText(field));
  controls.SetReadOnly(Field::Text2, tatami);
  controls.SetReadOnly(Field::Text3, tatami);
}

void OnCommand2Click(DialogControls& controls) { controls.EndProcess(kExitNothingWritten); }

void OnTextChange(DialogControls& controls, Field field) {
  if (TextValue(controls.GetText(field)) > 0.0) return;
  // Raises Change once more; the default is positive, so that run returns above.
  controls.SetText(field, DefaultText(field));
  // Selected, so that the next digit typed replaces the default.
  controls.SelectAll(field);
}

std::optional<Field> FieldOfMessage(Message message, bool text3Enabled) {
  const Field width = text3Enabled ? Field::Text3 : Field::Text2;
  // No default: a new message does not build without a warning until it is placed here.
  switch (message) {
    case Message::HeightNegative: return Field::Text1;
    case Message::RadiusNegative:
    case Message::RadiusOverHalfHeight:
    case Message::RadiusOverWidth: return Field::Text2;
    // Too long a wave asks for a larger width first.
    case Message::WidthNegative:
    case Message::TurnsTooClose:
    case Message::WaveTooLong: return width;
    case Message::PointFileUnreadable:
    case Message::PointsMissing:
    case Message::PointsTooFar:
    case Message::CannotDraw:
    case Message::OutputUnwritable:
    case Message::DxfUnwritable:  // quevra-run's own two: the dialog shows neither
    case Message::IdenticalPointsNoDrawing: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quevra
