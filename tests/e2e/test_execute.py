"""Execute, Cancel and the messages: the exit status and temp.txt as
quevra-run gives them, the message boxes, and where the focus goes after one."""

import pytest

from quevra_e2e import *  # noqa: F401,F403  the ids, the dialog and check()


OLD_OUTPUT = b"old record\r\n\x81\xa3 1 2 3\r\n"


# Alt+F4 (and the taskbar's Close) is a close from outside the dialog: it ends
# it as its Cancel button does.
@rows("how, label, old", [(how, label, old) for how in ("Cancel", "Alt+F4")
                          for label, old in (("with an old temp.txt", OLD_OUTPUT), ("without temp.txt", None))],
      lambda how, label, old: f"{how}, {label}")
def test_cancel_ends_with_status_1_and_leaves_temp_txt_untouched(d, folder, how, label, old):
    if old is not None:
        (folder / "temp.txt").write_bytes(old)
    if how == "Cancel":
        d.click(COMMAND2)
    else:
        d.wait_focus(TEXT1, "the dialog is ready")
        d.keys("alt+F4")
    status = d.finish()
    check(status == EXIT_NOTHING_WRITTEN, "exit status", EXIT_NOTHING_WRITTEN, status)
    out = folder / "temp.txt"
    got = out.read_bytes() if out.exists() else None
    check(got == old, "temp.txt", old, got)


# Each row: what the message is about, the field texts that make it, the text
# the box shows, the field to correct and the corrected text.
MESSAGE_ROWS = [
    ("radius above half the height", {TEXT2: "60"}, "半径は、高さの1/2までしか指定できません", TEXT2, "20"),
    ("radius above the width", {TEXT2: "40"}, "巾より大きな半径の指定は出来ません", TEXT2, "20"),
    ("turns too close", {TEXT1: "40", TEXT3: "40"}, "不正な指示です。巾、高さ、半径を調整してください。", TEXT2, "10"),
]


MOVED_POINTS = "hp1 0 0 -50 20\r\nhp2 0 0 250 -10\r\n"


def fields_args(texts):
    return ["--height", texts[TEXT1], "--radius", texts[TEXT2], "--width", texts[TEXT3]]


@rows("about, entries, text, fix_field, fix_text", MESSAGE_ROWS, lambda about, *_: about)
def test_message_box_then_the_corrected_execute_reads_the_points_afresh(d, folder, about, entries, text, fix_field,
                                                                         fix_text):
    """The box, the dialog stays, after the correction Execute reads the points afresh."""
    fields = dict(DEFAULTS)
    for field, value in entries.items():
        d.replace_text(field, value)
        fields[field] = value
    d.wait_texts(fields, "the entered values")
    old = b"earlier output\r\n"
    (folder / "temp.txt").write_bytes(old)

    status, _, reference = reference_run(POINTS, fields_args(fields))
    check(status == EXIT_MESSAGE and reference.strip() == text, "quevra-run on the same input", text, reference)

    d.click(COMMAND1)
    box = d.wait_box()
    check(box["text"] == text, "message text", text, box["text"])
    check(box["title"] == BOX_TITLE, "message box title", BOX_TITLE, box["title"])
    check(box["buttons"] == [IDOK], "the box offers OK only", [IDOK], box["buttons"])
    check(box["owned"], "the box is owned by the dialog")
    check(not box["dialog_enabled"], "the box is modal: the dialog is disabled while it is open")
    check_warning_icon(d, box, SHOTS / f"box-icon-{about.replace(' ', '-')}.png")
    d.click_at(box["ok"])
    st = d.wait(lambda s: None if s["box"] is None else "the box is still open", "OK closes the box")
    check(d.running(), "the process goes on after the message")
    check(d.texts(st) == fields, "fields unchanged after the message", fields, d.texts(st))
    check((folder / "temp.txt").read_bytes() == old, "temp.txt untouched by the message")

    # The host's points may change meanwhile: the next run reads them afresh.
    (folder / "jwc_temp.txt").write_bytes(MOVED_POINTS.encode("ascii"))
    d.replace_text(fix_field, fix_text)
    fields[fix_field] = fix_text
    d.wait_texts(fields, "the corrected value")
    ref_status, expected, _ = reference_run(MOVED_POINTS, fields_args(fields))
    check(ref_status == EXIT_WRITTEN and expected, "quevra-run writes the corrected wave", EXIT_WRITTEN, ref_status)
    d.click(COMMAND1)
    status = d.finish()
    check(status == EXIT_WRITTEN, "exit status", EXIT_WRITTEN, status)
    check((folder / "temp.txt").read_bytes() == expected, "temp.txt as quevra-run writes it")


# The focus after each message box the dialog can reach (the three sign
# messages cannot be: the guard keeps every field positive). Each row: what
# the message is about, the point file (None: there is none), what the user
# does (("type", field, text), ("click", control) or ("folder", name): a
# folder where a file should be), the message, where the focus goes once OK
# is clicked: a field with its text selected, or Command1, where it was.
FOCUS_ROWS = [
    ("radius above half the height", POINTS, [("type", TEXT2, "60")], "半径は、高さの1/2までしか指定できません",
     TEXT2),
    ("radius above the width", POINTS, [("type", TEXT2, "40")], "巾より大きな半径の指定は出来ません", TEXT2),
    ("turns too close", POINTS, [("type", TEXT1, "40"), ("type", TEXT3, "40")],
     "不正な指示です。巾、高さ、半径を調整してください。", TEXT3),
    ("turns too close, Text3 greyed", POINTS, [("type", TEXT1, "40"), ("type", TEXT3, "40"), ("click", CHECK1)],
     "不正な指示です。巾、高さ、半径を調整してください。", TEXT2),
    ("wave too long", "hp1 0 0 0 0\r\nhp2 0 0 9e8 0\r\n", [], "波線が長すぎます。巾を大きくするか、点を近づけてください。",
     TEXT3),
    ("cannot draw", POINTS, [("type", TEXT3, "20")], "この高さ、半径、巾では作図できません。値を調整してください。",
     COMMAND1),
    ("no point file", None, [], "jwc_temp.txt を読み込めません。", COMMAND1),
    ("no base point", "hp2 0 0 300 0\r\n", [], "jwc_temp.txt に基準点または方向点がありません。", COMMAND1),
    ("temp.txt cannot be written", POINTS, [("folder", "temp.txt")], "temp.txt に書き込めません。", COMMAND1),
]


def do_actions(d, folder, actions):
    for action in actions:
        if action[0] == "type":
            d.replace_text(action[1], action[2])
            d.wait_texts({action[1]: action[2]}, "the typed value")
        elif action[0] == "click":
            before = d.control(action[1])["check"]
            d.click(action[1])
            d.wait(lambda s: None if d.control(action[1], s)["check"] != before else "not toggled",
                   "the option ticks")
        else:
            (folder / action[1]).mkdir()


CONTROL_NAMES_EN = {**FIELD_NAMES_EN, COMMAND1: "Execute"}


@rows("label, points, actions, text, focus", FOCUS_ROWS,
      lambda label, points, actions, text, focus: f"{label}, on {CONTROL_NAMES_EN[focus]}")
def test_focus_after_the_message(d, folder, label, points, actions, text, focus):
    do_actions(d, folder, actions)
    d.click(COMMAND1)
    box = d.wait_box()
    # A file message has the system's reason and the folder below it (the cases that follow).
    shown, _, reason = box["text"].partition("\n")
    check(shown == text, "message text", text, shown)
    check(bool(reason) == (text in FILE_MESSAGES), "reason and folder lines for the file messages only", None,
          reason)
    d.click_at(box["ok"])
    d.wait(lambda s: None if s["box"] is None else "the box is still open", "OK closes the box")
    st = d.wait_focus(focus, "the focus after the box")
    if focus in (TEXT1, TEXT2, TEXT3):
        length = len(d.texts(st)[focus])
        check(d.control(focus, st)["sel"] == [0, length], f"field {focus} selected", [0, length],
              d.control(focus, st)["sel"])
        # The next digit replaces the selected text.
        d.type("9")
        d.wait_texts({focus: "9"}, "a digit typed after the box")
    else:
        # Clicked with the mouse, given the focus back after the box: Enter
        # presses it.
        d.keys("Return")
        again = d.wait_box()
        check(again["text"] == box["text"], "Enter on the focused Execute runs again", box["text"], again["text"])
        d.click_at(again["ok"])
        d.wait(lambda s: None if s["box"] is None else "the box is still open", "OK closes the box")


@rows("label, points, actions, text, focus", FOCUS_ROWS,
      lambda label, points, actions, text, focus: f"{label}, on {CONTROL_NAMES_EN[focus]}")
def test_no_button_framed_as_the_default_after_the_message(d, folder, label, points, actions, text, focus):
    """Execute reached by Tab wears the default button's frame; once the box
    has moved the focus into a field, no button wears it, and Enter there does
    nothing. Enter on a focused Execute runs, after the box as before."""
    do_actions(d, folder, actions)
    for _ in TAB_ORDER:  # Tab round to Execute, as a user of the keyboard does
        if d.state()["focus"] == COMMAND1:
            break
        before = d.state()["focus"]
        d.keys("Tab")
        d.wait(lambda s: None if s["focus"] != before else "the focus stays", "Tab")
    st = d.wait_focus(COMMAND1, "Tab to Execute")
    check(framed_buttons(st) == [COMMAND1], "the focused Execute framed", [COMMAND1], framed_buttons(st))
    d.keys("Return")
    box = d.wait_box()
    check(box["text"].partition("\n")[0] == text, "message text", text, box["text"])
    d.click_at(box["ok"])
    d.wait(lambda s: None if s["box"] is None else "the box is still open", "OK closes the box")
    st = d.wait_focus(focus, "the focus after the box")
    shot = SHOTS / f"focus-after-{label.replace(' ', '-').replace(',', '')}.png"
    screenshot(d.s, d, shot)
    framed = [COMMAND1] if focus == COMMAND1 else []
    check(framed_buttons(st) == framed, f"buttons framed as the default with the focus on {focus} ({shot.name})",
          framed, framed_buttons(st))
    if focus != COMMAND1:
        d.keys("Return")  # in the field: nothing
        d.fence(focus)
        check(d.state()["box"] is None, "Enter in a field runs nothing")
        while d.state()["focus"] != COMMAND1:
            before = d.state()["focus"]
            d.keys("Tab")
            d.wait(lambda s: None if s["focus"] != before else "the focus stays", "Tab")
    d.keys("Return")
    box = d.wait_box()
    check(box["text"].partition("\n")[0] == text, "Enter on the focused Execute runs again", text, box["text"])
    d.click_at(box["ok"])
    d.wait(lambda s: None if s["box"] is None else "the box is still open", "OK closes the box")


# The defaults' wave between (0, 0) and (300, 0), as the host draws it: the
# cut-off turn before the start and its line, five passes of upper arc, line,
# lower arc, line, and one closing arc. The upper turns' centres lie the radius
# 20 below the base line, the lower ones' the height 100 less the radius.
DEFAULT_WAVE = ["lower arc", "line"] + ["upper arc", "line", "lower arc", "line"] * 5 + ["upper arc"]
DEFAULT_ROWS = {-20.0: "upper arc", -80.0: "lower arc"}

FILE_MESSAGES = ("jwc_temp.txt を読み込めません。", "temp.txt に書き込めません。")
ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED = 2, 5

# The two file messages name the system's reason for the error the run met, on
# a second line (FormatMessageW's text in the user's default language, its line
# end trimmed), and on a third the folder where the file was looked for or
# written, as Windows names it: here a Japanese name with a blank, which Wine
# shows on drive Z:, the Unix root. Each row: the fault, the point file (None: there is none), what
# the user does, the message, the error Windows reports for the fault (renaming
# over a folder is refused as access denied).
REASON_ROWS = [
    ("no point file", None, [], FILE_MESSAGES[0], ERROR_FILE_NOT_FOUND),
    ("temp.txt a folder", POINTS, [("folder", "temp.txt")], FILE_MESSAGES[1], ERROR_ACCESS_DENIED),
]


def system_message(session, code):
    """The system's own text for an error code, read by the driver in the same
    Wine desktop (a query: asked again if Wine failed to start it)."""
    for _ in range(3):
        status, got = session.driver("system-message", code)
        if status == 0 and "text" in got:
            return got["text"].rstrip("\r\n")
    raise Failure(f"no system text for error {code}: {got}")


FOLDER_LABEL = "作業フォルダ: "


@pytest.mark.parametrize("folder_name", ["図面 フォルダ"], ids=["a Japanese folder name with a blank"])
@rows("label, points, actions, text, code", REASON_ROWS, lambda label, *_: label)
def test_file_message_adds_the_systems_reason_and_the_folder(d, folder, label, points, actions, text, code):
    do_actions(d, folder, actions)
    d.click(COMMAND1)
    box = d.wait_box()
    want = text + "\n" + system_message(d.s, code) + "\n" + FOLDER_LABEL + wine_path(folder)
    check(box["text"] == want, "the box's text", want, box["text"])
    check(box["buttons"] == [IDOK], "the box offers OK only", [IDOK], box["buttons"])
    left, top, right, bottom = box["rect"]
    crop(d.s, (left, top, right - left, bottom - top), SHOTS / f"box-{label.replace(' ', '-')}.png")
    d.click_at(box["ok"])
    d.wait(lambda s: None if s["box"] is None else "the box is still open", "OK closes the box")
    check(d.running(), "the dialog stays open")


def drawn(data, turns):
    """What temp.txt draws, record by record: a line, or an arc named by the
    row of turns its centre lies in (`turns`: centre y -> name)."""
    check(data.endswith(b"\r\n"), "temp.txt ends with CR LF")
    shapes = []
    for record in data[:-2].split(b"\r\n"):
        fields = record.split(b" ")
        if fields[0] == b"ci":
            y = float(fields[2])
            shapes.append(turns.get(y, f"arc centred at y {y}"))
        else:
            shapes.append("line")
    return shapes


# Each row: name, point file, what the user does (("click", control) or
# ("type", field, text)), quevra-run's arguments for the same fields, the exit
# status, the wave it draws (None: not fixed here). Every folder starts with
# an old "temp.txt": a run that writes replaces it whole, one that does not
# leaves it as it was.
EXECUTE_ROWS = [
    ("defaults", POINTS, [], [], EXIT_WRITTEN, DEFAULT_WAVE),
    ("uniform spacing, the greyed width still read", POINTS, [("type", TEXT3, "40"), ("click", CHECK1)],
     ["--width", "40", "--uniform"], EXIT_WRITTEN, None),
    ("tatami preset", POINTS, [("click", CHECK2)], ["--height", "54", "--radius", "10", "--width", "15"],
     EXIT_WRITTEN, None),
    ("typed values", POINTS, [("type", TEXT1, "90"), ("type", TEXT2, "2.5"), ("type", TEXT3, "12a")],
     ["--height", "90", "--radius", "2.5", "--width", "12"], EXIT_WRITTEN, None),  # the field keeps no letter
    ("slanted points", "hp1 0 0 12.5 -40\r\nhp2 0 0 -180 95\r\n", [], [], EXIT_WRITTEN, None),
    ("empty point file", "", [], [], EXIT_NOTHING_WRITTEN, None),
]
OLD_OUTPUT = b"ci 1 2 3 4 5\r\nold\r\n"


@rows("label, points, actions, args, status_wanted, wave", EXECUTE_ROWS, lambda label, *_: label)
def test_execute_status_and_temp_txt_as_quevra_run_gives_them(d, folder, label, points, actions, args,
                                                              status_wanted, wave):
    (folder / "temp.txt").write_bytes(OLD_OUTPUT)
    do_actions(d, folder, actions)
    ref_status, expected, message = reference_run(points, args, OLD_OUTPUT)
    if status_wanted is not None:
        check(ref_status == status_wanted, "quevra-run's status", status_wanted, ref_status)
    check(ref_status != EXIT_MESSAGE, "quevra-run answers with a message", None, message)
    if wave is not None:
        check(drawn(expected, DEFAULT_ROWS) == wave, "the reference's wave", wave, drawn(expected, DEFAULT_ROWS))
    d.click(COMMAND1)
    status = d.finish()
    check(status == ref_status, "exit status", ref_status, status)
    got = (folder / "temp.txt").read_bytes() if (folder / "temp.txt").exists() else None
    check(got == expected, "temp.txt", expected, got)


@pytest.mark.parametrize("points", ["hp1 0 0 5 5\r\nhp2 0 0 5 5\r\n"], ids=["identical points"])
def test_execute_identical_points_writes_the_message_record_in_cp932(d, folder):
    """Status 0, the process ends."""
    expected = b"he " + cp932("▲▲基準点と方向点が同じです。やり直してください。▲▲") + b"\r\n"
    d.click(COMMAND1)
    status = d.finish()
    check(status == EXIT_WRITTEN, "exit status", EXIT_WRITTEN, status)
    got = (folder / "temp.txt").read_bytes() if (folder / "temp.txt").exists() else None
    check(got == expected, "temp.txt", expected, got)

