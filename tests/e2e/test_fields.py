"""Typing into the three fields: the start's selection, three characters at
most, texts shown whole, and the guard that brings a default back."""

import time

from quevra_e2e import *  # noqa: F401,F403  the ids, the dialog and check()

FIELDS = [(TEXT1,), (TEXT2,), (TEXT3,)]


def field_name(field, *_):
    return FIELD_NAMES_EN[field]


def test_start_height_focused_and_selected_805_typed_at_once(d):
    """Text1 has the focus with its text selected; typing 8, 0, 5 at once gives 805."""
    st = d.wait_focus(TEXT1, "initial focus")
    check(d.control(TEXT1, st)["sel"] == [0, 3], "selection at the start", [0, 3], d.control(TEXT1, st)["sel"])
    d.type("805")
    d.wait_texts({TEXT1: "805"}, "the first three keystrokes")


@rows("field", FIELDS, field_name)
def test_field_refuses_a_fourth_character(d, field):
    d.replace_text(field, "123")
    d.wait_texts({field: "123"}, "three digits typed over the selection")
    d.keys("End")
    d.type("4")
    d.fence(field)
    check(d.texts()[field] == "123", "text after a fourth digit", "123", d.texts()[field])


THREE_DIGITS = ("805", "123", "999")


def check_shown_whole(d, st, fields):
    """Every field shows its text from its first character: none is scrolled out of the box."""
    for field in fields:
        first = d.control(field, st)["first_visible"]
        check(first == 0, f"field {field} ({d.texts(st)[field]!r}) scrolled: first visible character", 0, first)


@rows("field", FIELDS, field_name)
def test_field_three_digits_read_back_and_show_whole(d, field):
    """805, 123 and 999 typed read back and show whole, focused and after the focus leaves."""
    for text in THREE_DIGITS:
        d.replace_text(field, text)
        st = d.wait_texts({field: text}, f"{text} typed over the selection")
        check_shown_whole(d, st, [field])
        d.fence(field)
        st = d.state()
        check(d.texts(st)[field] == text, "text after the focus left", text, d.texts(st)[field])
        check_shown_whole(d, st, [field])


def test_three_digits_in_every_field_shown_whole(d):
    """805, 123, 999 shown whole (screenshot dialog-96-digits.png)."""
    values = dict(zip((TEXT1, TEXT2, TEXT3), THREE_DIGITS))
    for field, text in values.items():
        d.replace_text(field, text)
    d.fence(TEXT3)
    st = d.wait_texts(values, "the typed values")
    check_shown_whole(d, st, values)
    corner = (d.s.offset[0] + DESKTOP_SIZE[0] - 1, d.s.offset[1] + DESKTOP_SIZE[1] - 1)
    d.s.xdotool("mousemove", *corner)
    time.sleep(0.3)  # the button under the pointer of the last click is redrawn cold
    screenshot(d.s, d, SHOTS / "dialog-96-digits.png")


# Each row: field, what is done over the fully selected text of "7" (the value
# the user had typed), the default that must come back.
GUARD_ROWS = [(field, how) for field in (TEXT1, TEXT2, TEXT3) for how in ("BackSpace", "0", "-", ".")]


@rows("field, how", GUARD_ROWS, lambda field, how: f"{FIELD_NAMES_EN[field]}, {how}")
def test_field_key_over_the_selected_text_brings_the_default_back(d, field, how):
    d.replace_text(field, "7")
    d.wait_texts({field: "7"}, "a digit typed over the selection")
    d.select_all()
    if how == "BackSpace":
        d.keys("BackSpace")
    else:
        d.type(how)
    d.wait_texts({field: DEFAULTS[field]}, f"after {how}")
    d.fence(field)
    check(d.texts()[field] == DEFAULTS[field], "the default stays", DEFAULTS[field], d.texts()[field])


# Texts whose leading number is positive stay as typed, cut at three characters.
STAYS_ROWS = [(TEXT1, "12ab", "12a"), (TEXT2, "12ab", "12a"), (TEXT3, "12ab", "12a"), (TEXT2, "3 ", "3 "),
              (TEXT3, "3.5", "3.5")]


@rows("field, typed, expected", STAYS_ROWS,
      lambda field, typed, expected: f"{FIELD_NAMES_EN[field]}, {typed!r} leaves {expected!r}")
def test_field_typing_over_the_selection_leaves_the_text(d, field, typed, expected):
    d.replace_text(field, typed)
    d.fence(field)
    check(d.texts()[field] == expected, "text", expected, d.texts()[field])
