#!/usr/bin/python3
"""End-to-end tests: the real quevra.exe under Wine on a private Xvfb, driven
by real keystrokes and mouse clicks (xdotool) and read from outside through
window messages (quevra-e2e-driver.exe in the same Wine desktop).

Every case starts the exe afresh in its own working folder. Expected files
come from quevra-run on the same input; the message record from iconv.
Last line: "N passed, N failed". Exit status 1 when anything failed.

Usage: tests/e2e/run.py [--cases-only] [SUBSTRING...]: the cases whose names hold
a SUBSTRING (all without one); --cases-only leaves out the screenshots and the
starts at 192 dpi. QUEVRA_E2E_EXE names another quevra.exe to drive.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
# QUEVRA_E2E_EXE: another build of the exe to test (the suite then builds only its tools).
QUEVRA_EXE = Path(os.environ.get("QUEVRA_E2E_EXE") or BUILD / "mingw" / "app" / "quevra.exe")
QUEVRA_RUN = BUILD / "native" / "cli" / "quevra-run"
DRIVER = BUILD / "mingw" / "tests" / "e2e" / "quevra-e2e-driver.exe"
DRIVER_ALONE = BUILD / "e2e-driver" / "quevra-e2e-driver.exe"
SHOTS = BUILD / "shots"
WINE_ENV = ROOT / "tools" / "wine-env"  # the one Wine setup: environment, prefix, fonts, DPI

DESKTOP = f"quevra-e2e-{os.getpid()}"  # two runs at once must not see each other's dialogs
DESKTOP_SIZE = (1024, 768)
CAPTION = "Quevra\u3000ｊｗｗ外部変形"
BOX_TITLE = "Quevra"
POINTS = "hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n"



def header_constants(path, pattern=r"\b(k\w+) = (\d+)"):
    """The integer constants of a C++ header: the exe and this suite share them."""
    return {name: int(value) for name, value in re.findall(pattern, (ROOT / path).read_text())}


def header_string(path, name):
    """A string constant of a C++ header, its adjacent literals joined."""
    found = re.search(rf'\b{name} =\s*((?:"[^"]*"\s*)+);', (ROOT / path).read_text())
    return "".join(re.findall(r'"([^"]*)"', found.group(1)))


IDS = header_constants("dialog/control_ids.h")
TEXT1, TEXT2, TEXT3 = IDS["kText1"], IDS["kText2"], IDS["kText3"]
CHECK1, CHECK2, COMMAND1, COMMAND2 = IDS["kCheck1"], IDS["kCheck2"], IDS["kCommand1"], IDS["kCommand2"]
FRAME1, LABEL1, LABEL2, LABEL5 = IDS["kFrame1"], IDS["kLabel1"], IDS["kLabel2"], IDS["kLabel5"]
DIAGRAM = IDS["kDiagram"]
DEFAULTS = {TEXT1: "100", TEXT2: "20", TEXT3: "30"}
TATAMI = {TEXT1: "54", TEXT2: "10", TEXT3: "15"}
TAB_ORDER = [TEXT1, TEXT2, TEXT3, CHECK1, COMMAND1, COMMAND2, CHECK2]

STATUS = header_constants("run/exit_status.h")
EXIT_WRITTEN, EXIT_NOTHING_WRITTEN, EXIT_MESSAGE = (STATUS["kExitWritten"], STATUS["kExitNothingWritten"],
                                                    STATUS["kExitMessage"])

# The dialog's layout in twips: (left, top, width, height), relative to the
# client area, Check2 relative to Frame1. Deliberately a copy of the design
# values, not read from dialog/parameter_form.h: the exe is built from that
# header, so a box mistyped there would also be the box this suite expects.
# Nothing else holds the boxes against the design; the ids above are read from
# the header because they only have to agree with the exe.
LAYOUT = {
    TEXT1: (135, 1920, 495, 270), TEXT2: (1035, 240, 495, 270), TEXT3: (1635, 240, 495, 270),
    CHECK1: (2955, 660, 1095, 255), FRAME1: (2730, 120, 1440, 870), CHECK2: (225, 255, 690, 240),
    COMMAND1: (1560, 3735, 1095, 375), COMMAND2: (3480, 3720, 975, 375),
    LABEL1: (450, 795, 570, 210), LABEL2: (5265, 840, 585, 225), LABEL5: (5400, 120, 375, 255),
}
CLIENT_TWIPS = (6075, 4305)

WINDOW_TIMEOUT = 60.0  # the first start in a new prefix builds Wine's font cache
STATE_TIMEOUT = 15.0   # input goes through X, the desktop process and the dialog's queue
EXIT_TIMEOUT = 30.0

WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX = 0x00080000, 0x00020000, 0x00010000
BS_TYPEMASK, BS_PUSHBUTTON = 0x0F, 0x00
IDOK = 1


class Failure(Exception):
    pass


def check(condition, what, expected=None, got=None):
    if not condition:
        detail = what if expected is None and got is None else f"{what}: expected {expected!r}, got {got!r}"
        raise Failure(detail)


def log(*args):
    print(*args, flush=True)


def wine_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wine_env(prefix, *command, **options):
    """tools/wine-env for `prefix` (None: its own, build/wineprefix)."""
    where = ["--prefix", str(prefix)] if prefix else []
    return subprocess.run([str(WINE_ENV), *where, *command], **options)


def wine_environment(prefix):
    """The variables tools/wine-env gives every Wine program in `prefix`."""
    listing = wine_env(prefix, "env", capture_output=True, text=True, check=True, timeout=60).stdout
    return dict(line.split("=", 1) for line in listing.splitlines() if line)


# ---------------------------------------------------------------- the session


class Session:
    """One Xvfb display and one Wine prefix (None: the one of tools/wine-env)
    with the dialog's desktop in it."""

    def __init__(self, prefix, dpi, display):
        self.prefix = prefix
        self.dpi = dpi
        self.display = display
        self.env = dict(os.environ)
        self.env.update(wine_environment(self.prefix))
        self.env.update(DISPLAY=display, LC_ALL="C.UTF-8")
        self.hold = None
        self.offset = (0, 0)

    def wine(self, *args, timeout=60):
        """Runs a Windows program; its status, standard output and standard
        error. The output goes through files, not pipes: the Wine services and
        the desktop process that a start may spawn would keep a pipe open."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            result = subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return result.returncode, out.read(), err.read()

    def start(self, driver):
        self.driver_path = wine_path(driver)
        self.own_server = not self.server_running()
        # The prefix with the Japanese fonts at this DPI, its services on this display.
        sys.stdout.flush()
        wine_env(self.prefix, "--dpi", str(self.dpi), "boot", env=self.env, stdin=subprocess.DEVNULL, check=True,
                 timeout=600)
        self.hold = subprocess.Popen(["wine", self.driver_path, "--desktop", DESKTOP, "hold",
                                      f"{DESKTOP_SIZE[0]}x{DESKTOP_SIZE[1]}"], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.offset = self.desktop_offset()  # the holder's window brings the desktop up

    def desktop_offset(self):
        """Where the virtual desktop's X window lies on the screen: Wine's
        screen coordinates are relative to it."""
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", f"^{DESKTOP} - Wine desktop$"], env=self.env,
                                   capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                # No window manager hands out the focus: give the keyboard to the desktop.
                self.xdotool("windowfocus", ids[0])
                geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[0]], env=self.env,
                                          capture_output=True, text=True).stdout
                values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
                return int(values["X"]), int(values["Y"])
            time.sleep(0.1)
        raise Failure("the virtual desktop's X window did not appear")

    # Commands that only look: asking again cannot change what a case does.
    QUERIES = ("state", "wait-window", "wait-gone", "accessible")

    def driver(self, *args, timeout=60):
        """Runs a driver command; its status and the JSON it printed. Now and
        then, on a loaded machine, Wine fails to start a process at all: a
        query that printed nothing is asked again, and a failure says what
        Wine said."""
        tries = 3 if args[0] in self.QUERIES else 1
        for attempt in range(tries):
            status, out, err = self.wine(self.driver_path, "--desktop", DESKTOP, *map(str, args), timeout=timeout)
            lines = out.decode("ascii", "replace").strip().splitlines()
            if lines:
                return status, json.loads(lines[-1])
            if attempt + 1 < tries:
                log(f"      (the driver's {args[0]} printed nothing, status {status}: asked again)")
                time.sleep(0.2)
        return status, {"error": "no output", "status": status,
                        "stderr": err.decode("utf-8", "replace").strip()[-400:]}

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=30)

    def server_running(self):
        """Whether a wineserver serves this prefix (one another user of the
        prefix started is left alone at the end)."""
        return wine_env(self.prefix, "running", timeout=60).returncode == 0

    def stop(self):
        if self.hold:
            self.hold.kill()
            self.hold.wait()
            self.hold = None
        if self.own_server:
            wine_env(self.prefix, "stop", timeout=60)


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number.decode()


# ------------------------------------------------------------- one dialog run


class Dialog:
    """quevra.exe running in a fresh working folder."""

    def __init__(self, session, folder):
        self.s = session
        self.folder = folder
        self.process = subprocess.Popen(["wine", self.s.driver_path, "launch", DESKTOP, wine_path(QUEVRA_EXE)],
                                        cwd=folder, env=self.s.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        status, self.window = self.s.driver("wait-window", int(WINDOW_TIMEOUT * 1000), timeout=WINDOW_TIMEOUT + 30)
        check(status == 0, "the dialog did not appear", got=self.window)

    def state(self):
        status, data = self.s.driver("state")
        check(status == 0, "the dialog is not there", got=data)
        return data

    def wait(self, condition, what):
        """Polls until the dialog's state satisfies `condition` (a function
        returning None when satisfied, else a description of what differs)."""
        deadline = time.monotonic() + STATE_TIMEOUT
        while True:
            state = self.state()
            problem = condition(state)
            if problem is None:
                return state
            if time.monotonic() > deadline:
                raise Failure(f"{what}: {problem}")
            time.sleep(0.05)

    def texts(self, state=None):
        state = state or self.state()
        return {i: state["controls"][str(i)]["text"] for i in (TEXT1, TEXT2, TEXT3)}

    def wait_texts(self, expected, what):
        def differs(state):
            got = self.texts(state)
            return None if all(got[i] == v for i, v in expected.items()) else f"expected {expected}, got {got}"
        return self.wait(differs, what)

    def wait_focus(self, control, what):
        return self.wait(lambda st: None if st["focus"] == control else f"focus on {st['focus']}, not {control}",
                         what)

    def control(self, control, state=None):
        return (state or self.state())["controls"][str(control)]

    # User actions: real mouse and keyboard through the X server.
    def click_at(self, rect):
        x = (rect[0] + rect[2]) // 2 + self.s.offset[0]
        y = (rect[1] + rect[3]) // 2 + self.s.offset[1]
        # No --sync: it waits for a motion event, and there is none when the
        # pointer is already there (the same button as in the case before).
        self.s.xdotool("mousemove", x, y, "click", "1")

    def click(self, control):
        self.click_at(self.control(control)["rect"])

    def keys(self, *names):
        self.s.xdotool("key", "--delay", "30", *names)

    def type(self, text):
        self.s.xdotool("type", "--delay", "30", text)

    def focus_field(self, control):
        """Clicks into a field and waits for the focus to be there."""
        self.click(control)
        self.wait_focus(control, f"clicking control {control} puts the focus there")

    def select_all(self):
        self.keys("End", "shift+Home")

    def fence(self, field):
        """Tab away from `field` and wait: once the focus has moved, every key
        typed before has been handled."""
        self.keys("Tab")
        self.wait(lambda st: None if st["focus"] != field else "the focus stays", "Tab after typing")

    def replace_text(self, field, text):
        """What a user does to enter a value: click, select all, type."""
        self.focus_field(field)
        self.select_all()
        self.type(text)

    def wait_box(self):
        return self.wait(lambda st: None if st["box"] else "no message box", "a message box appears")["box"]

    def finish(self):
        """Waits for the process to end; its exit status."""
        try:
            return self.process.wait(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the process did not end")

    def running(self):
        return self.process.poll() is None

    def close(self):
        if self.running():
            self.s.driver("kill")
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# ----------------------------------------------------------------- references


def make_folder(points=POINTS):
    folder = Path(tempfile.mkdtemp(prefix="quevra-e2e-"))
    (folder / "jwc_temp.txt").write_bytes(points.encode("cp932") if isinstance(points, str) else points)
    return folder


def reference_run(points, args, old_output=None):
    """What quevra-run does in the same folder setup: status, the bytes of
    temp.txt afterwards (None: there is none), the message it reports."""
    folder = make_folder(points)
    if old_output is not None:
        (folder / "temp.txt").write_bytes(old_output)
    try:
        result = subprocess.run([str(QUEVRA_RUN), *args], cwd=folder, capture_output=True, timeout=60)
        out = folder / "temp.txt"
        return result.returncode, out.read_bytes() if out.exists() else None, result.stderr.decode()
    finally:
        shutil.rmtree(folder)


def cp932(text):
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP932"], input=text.encode(), capture_output=True,
                          check=True).stdout


# ---------------------------------------------------------------------- cases

CASES = []


def case(name, points=POINTS):
    """Registers fn(dialog, folder); the folder's point file holds `points`."""
    def register(fn):
        CASES.append((name, points, fn))
        return fn
    return register


def table(name_format, rows, points=lambda row: POINTS):
    """Registers one case per row: fn(dialog, folder, *row)."""
    def register(fn):
        for row in rows:
            CASES.append((name_format.format(*row), points(row), lambda d, f, row=row: fn(d, f, *row)))
        return fn
    return register


@case("window: caption, defaults, options off, no title-bar buttons")
def _(d, folder):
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


@case("layout: client area and controls at the twips of the form")
def _(d, folder):
    check_layout(d, 96)


def check_layout(d, dpi):
    def px(twips):
        return twips * dpi // 1440  # every value of the form is a multiple of 15 twips
    client = d.window["client"]
    got = (client[2] - client[0], client[3] - client[1])
    want = (px(CLIENT_TWIPS[0]), px(CLIENT_TWIPS[1]))
    check(got == want, f"client size at {dpi} dpi", want, got)
    st = d.state()
    ox, oy = d.window["client_origin"]
    for control, (left, top, width, height) in LAYOUT.items():
        rect = d.control(control, st)["rect"]
        base = (ox, oy)
        if control == CHECK2:
            frame = d.control(FRAME1, st)["rect"]
            base = (frame[0], frame[1])
        got = (rect[0] - base[0], rect[1] - base[1], rect[2] - rect[0], rect[3] - rect[1])
        want = (px(left), px(top), px(width), px(height))
        if control in (LABEL1, LABEL2, LABEL5) and want[2] < got[2] <= px(CLIENT_TWIPS[0]) - want[0]:
            want = want[:2] + got[2:3] + want[3:]  # a label may grow to the right to fit a wider font
        check(got == want, f"control {control} (left, top, width, height) at {dpi} dpi", want, got)


@case("focus starts in Text1; Tab goes Text1, Text2, Text3, Check1, Command1, Command2, Check2, Text1")
def _(d, folder):
    d.wait_focus(TEXT1, "initial focus")
    for control in TAB_ORDER[1:] + TAB_ORDER[:1]:
        d.keys("Tab")
        d.wait_focus(control, "focus after Tab")


ROLE_SYSTEM_TEXT, ROLE_SYSTEM_DIAGRAM = 0x2A, 0x35
FIELD_NAMES = {TEXT1: "高さ", TEXT2: "半径", TEXT3: "巾"}


@case("accessibility: read from another process, the fields are named 高さ, 半径, 巾 and the diagram described")
def _(d, folder):
    status, got = d.s.driver("accessible")
    check(status == 0, "the driver reads the accessible objects", got=got)
    for field, name in FIELD_NAMES.items():
        read = got[str(field)]
        check(read and read.get("name") == name, f"accessible name of field {field}", name, read)
        check(read["role"] == ROLE_SYSTEM_TEXT, f"role of field {field}", ROLE_SYSTEM_TEXT, read["role"])
    diagram = got[str(DIAGRAM)]
    want = {"name": header_string("dialog/parameter_form.h", "kDiagramName"),
            "description": header_string("dialog/parameter_form.h", "kDiagramDescription"),
            "role": ROLE_SYSTEM_DIAGRAM}
    check(diagram == want, "the diagram's accessible name, description and role", want, diagram)
    check(want["description"], "a description to read")


@table("field {0}: a fourth character is refused", [(TEXT1,), (TEXT2,), (TEXT3,)])
def _(d, folder, field):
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


@table("field {0}: 805, 123 and 999 typed read back and show whole, focused and after the focus leaves",
       [(TEXT1,), (TEXT2,), (TEXT3,)])
def _(d, folder, field):
    for text in THREE_DIGITS:
        d.replace_text(field, text)
        st = d.wait_texts({field: text}, f"{text} typed over the selection")
        check_shown_whole(d, st, [field])
        d.fence(field)
        st = d.state()
        check(d.texts(st)[field] == text, "text after the focus left", text, d.texts(st)[field])
        check_shown_whole(d, st, [field])


@case("start: Text1 has the focus with its text selected; typing 8, 0, 5 at once gives 805")
def _(d, folder):
    st = d.wait_focus(TEXT1, "initial focus")
    check(d.control(TEXT1, st)["sel"] == [0, 3], "selection at the start", [0, 3], d.control(TEXT1, st)["sel"])
    d.type("805")
    d.wait_texts({TEXT1: "805"}, "the first three keystrokes")


@case("three digits in every field: 805, 123, 999 shown whole (screenshot dialog-96-digits.png)")
def _(d, folder):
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


@table("field {0}: {1} over the selected text brings the default back", GUARD_ROWS)
def _(d, folder, field, how):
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


@table("field {0}: typing {1!r} over the selection leaves {2!r}", STAYS_ROWS)
def _(d, folder, field, typed, expected):
    d.replace_text(field, typed)
    d.fence(field)
    check(d.texts()[field] == expected, "text", expected, d.texts()[field])


@case("keyboard: Enter and Escape neither execute nor cancel")
def _(d, folder):
    d.focus_field(TEXT1)
    d.keys("Return", "Escape", "KP_Enter")
    d.fence(TEXT1)
    st = d.state()
    check(d.running(), "the process goes on")
    check(st["box"] is None, "no message box")
    check(not (folder / "temp.txt").exists(), "nothing written")


@table("keyboard: {0} on the focused {1} presses it", [("Return", "Execute"), ("KP_Enter", "Execute"),
                                                      ("Return", "Cancel"), ("space", "Cancel")])
def _(d, folder, key, button):
    control, status_wanted = (COMMAND1, EXIT_WRITTEN) if button == "Execute" else (COMMAND2, EXIT_NOTHING_WRITTEN)
    d.wait_focus(TEXT1, "initial focus")
    for _ in range(TAB_ORDER.index(control)):
        d.keys("Tab")
    d.wait_focus(control, f"Tab to {button}")
    d.keys(key)
    status = d.finish()
    check(status == status_wanted, "exit status", status_wanted, status)
    check((folder / "temp.txt").exists() == (button == "Execute"), "temp.txt written by Execute only")


def wait_tatami(d, on):
    expected = TATAMI if on else DEFAULTS
    st = d.wait_texts(expected, "tatami " + ("on" if on else "off"))
    check(d.control(CHECK2, st)["check"] == int(on), "Check2 value", int(on), d.control(CHECK2, st)["check"])
    for c in (TEXT2, TEXT3):
        check(d.control(c, st)["readonly"] == on, f"field {c} read-only", on, d.control(c, st)["readonly"])
    check(not d.control(TEXT1, st)["readonly"], "Text1 stays editable")
    return st


@case("tatami: 54, 10, 15; Text2 and Text3 refuse typing, Text1 accepts it; unticking restores")
def _(d, folder):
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


@case("tatami: unticking sets the defaults, not what was typed before")
def _(d, folder):
    d.replace_text(TEXT1, "80")
    d.wait_texts({TEXT1: "80"}, "80 typed")
    d.click(CHECK2)
    wait_tatami(d, True)
    d.click(CHECK2)
    wait_tatami(d, False)


@case("tatami: emptying Text1 gives the default 100, not the preset")
def _(d, folder):
    d.click(CHECK2)
    wait_tatami(d, True)
    d.focus_field(TEXT1)
    d.select_all()
    d.keys("BackSpace")
    d.wait_texts({TEXT1: "100"}, "Text1 emptied")


@case("uniform: Check1 greys Text3 and keeps its text; unticking enables it")
def _(d, folder):
    for on in (True, False):
        d.click(CHECK1)
        st = d.wait(lambda s: None if d.control(TEXT3, s)["enabled"] != on else "Text3 enabled state",
                    "Text3 disabled" if on else "Text3 enabled")
        check(d.control(CHECK1, st)["check"] == int(on), "Check1 value", int(on), d.control(CHECK1, st)["check"])
        check(d.texts(st)[TEXT3] == "30", "Text3 keeps its text", "30", d.texts(st)[TEXT3])
        check(d.control(TEXT2, st)["enabled"], "Text2 stays enabled")


@case("both options: Text3 greyed and read-only; each unticking undoes only its own effect")
def _(d, folder):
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


@table("cancel {0}: the process ends with status 1, temp.txt untouched",
       [("with an old temp.txt", b"old record\r\n\x81\xa3 1 2 3\r\n"), ("without temp.txt", None)])
def _(d, folder, label, old):
    if old is not None:
        (folder / "temp.txt").write_bytes(old)
    d.click(COMMAND2)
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


@table("message, {0}: the box, the dialog stays, after the correction Execute reads the points afresh",
       MESSAGE_ROWS)
def _(d, folder, about, entries, text, fix_field, fix_text):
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


@table("focus after the message, {0}: on {4}", FOCUS_ROWS, points=lambda row: row[1] if row[1] is not None else "")
def _(d, folder, label, points, actions, text, focus):
    if points is None:
        (folder / "jwc_temp.txt").unlink()
    do_actions(d, folder, actions)
    d.click(COMMAND1)
    box = d.wait_box()
    # A file message has the system's reason below it (the cases that follow).
    shown, _, reason = box["text"].partition("\n")
    check(shown == text, "message text", text, shown)
    check(bool(reason) == (text in FILE_MESSAGES), "a reason line for the file messages only", None, reason)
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


# The defaults' wave between (0, 0) and (300, 0), as the host draws it: the
# cut-off turn before the start and its line, five passes of upper arc, line,
# lower arc, line, and one closing arc. The upper turns' centres lie the radius
# 20 below the base line, the lower ones' the height 100 less the radius.
DEFAULT_WAVE = ["lower arc", "line"] + ["upper arc", "line", "lower arc", "line"] * 5 + ["upper arc"]
DEFAULT_ROWS = {-20.0: "upper arc", -80.0: "lower arc"}

FILE_MESSAGES = ("jwc_temp.txt を読み込めません。", "temp.txt に書き込めません。")
ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED = 2, 5

# The two file messages name the system's reason for the error the run met, on
# a second line: FormatMessageW's text in the user's default language, its line
# end trimmed. Each row: the fault, the point file (None: there is none), what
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


@table("file message, {0}: the box adds the system's reason on a second line",
       REASON_ROWS, points=lambda row: row[1] if row[1] is not None else "")
def _(d, folder, label, points, actions, text, code):
    if points is None:
        (folder / "jwc_temp.txt").unlink()
    do_actions(d, folder, actions)
    d.click(COMMAND1)
    box = d.wait_box()
    want = text + "\n" + system_message(d.s, code)
    check(box["text"] == want, "the box's text", want, box["text"])
    check(box["buttons"] == [IDOK], "the box offers OK only", [IDOK], box["buttons"])
    left, top, right, bottom = box["rect"]
    crop(d.s, (left, top, right - left, bottom - top), SHOTS / f"box-{label.replace(' ', '-')}.png")
    d.click_at(box["ok"])
    d.wait(lambda s: None if s["box"] is None else "the box is still open", "OK closes the box")
    check(d.running(), "the dialog stays open")



def drawn(data, rows):
    """What temp.txt draws, record by record: a line, or an arc named by the
    row of turns its centre lies in (`rows`: centre y -> name)."""
    check(data.endswith(b"\r\n"), "temp.txt ends with CR LF")
    shapes = []
    for record in data[:-2].split(b"\r\n"):
        fields = record.split(b" ")
        if fields[0] == b"ci":
            y = float(fields[2])
            shapes.append(rows.get(y, f"arc centred at y {y}"))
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
     ["--height", "90", "--radius", "2.5", "--width", "12a"], EXIT_WRITTEN, None),
    ("slanted points", "hp1 0 0 12.5 -40\r\nhp2 0 0 -180 95\r\n", [], [], EXIT_WRITTEN, None),
    ("empty point file", "", [], [], EXIT_NOTHING_WRITTEN, None),
]
OLD_OUTPUT = b"ci 1 2 3 4 5\r\nold\r\n"


@table("execute, {0}: status and temp.txt as quevra-run gives them", EXECUTE_ROWS, points=lambda row: row[1])
def _(d, folder, label, points, actions, args, status_wanted, wave):
    (folder / "temp.txt").write_bytes(OLD_OUTPUT)
    for action in actions:
        if action[0] == "click":
            before = d.control(action[1])["check"]
            d.click(action[1])
            d.wait(lambda s: None if d.control(action[1], s)["check"] != before else "not toggled",
                   "the option ticks")
        else:
            d.replace_text(action[1], action[2])
            d.wait_texts({action[1]: action[2]}, "the typed value")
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


@case("execute, identical points: the message record in CP932, status 0, the process ends",
      points="hp1 0 0 5 5\r\nhp2 0 0 5 5\r\n")
def _(d, folder):
    expected = b"he " + cp932("▲▲基準点と方向点が同じです。やり直してください。▲▲") + b"\r\n"
    d.click(COMMAND1)
    status = d.finish()
    check(status == EXIT_WRITTEN, "exit status", EXIT_WRITTEN, status)
    got = (folder / "temp.txt").read_bytes() if (folder / "temp.txt").exists() else None
    check(got == expected, "temp.txt", expected, got)


# ------------------------------------------------------------------ screenshots


def screenshot(session, dialog, path):
    left, top, right, bottom = dialog.window["frame"]
    crop(session, (left, top, right - left, bottom - top), path)


def crop(session, box, path):
    """The screen's rectangle (left, top, width, height), in the desktop's coordinates."""
    left, top, width, height = box
    x, y = left + session.offset[0], top + session.offset[1]
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-display", session.display, "-window", "root",
                    "-crop", f"{width}x{height}+{x}+{y}", "+repage", str(path)],
                   check=True, capture_output=True, timeout=60)
    log(f"saved {path.relative_to(ROOT)}")


def run_case(session, name, points, fn, results):
    folder = make_folder(points)
    dialog = None
    started = time.monotonic()
    try:
        dialog = Dialog(session, folder)
        fn(dialog, folder)
        results.append((name, None))
        log(f"PASS  {name}  ({time.monotonic() - started:.1f} s)")
    except Failure as e:
        results.append((name, str(e)))
        log(f"FAIL  {name}\n      {e}")
    except Exception:
        results.append((name, traceback.format_exc()))
        log(f"FAIL  {name}\n{traceback.format_exc()}")
    finally:
        if dialog:
            dialog.close()
        shutil.rmtree(folder, ignore_errors=True)


# ------------------------------------------------------------------------ main


def run_steps(steps):
    for command, what in steps:
        result = subprocess.run(command, cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if result.returncode != 0:  # what was built before may still serve: checked afterwards
            log(f"{what} failed:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")


def build():
    """Builds what the suite needs; False (with a reason) when it cannot."""
    global DRIVER
    steps = [
        (["cmake", "--preset", "native"], "configure native"),
        (["cmake", "--build", "--preset", "native", "--target", "quevra-run", "-j", str(os.cpu_count())],
         "build quevra-run"),
    ]
    if not os.environ.get("QUEVRA_E2E_EXE"):
        steps += [
            (["cmake", "--preset", "mingw"], "configure mingw"),
            (["cmake", "--build", "--preset", "mingw", "-j", str(os.cpu_count())], "build quevra.exe"),
        ]
    run_steps(steps)
    if not DRIVER.exists():  # the mingw tree did not build: the driver needs nothing of it
        run_steps([
            (["cmake", "-S", str(ROOT / "tests" / "e2e"), "-B", str(DRIVER_ALONE.parent), "--toolchain",
              str(ROOT / "cmake" / "mingw-w64.cmake"), "-DCMAKE_BUILD_TYPE=Release"], "configure the driver"),
            (["cmake", "--build", str(DRIVER_ALONE.parent)], "build the driver"),
        ])
        DRIVER = DRIVER_ALONE
    missing = [p for p in (QUEVRA_RUN, QUEVRA_EXE, DRIVER) if not p.exists()]
    for path in missing:
        log(f"{path} is missing")
    return not missing


def main():
    os.chdir(ROOT)
    # Substrings of case names, for a quick rerun; --cases-only leaves out the
    # screenshots and the starts at 192 dpi.
    cases_only = "--cases-only" in sys.argv[1:]
    only = [a for a in sys.argv[1:] if a != "--cases-only"]
    cases = [c for c in CASES if not only or any(o in c[0] for o in only)]
    results = []
    if not build():
        for name, _, _ in cases:
            results.append((name, "not built"))
            log(f"FAIL  {name}\n      not built")
        return summary(results)

    try:
        xvfb, display = start_xvfb()
    except (OSError, RuntimeError) as e:  # without a display every case fails: the suite never skips
        for name, _, _ in cases:
            results.append((name, f"no display: {e}"))
            log(f"FAIL  {name}\n      no display: {e}")
        return summary(results)
    sessions = []
    try:
        # The prefix of tools/wine-env, booted for the unit tests and this;
        # QUEVRA_E2E_PREFIX gives another (when other runs share the machine).
        session = Session(os.environ.get("QUEVRA_E2E_PREFIX"), 96, display)
        sessions.append(session)
        session.start(DRIVER)
        for name, points, fn in cases:
            run_case(session, name, points, fn, results)
        if not cases_only:
            shot(session, SHOTS / "dialog-96.png", None, results)
            session.stop()
            sessions.remove(session)

            # A prefix of its own, so the main one never keeps 192 dpi.
            session = Session(BUILD / "wineprefix-192dpi", 192, display)
            sessions.append(session)
            session.start(DRIVER)
            shot(session, SHOTS / "dialog-192.png", 192, results)
            repeated_starts(session, 10, results)
    finally:
        for s in sessions:
            s.stop()
        xvfb.terminate()
        try:
            xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
    return summary(results)


def shot(session, path, layout_dpi, results):
    """The screenshot, and at a DPI other than the default the layout case."""
    name = f"layout at {layout_dpi} dpi: client area and controls scale with the DPI"
    folder = make_folder()
    dialog = None
    try:
        # The pointer off the dialog: a button under it would be drawn hot.
        corner = (session.offset[0] + DESKTOP_SIZE[0] - 1, session.offset[1] + DESKTOP_SIZE[1] - 1)
        session.xdotool("mousemove", *corner)
        dialog = Dialog(session, folder)
        dialog.wait_focus(TEXT1, "the dialog is ready")
        screenshot(session, dialog, path)
        if layout_dpi:
            check_layout(dialog, layout_dpi)
            results.append((name, None))
            log(f"PASS  {name}")
    except Failure as e:
        results.append((name if layout_dpi else f"screenshot {path.name}", str(e)))
        log(f"FAIL  {name if layout_dpi else path.name}\n      {e}")
    finally:
        if dialog:
            dialog.close()
        shutil.rmtree(folder, ignore_errors=True)


def repeated_starts(session, count, results):
    """The client area at every start, not only at most: each start sizes the
    window afresh."""
    dpi = session.dpi
    want = tuple(t * dpi // 1440 for t in CLIENT_TWIPS)
    name = f"{count} starts at {dpi} dpi: the client area is {want[0]} x {want[1]} px at each"
    sizes = []
    try:
        for _ in range(count):
            folder = make_folder()
            dialog = None
            try:
                dialog = Dialog(session, folder)
                dialog.wait_focus(TEXT1, "the dialog is ready")
                # Asked again once the dialog is ready: a size that changes after
                # the window appears counts too.
                _, window = session.driver("wait-window", 1000)
                for w in (dialog.window, window):
                    client = w["client"]
                    sizes.append((client[2] - client[0], client[3] - client[1]))
            finally:
                if dialog:
                    dialog.close()
                shutil.rmtree(folder, ignore_errors=True)
        wrong = [size for size in sizes if size != want]
        check(not wrong, f"client sizes over {count} starts", [want] * 2 * count, sizes)
        results.append((name, None))
        log(f"PASS  {name}")
    except Failure as e:
        results.append((name, str(e)))
        log(f"FAIL  {name}\n      {e}")


def summary(results):
    failed = [(n, e) for n, e in results if e]
    if failed:
        log("\nfailed:")
        for name, error in failed:
            log(f"  {name}: {error.splitlines()[0] if error else ''}")
    log(f"{len(results) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main())
