/*
 * Drives the dialog's event handlers against an in-memory window and checks the fields, check
 * boxes and exit status afterwards. Tests act as the user on FakeDialog; an accepted edit or a
 * click calls the matching handler directly, and the handler answers through the DialogControls
 * overrides of the same object, so a handler that sets a text is re-entered by the Change this
 * raises. The scenario table compares texts and locks, while later tests take a snapshot of the
 * whole state, turn it into the expected one and compare for equality, which also catches unwanted
 * side effects. The last test checks which field a message leads to.
 */
#include "dialog/control_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "exchange/text_value.h"
#include "run/exit_status.h"
#include "run/messages.h"

namespace quevra {
namespace {

// Serves failure output and also forms part of the generated test names, so each result for a real
// field has to be unique and made of letters and digits.
const char* Name(Field f) {
  switch (f) {
    case Field::Text1: return "Text1";
    case Field::Text2: return "Text2";
    case Field::Text3: return "Text3";
  }
  return "?";
}

// The three fields, the two check boxes and the event routing of the window,
// modelled as far as the handlers can tell: a user's keystroke edits the
// selection and raises Change; SetText replaces the text, leaves the caret at
// the start and raises Change before it returns; a disabled or read-only field
// refuses keystrokes; a field takes at most three characters.
class FakeDialog final : public DialogControls {
public:
  // The defaulted comparison takes in the selection and both locks, so a state check fails on a
  // moved caret just as on a wrong text. A member added here is compared without further work.
  struct Edit {
    std::string text;
    // Offsets into text with selStart <= selEnd; when the two are equal they are the caret and
    // nothing is selected.
    std::size_t selStart = 0;
    std::size_t selEnd = 0;
    bool enabled = true;
    bool readOnly = false;
    bool operator==(const Edit&) const = default;
  };
  // In the order Text1, Text2, Text3, which edit() relies on. The texts have to agree with
  // DefaultText and kDefaults, since tests expect unticking Check2 to lead back to them.
  std::array<Edit, 3> edits{{{"100"}, {"20"}, {"30"}}};
  // Check1, then Check2, each 0 or 1; Click toggles by 1 - value, which works for these two values
  // only.
  std::array<int, 2> checks{0, 0};
  std::vector<std::string> notPositive;  // fields left without a positive value
  // -1 stands for a process still running; it lies outside the ExitStatus values 0 to 3, so no
  // real end can be mistaken for it.
  int exitStatus = -1;

  // Everything a user sees of the dialog, and how the process ended.
  struct State {
    std::array<Edit, 3> edits;
    std::array<int, 2> checks;
    int exitStatus;
    bool operator==(const State&) const = default;
  };
  // Returns a copy, so a test can take it before an action and edit it into the expected state
  // without touching the dialog. The Change log is not part of it and is queried separately.
  State state() const { return {edits, checks, exitStatus}; }

  // What a field showed at each of its Change events, in order.
  std::vector<std::string> TextsAtChange(Field f) const {
    std::vector<std::string> texts;
    for (const auto& [field, text] : changeTexts_)
      if (field == f) texts.push_back(text);
    return texts;
  }
  // Whether the guard found a positive value at every Change.
  bool EveryChangeSawAPositiveValue() const {
    // Looks at nested Changes too, unlike notPositive, which judges only the text left at the end
    // of an outermost one. With no Change logged it is true, so a test that relies on it should
    // also check that Changes took place.
    return std::all_of(changeTexts_.begin(), changeTexts_.end(),
                       [](const auto& seen) { return TextValue(seen.second) > 0.0; });
  }

  // Turns a control id into an index: Text1 gives 0, Text2 gives 1 and Text3 gives 2. This holds
  // only while the three ids are consecutive and begin at ids::kText1.
  Edit& edit(Field f) { return edits[static_cast<std::size_t>(static_cast<int>(f) - ids::kText1)]; }

  // --- what the user does
  void SelectAllByUser(Field f) {
    Edit& e = edit(f);
    e.selStart = 0;
    e.selEnd = e.text.size();
  }
  void CaretToEnd(Field f) {
    Edit& e = edit(f);
    e.selStart = e.selEnd = e.text.size();
  }
  // Each key is a separate edit with its own Change, so the guard may replace and select the text
  // between two keys. Typing "05" over a selected Text1 shows "0", then the default "100"
  // selected, and the 5 replaces that, leaving "5".
  void Type(Field f, std::string_view keys) {
    for (char key : keys) Replace(f, std::string(1, key));
  }
  void Backspace(Field f) {
    Edit& e = edit(f);
    if (!e.enabled || e.readOnly) return;
    // Without a selection the range is widened by one to the character before the caret, so one
    // erase serves both cases. At the start of the text there is nothing to delete and no Change
    // is raised.
    if (e.selStart == e.selEnd) {
      if (e.selStart == 0) return;
      --e.selStart;
    }
    e.text.erase(e.selStart, e.selEnd - e.selStart);
    e.selEnd = e.selStart;
    RaiseChange(f);
  }
  // The text arrives in one edit with a single Change, so the guard judges only the result: "0.5"
  // can be pasted, whereas typing it over a selection would be stopped at the "0".
  void Paste(Field f, std::string_view text) { Replace(f, std::string(text)); }
  void Click(Option o) {
    // A reference, so that the new value is already stored when the handler asks for it through
    // GetCheck.
    int& value = checks[o == Option::Check1 ? 0 : 1];
    value = 1 - value;  // the box toggles before its handler runs
    if (o == Option::Check1) OnCheck1Click(*this);
    else OnCheck2Click(*this);
  }

  // --- DialogControls
  std::string GetText(Field f) override { return edit(f).text; }
  // Ignores the enabled and read-only flags and the length limit, which bind the user and not the
  // program; a preset can thus reach a locked field. As the selection is cleared here, a handler
  // that wants the new text selected has to call SelectAll after this returns.
  void SetText(Field f, std::string_view text) override {
    Edit& e = edit(f);
    e.text = text;
    e.selStart = e.selEnd = 0;
    RaiseChange(f);
  }
  void SelectAll(Field f) override { SelectAllByUser(f); }
  int GetCheck(Option o) override { return checks[o == Option::Check1 ? 0 : 1]; }
  void SetEnabled(Field f, bool enabled) override { edit(f).enabled = enabled; }
  void SetReadOnly(Field f, bool readOnly) override { edit(f).readOnly = readOnly; }
  // Only records the status and returns, so a handler's code after this call would still run here.
  void EndProcess(int status) override { exitStatus = status; }

private:
  // How many OnTextChange calls are in progress; above 0 means that a Change was raised from
  // within another.
  int depth_ = 0;
  // Holds nested Changes as well, in the order they were raised, with the text as it was before
  // the handler saw it.
  std::vector<std::pair<Field, std::string>> changeTexts_;

  static constexpr std::size_t kMaxLength = 3;

  void Replace(Field f, const std::string& inserted) {
    Edit& e = edit(f);
    if (!e.enabled || e.readOnly) return;
    // What stays once the selection is gone, which is what counts against the limit: "100" fully
    // selected keeps 0 and has room for 3, while with the caret at its end it keeps 3 and takes
    // nothing.
    const std::size_t kept = e.text.size() - (e.selEnd - e.selStart);
    // The min keeps the unsigned subtraction from wrapping when SetText has stored a text longer
    // than the limit. An insertion that does not fit is cut, not refused: pasting "345" after "20"
    // keeps 2, has room for 1 and gives "203".
    const std::string fitting = inserted.substr(0, kMaxLength - std::min(kMaxLength, kept));
    if (fitting.empty()) return;  // refused: the field is full
    e.text.replace(e.selStart, e.selEnd - e.selStart, fitting);
    // The caret goes behind the inserted text before Change is raised, because the handler may set
    // its own text and selection and those have to be the last word.
    e.selStart = e.selEnd = e.selStart + fitting.size();
    RaiseChange(f);
  }
  void RaiseChange(Field f) {
    // Logged before the handler runs; otherwise the default put back by a nested Change would come
    // before the keystroke that caused it.
    changeTexts_.emplace_back(f, edit(f).text);
    ++depth_;
    OnTextChange(*this, f);
    --depth_;
    // Judged only once the outermost Change is over, since a refused text is present for a moment
    // by design: a typed "0" raises Change, the guard sets the default inside it, and only then is
    // depth_ back at 0. The negated comparison also counts a NaN as not positive.
    if (depth_ == 0 && !(TextValue(edit(f).text) > 0.0))
      notPositive.push_back(std::string(Name(f)) + " \"" + edit(f).text + "\"");
  }
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FakeDialog. It makes a failed state comparison readable as texts, selections and locks.
void PrintTo(const FakeDialog::State& state, std::ostream* os) {
  for (const FakeDialog::Edit& e : state.edits)
    *os << "\"" << e.text << "\" sel " << e.selStart << ".." << e.selEnd << (e.enabled ? "" : " disabled")
        << (e.readOnly ? " read-only" : "") << "; ";
  *os << "Check1 " << state.checks[0] << ", Check2 " << state.checks[1] << ", exit " << state.exitStatus;
}

// The same id-to-index rule as FakeDialog::edit, applied to a snapshot. The reference points into
// the state passed in, so writing through it alters the expected state itself.
FakeDialog::Edit& EditIn(FakeDialog::State& state, Field f) {
  return state.edits[static_cast<std::size_t>(static_cast<int>(f) - ids::kText1)];
}

// --- scenarios: what the user does, and what the dialog shows afterwards

struct Step {
  // The kind decides which members Perform reads: text for Type and Paste, option for Click, and
  // field for all but Click. The others keep placeholder values.
  enum class Kind { SelectAll, CaretToEnd, Type, Backspace, Paste, Click } kind;
  Field field = Field::Text1;
  // A view, not a copy: scenarios outlive the expression that builds them, so the characters have
  // to as well, as string literals do.
  std::string_view text;
  Option option = Option::Check1;
};
Step SelectAll(Field f) { return {Step::Kind::SelectAll, f, {}}; }
Step CaretToEnd(Field f) { return {Step::Kind::CaretToEnd, f, {}}; }
Step Type(Field f, std::string_view keys) { return {Step::Kind::Type, f, keys}; }
Step Backspace(Field f) { return {Step::Kind::Backspace, f, {}}; }
Step Paste(Field f, std::string_view text) { return {Step::Kind::Paste, f, text}; }
Step Click(Option o) { return {Step::Kind::Click, Field::Text1, {}, o}; }

// The defaults describe a dialog with no option ticked, so a scenario names only what differs.
// Positional values follow the member order: a lone false after the texts means Text3 disabled,
// and true, true, true means Text3 enabled with Text2 and Text3 read-only.
struct Shown {
  std::array<std::string_view, 3> texts;
  bool text3Enabled = true;
  bool text2ReadOnly = false;
  bool text3ReadOnly = false;
};

struct Scenario {
  // Becomes the last part of the test's name, so it has to be unique within the suite and a valid
  // name part, without blanks or punctuation.
  const char* name;
  std::vector<Step> steps;
  Shown shown;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Steps report no result: one that the dialog refuses, such as typing into a locked field, simply
// changes nothing, and the scenario shows this by its final texts.
void Perform(FakeDialog& dialog, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::Kind::SelectAll: dialog.SelectAllByUser(s.field); break;
      case Step::Kind::CaretToEnd: dialog.CaretToEnd(s.field); break;
      case Step::Kind::Type: dialog.Type(s.field, s.text); break;
      case Step::Kind::Backspace: dialog.Backspace(s.field); break;
      case Step::Kind::Paste: dialog.Paste(s.field, s.text); break;
      case Step::Kind::Click: dialog.Click(s.option); break;
    }
  }
}

class ScenarioTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ScenarioTest, ShowsTheExpectedFields) {
  const Scenario& c = GetParam();
  FakeDialog dialog;
  Perform(dialog, c.steps);
  for (Field f : {Field::Text1, Field::Text2, Field::Text3})
    EXPECT_EQ(dialog.edit(f).text, c.shown.texts[static_cast<std::size_t>(static_cast<int>(f) - ids::kText1)])
        << Name(f);
  // No option locks Text1 or disables Text2, so these are fixed expectations for every scenario
  // and have no member in Shown.
  EXPECT_TRUE(dialog.edit(Field::Text1).enabled);
  EXPECT_FALSE(dialog.edit(Field::Text1).readOnly);
  EXPECT_TRUE(dialog.edit(Field::Text2).enabled);
  EXPECT_EQ(dialog.edit(Field::Text3).enabled, c.shown.text3Enabled);
  EXPECT_EQ(dialog.edit(Field::Text2).readOnly, c.shown.text2ReadOnly);
  EXPECT_EQ(dialog.edit(Field::Text3).readOnly, c.shown.text3ReadOnly);
  // Whatever the user did, every field rests on a positive value.
  EXPECT_TRUE(dialog.notPositive.empty()) << dialog.notPositive.front();
  EXPECT_EQ(dialog.exitStatus, -1) << "only Cancel ends the process";
}

using F = Field;
using O = Option;
// Written out instead of taken from DefaultText, so a changed default makes the scenarios fail. It
// also has to match the dialog's starting texts, as "Untouched" performs no step.
const Shown kDefaults{{"100", "20", "30"}};

// Expected texts come from following each key through the guard. Three backspaces from the end of
// "100" give "10", "1" and an empty text, which the guard turns into a selected "100", so the 7
// typed next leaves "7". For "-25" in Text3 the minus brings back a selected "30", the 2 replaces
// it and the 5 makes "25".
INSTANTIATE_TEST_SUITE_P(
    Handlers, ScenarioTest,
    ::testing::Values(
        Scenario{"Untouched", {}, kDefaults},
        // Tatami preset
        Scenario{"TickCheck2SetsThePresetAndLocksRadiusAndWidth",
                 {Click(O::Check2)},
                 {{"54", "10", "15"}, true, true, true}},
        Scenario{"UnderTatamiText1TakesTypingText2AndText3Refuse",
                 {Click(O::Check2), SelectAll(F::Text1), Type(F::Text1, "7"), SelectAll(F::Text2),
                  Type(F::Text2, "9"), SelectAll(F::Text3), Backspace(F::Text3)},
                 {{"7", "10", "15"}, true, true, true}},
        Scenario{"UntickCheck2SetsTheDefaultsAndUnlocks",
                 {Click(O::Check2), Click(O::Check2), SelectAll(F::Text2), Type(F::Text2, "9"),
                  SelectAll(F::Text3), Type(F::Text3, "8")},
                 {{"100", "9", "8"}}},
        Scenario{"UntickingGivesTheDefaultNotWhatWasTypedBefore",
                 {SelectAll(F::Text1), Type(F::Text1, "80"), Click(O::Check2), Click(O::Check2)},
                 kDefaults},
        Scenario{"EmptyingText1UnderTatamiGivesItsDefaultNotThePreset",
                 {Click(O::Check2), SelectAll(F::Text1), Backspace(F::Text1)},
                 {{"100", "10", "15"}, true, true, true}},
        Scenario{"TickingTwiceMoreAppliesThePresetAfresh",
                 {Click(O::Check2), Click(O::Check2), SelectAll(F::Text2), Type(F::Text2, "5"),
                  Click(O::Check2)},
                 {{"54", "10", "15"}, true, true, true}},
        // Uniform spacing
        Scenario{"TickCheck1DisablesText3AndKeepsItsText",
                 {SelectAll(F::Text3), Type(F::Text3, "45"), Click(O::Check1), SelectAll(F::Text3),
                  Type(F::Text3, "9")},
                 {{"100", "20", "45"}, false}},
        Scenario{"UntickCheck1EnablesText3Again",
                 {Click(O::Check1), Click(O::Check1), SelectAll(F::Text3), Type(F::Text3, "9")},
                 {{"100", "20", "9"}}},
        // The options are independent
        Scenario{"BothTickedText3IsDisabledAndReadOnly",
                 {Click(O::Check1), Click(O::Check2)},
                 {{"54", "10", "15"}, false, true, true}},
        Scenario{"UntickCheck1UnderTatamiLeavesText3ReadOnly",
                 {Click(O::Check1), Click(O::Check2), Click(O::Check1)},
                 {{"54", "10", "15"}, true, true, true}},
        Scenario{"UntickCheck2UnderUniformLeavesText3Disabled",
                 {Click(O::Check2), Click(O::Check1), Click(O::Check2)},
                 {{"100", "20", "30"}, false}},
        // The guard while typing
        Scenario{"BackspaceToEmptyGivesTheDefault",
                 {SelectAll(F::Text2), Backspace(F::Text2)}, kDefaults},
        Scenario{"BackspaceCharByCharGivesTheDefaultWhenEmpty",
                 {CaretToEnd(F::Text1), Backspace(F::Text1), Backspace(F::Text1), Backspace(F::Text1),
                  Type(F::Text1, "7")},
                 {{"7", "20", "30"}}},
        Scenario{"BackspaceToOneDigitKeepsIt",
                 {CaretToEnd(F::Text1), Backspace(F::Text1), Backspace(F::Text1)},
                 {{"1", "20", "30"}}},
        Scenario{"DigitOverSelectionStays",
                 {SelectAll(F::Text1), Type(F::Text1, "7"), SelectAll(F::Text2), Type(F::Text2, "1"),
                  SelectAll(F::Text3), Type(F::Text3, "9")},
                 {{"7", "1", "9"}}},
        Scenario{"ThreeAndAHalfByPeriodThenFive",
                 {SelectAll(F::Text3), Type(F::Text3, "3.5")}, {{"100", "20", "3.5"}}},
        Scenario{"DigitsThenLettersKeepTheirValue",
                 {SelectAll(F::Text1), Type(F::Text1, "12a")}, {{"12a", "20", "30"}}},
        Scenario{"DigitThenBlankKeepsItsValue",
                 {SelectAll(F::Text2), Type(F::Text2, "3 ")}, {{"100", "3 ", "30"}}},
        Scenario{"PositiveBelowOneCanBePasted",
                 {SelectAll(F::Text2), Paste(F::Text2, "0.5")}, {{"100", "0.5", "30"}}},
        Scenario{"PastedZeroGivesTheDefault",
                 {SelectAll(F::Text2), Paste(F::Text2, "000")}, kDefaults},
        Scenario{"PastedNegativeGivesTheDefault",
                 {SelectAll(F::Text3), Paste(F::Text3, "-45")}, kDefaults},
        // After the guard the default is selected: the next digit replaces it.
        Scenario{"DigitAfterRefusedZeroReplacesTheDefault",
                 {SelectAll(F::Text1), Type(F::Text1, "05")}, {{"5", "20", "30"}}},
        Scenario{"DigitsAfterRefusedMinusReplaceTheDefault",
                 {SelectAll(F::Text3), Type(F::Text3, "-25")}, {{"100", "20", "25"}}}),
    [](const ::testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

// --- a refused first character, for every field

struct FirstKeyCase {
  Field field;
  char key;
};

void PrintTo(const FirstKeyCase& c, std::ostream* os) { *os << Name(c.field) << " '" << c.key << "'"; }

class FirstKeyTest : public ::testing::TestWithParam<FirstKeyCase> {};

// Needs keys that have no positive value on their own, since the key is the field's whole text at
// the moment the guard looks.
TEST_P(FirstKeyTest, NonPositiveStartGivesTheDefaultAtOnce) {
  const FirstKeyCase& c = GetParam();
  FakeDialog dialog;
  // Selecting everything makes the key replace the text. Typed behind an existing digit it could
  // leave a positive value, and the guard would have nothing to do.
  dialog.SelectAllByUser(c.field);
  FakeDialog::State expected = dialog.state();
  // The key is a single char without a terminating zero, so the view is given its length of 1.
  dialog.Type(c.field, std::string_view(&c.key, 1));
  // The default is back and selected, so the next digit replaces it; nothing
  // else changed.
  const std::string_view fallback = DefaultText(c.field);
  FakeDialog::Edit& field = EditIn(expected, c.field);
  field.text = fallback;
  field.selStart = 0;
  field.selEnd = fallback.size();
  EXPECT_EQ(dialog.state(), expected);
  // The field showed the keystroke's text, then the default, and nothing in
  // between or after: the guard put it back once, and its own Change found
  // the default positive.
  EXPECT_EQ(dialog.TextsAtChange(c.field),
            (std::vector<std::string>{std::string(1, c.key), std::string(fallback)}));
}

// Crosses the three fields with six keys, giving 18 cases, so that a guard working for one field
// only cannot pass.
std::vector<FirstKeyCase> FirstKeyCases() {
  std::vector<FirstKeyCase> cases;
  for (Field f : {Field::Text1, Field::Text2, Field::Text3})
    for (char key : std::string_view("0-+. a"))
      cases.push_back({f, key});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Guard, FirstKeyTest, ::testing::ValuesIn(FirstKeyCases()),
                         [](const ::testing::TestParamInfo<FirstKeyCase>& param) {
                           std::string key;
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name, so signs and the blank are spelled out: '.' in
                           // Text2 gives "Text2Period". The keys 0 and a pass through unchanged;
                           // any further punctuation key needs its own case.
                           switch (param.param.key) {
                             case '-': key = "Minus"; break;
                             case '+': key = "Plus"; break;
                             case '.': key = "Period"; break;
                             case ' ': key = "Blank"; break;
                             default: key = std::string(1, param.param.key);
                           }
                           return std::string(Name(param.param.field)) + key;
                         });

// --- what each handler leaves behind, and that the guard stayed out of it

// From the defaults and under uniform spacing, whose greyed Text3 it must leave alone.
TEST(ControlHandlers, TatamiSetsThePresetThroughTheGuardAndLocksRadiusAndWidth) {
  for (const bool uniform : {false, true}) {
    FakeDialog dialog;
    // Ticked before the snapshot, so the expected state already holds Check1 and the disabled
    // Text3, and the comparison proves that Check2 leaves both alone.
    if (uniform) dialog.Click(Option::Check1);
    FakeDialog::State expected = dialog.state();
    dialog.Click(Option::Check2);
    expected.checks[1] = 1;
    // Only the texts are altered: SetText leaves the caret at 0, where it started. Had the guard
    // stepped in and selected a default, the selection would differ and the comparison fail.
    for (Field f : {Field::Text1, Field::Text2, Field::Text3}) EditIn(expected, f).text = TatamiText(f);
    EditIn(expected, Field::Text2).readOnly = true;
    EditIn(expected, Field::Text3).readOnly = true;
    EXPECT_EQ(dialog.state(), expected) << "uniform " << uniform;

    dialog.Click(Option::Check2);
    expected.checks[1] = 0;
    for (Field f : {Field::Text1, Field::Text2, Field::Text3}) EditIn(expected, f).text = DefaultText(f);
    EditIn(expected, Field::Text2).readOnly = false;
    EditIn(expected, Field::Text3).readOnly = false;
    EXPECT_EQ(dialog.state(), expected) << "uniform " << uniform;

    // Each field was set once per click, and the guard found every value positive.
    for (Field f : {Field::Text1, Field::Text2, Field::Text3})
      EXPECT_EQ(dialog.TextsAtChange(f), (std::vector<std::string>{std::string(TatamiText(f)),
                                                                   std::string(DefaultText(f))}))
          << Name(f) << ", uniform " << uniform;
    EXPECT_TRUE(dialog.EveryChangeSawAPositiveValue()) << "uniform " << uniform;
  }
}

// From the defaults and from the tatami preset, whose locks it must leave alone.
TEST(ControlHandlers, UniformSpacingTouchesOnlyText3sEnabledState) {
  for (const bool tatami : {false, true}) {
    FakeDialog dialog;
    if (tatami) dialog.Click(Option::Check2);
    const FakeDialog::State before = dialog.state();
    // Counted after the optional tatami click, which itself raises a Change in Text3, so only
    // Changes caused by Check1 can make the later count differ.
    const std::size_t text3Changes = dialog.TextsAtChange(Field::Text3).size();
    FakeDialog::State expected = before;
    dialog.Click(Option::Check1);
    expected.checks[0] = 1;
    EditIn(expected, Field::Text3).enabled = false;
    EXPECT_EQ(dialog.state(), expected) << "tatami " << tatami;
    dialog.Click(Option::Check1);
    // Compared with the snapshot from before the first click, so ticking and unticking has to be a
    // complete round trip, under the tatami locks too.
    EXPECT_EQ(dialog.state(), before) << "tatami " << tatami;
    EXPECT_EQ(dialog.TextsAtChange(Field::Text3).size(), text3Changes) << "Text3 keeps its text";
  }
}

TEST(ControlHandlers, GuardIsIdleOnPositiveText) {
  FakeDialog dialog;
  dialog.SelectAllByUser(Field::Text2);
  FakeDialog::State expected = dialog.state();
  // Every prefix has to be positive by itself, because the guard runs after each key; "1." already
  // counts as 1.
  dialog.Type(Field::Text2, "1.5");
  // As typed, the caret after it: no default came back, nothing was selected.
  FakeDialog::Edit& text2 = EditIn(expected, Field::Text2);
  text2.text = "1.5";
  text2.selStart = text2.selEnd = 3;
  EXPECT_EQ(dialog.state(), expected);
  EXPECT_EQ(dialog.TextsAtChange(Field::Text2), (std::vector<std::string>{"1", "1.", "1.5"}));
  EXPECT_TRUE(dialog.EveryChangeSawAPositiveValue());
}

TEST(ControlHandlers, CancelEndsWithoutOutputAndChangesNothing) {
  FakeDialog dialog;
  FakeDialog::State expected = dialog.state();
  OnCommand2Click(dialog);
  // The exit status is the sole expected difference, so a Cancel that also touched a text, a lock
  // or a check box would fail here.
  expected.exitStatus = kExitNothingWritten;
  EXPECT_EQ(dialog.state(), expected);
}

// --- the field a message sends the focus to

struct MessageFocusCase {
  Message message;
  // An empty optional means that the message points to no field.
  std::optional<Field> withText3;     // Text3 enabled
  std::optional<Field> withoutText3;  // Text3 disabled by uniform spacing
};

TEST(ControlHandlers, MessageSendsTheFocusToTheFieldToCorrect) {
  using enum Field;
  const std::optional<Field> none;
  // Messages about the width lead to Text3, but uniform spacing disables that field and a disabled
  // control cannot take the focus, so they fall back to Text2. The height and radius messages do
  // not depend on Text3, hence the same field twice. A new message needs one row of its own here.
  const MessageFocusCase cases[] = {
      {Message::HeightNegative, Text1, Text1},
      {Message::RadiusNegative, Text2, Text2},
      {Message::RadiusOverHalfHeight, Text2, Text2},
      {Message::RadiusOverWidth, Text2, Text2},
      {Message::WidthNegative, Text3, Text2},
      {Message::TurnsTooClose, Text3, Text2},
      {Message::WaveTooLong, Text3, Text2},
      {Message::CannotDraw, none, none},
      {Message::PointFileUnreadable, none, none},
      {Message::PointsMissing, none, none},
      {Message::PointsTooFar, none, none},
      {Message::OutputUnwritable, none, none},
      {Message::DxfUnwritable, none, none},
      {Message::IdenticalPointsNoDrawing, none, none},
  };
  // Every message of the table has its row here.
  ASSERT_EQ(std::size(cases), kMessageTexts.size());
  for (const MessageFocusCase& c : cases) {
    EXPECT_EQ(FieldOfMessage(c.message, true), c.withText3) << TextOf(c.message);
    EXPECT_EQ(FieldOfMessage(c.message, false), c.withoutText3) << TextOf(c.message);
  }
}

}  // namespace
}  // namespace quevra
