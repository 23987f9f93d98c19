"""The window as it opens: caption, texts, layout, the focus's way through
the controls, what assistive technology reads, and the keyboard's buttons."""

from quevra_e2e import *  # noqa: F401,F403  the ids, the dialog and check()


def test_window_caption_defaults_options_off_no_title_bar_buttons(d):
    st = d.state()
    check(st["caption"] == CAPTION, "caption", CAPTION, st["caption"])
    check(d.texts(st) == DEFAULTS, "field texts", DEFAULTS, d.texts(st))
    for c in (CHECK1, CHECK2):
        check(d.control(c, st)["check"] == 0, f"check box {c} starts off", 0, d.control(c, st)["check"])
    for c in (TEXT1, TEXT2, TEXT3):
        check(d.control(c, st)["enabled"] and not d.control(c, st)["readonly"], f"field {c} enabled and editable")
    for bit, name in ((WS_SYSMENU, "system menu"), (WS_MINIMIZEBOX, "minimise"), (WS_MAXIMIZEBOX, "maximise")):
        check(not st["style"] & bit, f"no {name} button")
    for c in (COMMAND1, COMMAND2):
        kind = d.control(c, st)["style"] & BS_TYPEMASK
        check(kind == BS_PUSHBUTTON, f"button {c} is a plain push button, not the default one", BS_PUSHBUTTON, kind)


def test_layout_client_area_and_controls_at_the_twips_of_the_form(d):
    check_layout(d, 96)
    check_diagram_box(d, 96)


def test_focus_starts_in_height_and_tab_goes_round_all_controls(d):
    """Tab goes Text1, Text2, Text3, Check1, Command1, Command2, Check2, Text1."""
    d.wait_focus(TEXT1, "initial focus")
    for control in TAB_ORDER[1:] + TAB_ORDER[:1]:
        d.keys("Tab")
        d.wait_focus(control, "focus after Tab")


ROLE_SYSTEM_TEXT, ROLE_SYSTEM_DIAGRAM = 0x2A, 0x35
FIELD_NAMES = {TEXT1: "高さ", TEXT2: "半径", TEXT3: "巾"}


def test_accessibility_fields_named_and_diagram_described(d):
    """Read from another process, the fields are named 高さ, 半径, 巾 and the diagram described."""
    status, got = d.s.driver("accessible")
    check(status == 0, "the driver reads the accessible objects", got=got)
    for field, name in FIELD_NAMES.items():
        read = got[str(field)]
        check(read and read.get("name") == name, f"accessible name of field {field}", name, read)
        check(read["role"] == ROLE_SYSTEM_TEXT, f"role of field {field}", ROLE_SYSTEM_TEXT, read["role"])
    want = {"name": header_string("dialog/parameter_form.h", "kDiagramName"),
            "description": header_string("dialog/parameter_form.h", "kDiagramDescription"),
            "role": ROLE_SYSTEM_DIAGRAM}
    diagram = {key: got[str(DIAGRAM)].get(key) for key in want} if got[str(DIAGRAM)] else None
    check(diagram == want, "the diagram's accessible name, description and role", want, diagram)
    check(want["description"], "a description to read")


def test_keyboard_enter_and_escape_neither_execute_nor_cancel(d, folder):
    d.focus_field(TEXT1)
    d.keys("Return", "Escape", "KP_Enter")
    d.fence(TEXT1)
    st = d.state()
    check(d.running(), "the process goes on")
    check(st["box"] is None, "no message box")
    check(not (folder / "temp.txt").exists(), "nothing written")


def test_only_the_focused_button_is_framed_by_tab_or_click(d):
    """Tab frames the focused button as the default and unframes it when it
    moves on; a click into a field, which passes the dialog manager by, takes
    the frame away too."""
    d.wait_focus(TEXT1, "initial focus")
    for control in TAB_ORDER[1:] + TAB_ORDER[:TAB_ORDER.index(COMMAND1) + 1]:
        d.keys("Tab")
        st = d.wait_focus(control, "focus after Tab")
        framed = [control] if control in (COMMAND1, COMMAND2) else []
        check(framed_buttons(st) == framed, f"buttons framed with the focus on {control}", framed,
              framed_buttons(st))
    d.focus_field(TEXT2)
    st = d.wait(lambda s: None if not framed_buttons(s) else f"framed: {framed_buttons(s)}", "no button framed")
    check(st["focus"] == TEXT2, "the focus in the field", TEXT2, st["focus"])


@rows("key, button", [("Return", "Execute"), ("KP_Enter", "Execute"), ("Return", "Cancel"), ("space", "Cancel")],
      lambda key, button: f"{key} on {button}")
def test_keyboard_key_on_the_focused_button_presses_it(d, folder, key, button):
    control, status_wanted = (COMMAND1, EXIT_WRITTEN) if button == "Execute" else (COMMAND2, EXIT_NOTHING_WRITTEN)
    d.wait_focus(TEXT1, "initial focus")
    for _ in range(TAB_ORDER.index(control)):
        d.keys("Tab")
    d.wait_focus(control, f"Tab to {button}")
    d.keys(key)
    status = d.finish()
    check(status == status_wanted, "exit status", status_wanted, status)
    check((folder / "temp.txt").exists() == (button == "Execute"), "temp.txt written by Execute only")
