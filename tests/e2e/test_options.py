"""The two options: the tatami preset, which fills the fields and locks the
radius and the width, and uniform spacing, which greys the width."""

from quevra_e2e import *  # noqa: F401,F403  the ids, the dialog and check()


def wait_tatami(d, on):
    expected = TATAMI if on else DEFAULTS
    st = d.wait_texts(expected, "tatami " + ("on" if on else "off"))
    check(d.control(CHECK2, st)["check"] == int(on), "Check2 value", int(on), d.control(CHECK2, st)["check"])
    for c in (TEXT2, TEXT3):
        check(d.control(c, st)["readonly"] == on, f"field {c} read-only", on, d.control(c, st)["readonly"])
    check(not d.control(TEXT1, st)["readonly"], "Text1 stays editable")
    return st


def test_tatami_fills_54_10_15_and_locks_radius_and_width(d):
    """54, 10, 15; Text2 and Text3 refuse typing, Text1 accepts it; unticking restores."""
    d.click(CHECK2)
    wait_tatami(d, True)
    for field in (TEXT2, TEXT3):
        d.replace_text(field, "7")
        d.fence(field)
        check(d.texts()[field] == TATAMI[field], f"read-only field {field} after typing", TATAMI[field],
              d.texts()[field])
    d.replace_text(TEXT1, "7")
    d.wait_texts({TEXT1: "7"}, "Text1 takes typing under tatami")
    d.click(CHECK2)
    wait_tatami(d, False)
    d.replace_text(TEXT2, "9")
    d.wait_texts({TEXT2: "9"}, "Text2 editable again")


def test_tatami_unticking_sets_the_defaults_not_what_was_typed_before(d):
    d.replace_text(TEXT1, "80")
    d.wait_texts({TEXT1: "80"}, "80 typed")
    d.click(CHECK2)
    wait_tatami(d, True)
    d.click(CHECK2)
    wait_tatami(d, False)


def test_tatami_emptying_the_height_gives_the_default_100_not_the_preset(d):
    d.click(CHECK2)
    wait_tatami(d, True)
    d.focus_field(TEXT1)
    d.select_all()
    d.keys("BackSpace")
    d.wait_texts({TEXT1: "100"}, "Text1 emptied")


def test_uniform_greys_the_width_and_keeps_its_text(d):
    """Check1 greys Text3 and keeps its text; unticking enables it."""
    for on in (True, False):
        d.click(CHECK1)
        st = d.wait(lambda s: None if d.control(TEXT3, s)["enabled"] != on else "Text3 enabled state",
                    "Text3 disabled" if on else "Text3 enabled")
        check(d.control(CHECK1, st)["check"] == int(on), "Check1 value", int(on), d.control(CHECK1, st)["check"])
        check(d.texts(st)[TEXT3] == "30", "Text3 keeps its text", "30", d.texts(st)[TEXT3])
        check(d.control(TEXT2, st)["enabled"], "Text2 stays enabled")


def test_uniform_and_tatami_together_each_unticking_undoes_only_its_own_effect(d):
    """Both options: Text3 greyed and read-only; each unticking undoes only its own effect."""
    def text3(enabled, readonly):
        def differs(st):
            c = d.control(TEXT3, st)
            got = (c["enabled"], c["readonly"])
            return None if got == (enabled, readonly) else f"Text3 (enabled, read-only) {got}"
        return differs
    d.click(CHECK1)
    d.wait(text3(False, False), "uniform on")
    d.click(CHECK2)
    st = d.wait(text3(False, True), "uniform and tatami on")
    check(d.texts(st) == TATAMI, "tatami texts", TATAMI, d.texts(st))
    d.click(CHECK1)
    d.wait(text3(True, True), "uniform off, tatami on")
    d.click(CHECK1)
    d.wait(text3(False, True), "uniform on again")
    d.click(CHECK2)
    st = d.wait(text3(False, False), "tatami off, uniform on")
    check(d.texts(st) == DEFAULTS, "default texts", DEFAULTS, d.texts(st))
