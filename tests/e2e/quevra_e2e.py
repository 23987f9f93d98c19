"""What the end-to-end tests share: the real quevra.exe under Wine on a
private Xvfb, driven by real keystrokes and mouse clicks (xdotool) and read
from outside through window messages (quevra-e2e-driver.exe in the same Wine
desktop). The fixtures in conftest.py start these; the test_*.py files hold
the cases.

Every case starts the exe afresh in its own working folder. Expected files
come from quevra-run on the same input; the message record from iconv.
QUEVRA_E2E_EXE names another quevra.exe to drive.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
# QUEVRA_E2E_EXE: another build of the exe to test (the suite then builds only its tools).
QUEVRA_EXE = Path(os.environ.get("QUEVRA_E2E_EXE") or BUILD / "mingw" / "app" / "quevra.exe")
QUEVRA_RUN = BUILD / "native" / "cli" / "quevra-run"
DRIVER = BUILD / "mingw" / "tests" / "e2e" / "quevra-e2e-driver.exe"
DRIVER_ALONE = BUILD / "e2e-driver" / "quevra-e2e-driver.exe"
SHOTS = BUILD / "shots"
WINE_ENV = ROOT / "tools" / "wine-env"  # the one Wine setup: environment, prefix, fonts, DPI
WINE = [str(WINE_ENV), "exec", "wine"]  # a Windows program, in the address layout every start gets
# The Windows version Wine reports (winecfg -v): win7 leaves out the DPI
# functions of Windows 10 (GetDpiForWindow, AdjustWindowRectExForDpi), so the
# dialog's fallbacks run.
DEFAULT_WINDOWS = "win10"
WINDOWS = os.environ.get("QUEVRA_E2E_WINDOWS") or DEFAULT_WINDOWS
WINDOWS_NUMBERS = {"win7": "6.1", "win8": "6.2", "win81": "6.3", "win10": "10.0"}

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
# The diagram's box, the smallest that holds what it draws: a copy too.
DIAGRAM_TWIPS = (360, 480, 5490, 3240)
DIALOG_FONT_POINTS = 9

WINDOW_TIMEOUT = 60.0  # the first start in a new prefix builds Wine's font cache
STATE_TIMEOUT = 15.0   # input goes through X, the desktop process and the dialog's queue
EXIT_TIMEOUT = 30.0

WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX = 0x00080000, 0x00020000, 0x00010000
BS_TYPEMASK, BS_PUSHBUTTON, BS_DEFPUSHBUTTON = 0x0F, 0x00, 0x01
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

    def __init__(self, prefix, dpi, display, windows=None):
        self.prefix = prefix
        self.dpi = dpi
        self.windows = windows or WINDOWS
        self.display = display
        self.env = dict(os.environ)
        self.env.update(wine_environment(self.prefix))
        self.env.update(DISPLAY=display, LC_ALL="C.UTF-8")
        self.hold = None
        self.own_server = False
        self.offset = (0, 0)

    def wine(self, *args, timeout=60):
        """Runs a Windows program; its status, standard output and standard
        error. The output goes through files, not pipes: the Wine services and
        the desktop process that a start may spawn would keep a pipe open."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            result = subprocess.run([*WINE, *args], env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return result.returncode, out.read(), err.read()

    def start(self, driver):
        self.driver_path = wine_path(driver)
        self.own_server = not self.server_running()
        # The prefix with the Japanese fonts at this DPI, its services on this display.
        sys.stdout.flush()
        wine_env(self.prefix, "--dpi", str(self.dpi), "--windows", self.windows, "boot", env=self.env,
                 stdin=subprocess.DEVNULL, check=True, timeout=600)
        # The version the prefix reports, as `ver` prints it: "Microsoft Windows 6.1.7601".
        _, out, _ = self.wine("cmd", "/c", "ver")
        number = WINDOWS_NUMBERS.get(self.windows, "")
        check(f" {number}." in out.decode("ascii", "replace"),
              f"the prefix reports {out.decode('ascii', 'replace').strip()!r}, not {self.windows} ({number})")
        # The desktop of the session before, in a prefix whose wineserver
        # another user keeps, may still be on the display under the same name.
        earlier = self.desktop_windows()
        self.hold = subprocess.Popen([*WINE, self.driver_path, "--desktop", DESKTOP, "hold",
                                      f"{DESKTOP_SIZE[0]}x{DESKTOP_SIZE[1]}"], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.offset = self.desktop_offset(earlier)  # the holder's window brings the desktop up

    def desktop_windows(self):
        """The X windows of the desktops of this name on the display."""
        found = subprocess.run(["xdotool", "search", "--name", f"^{DESKTOP} - Wine desktop$"], env=self.env,
                               capture_output=True, text=True)
        return found.stdout.split()

    def desktop_offset(self, earlier):
        """Where this session's virtual desktop's X window (none of `earlier`)
        lies on the screen: Wine's screen coordinates are relative to it."""
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while time.monotonic() < deadline:
            ids = [i for i in self.desktop_windows() if i not in earlier]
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
        then, on a loaded machine, Wine fails to start a process at all, or
        the process ends before its line is whole: a query that printed no
        JSON is asked again, and a failure says what Wine said."""
        tries = 3 if args[0] in self.QUERIES else 1
        for attempt in range(tries):
            status, out, err = self.wine(self.driver_path, "--desktop", DESKTOP, *map(str, args), timeout=timeout)
            lines = out.decode("ascii", "replace").strip().splitlines()
            try:
                if lines:
                    return status, json.loads(lines[-1])
            except json.JSONDecodeError:
                pass
            if attempt + 1 < tries:
                log(f"      (the driver's {args[0]} printed no JSON, status {status}: asked again)")
                time.sleep(0.2)
        return status, {"error": "no JSON", "status": status, "stdout": lines[-1][-400:] if lines else "",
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


class Sessions:
    """The Wine sessions of one display, one at a time: two virtual desktops
    of one name on one display could not be told apart. Each DPI has a prefix
    of its own, so the main one never keeps 192 dpi; 96 dpi is the prefix of
    tools/wine-env (booted for the unit tests too), or QUEVRA_E2E_PREFIX when
    other runs share the machine. Another Windows version than Windows 10
    (QUEVRA_E2E_WINDOWS) has prefixes of its own. A session that failed to start fails every
    case that asks for it, without a new try."""

    def __init__(self, display, driver):
        self.display = display
        self.driver = driver
        self.current = None
        self.failed = {}

    def get(self, dpi):
        if dpi in self.failed:
            raise Failure(f"the Wine session at {dpi} dpi did not start: {self.failed[dpi]}")
        if self.current and self.current.dpi == dpi:
            return self.current
        self.stop()
        if WINDOWS != DEFAULT_WINDOWS:
            prefix = BUILD / (f"wineprefix-{WINDOWS}" + ("" if dpi == 96 else f"-{dpi}dpi"))
        else:
            prefix = os.environ.get("QUEVRA_E2E_PREFIX") if dpi == 96 else BUILD / f"wineprefix-{dpi}dpi"
        try:
            self.current = Session(prefix, dpi, self.display)
            self.current.start(self.driver)
        except Exception as e:
            self.failed[dpi] = e
            raise
        return self.current

    def stop(self):
        if self.current:
            session, self.current = self.current, None
            session.stop()


# ------------------------------------------------------------- one dialog run


class Dialog:
    """quevra.exe running in a fresh working folder."""

    def __init__(self, session, folder):
        self.s = session
        self.folder = folder
        self.process = subprocess.Popen([*WINE, self.s.driver_path, "launch", DESKTOP, wine_path(QUEVRA_EXE)],
                                        cwd=folder, env=self.s.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        status, self.window = self.s.driver("wait-window", int(WINDOW_TIMEOUT * 1000), timeout=WINDOW_TIMEOUT + 30)
        if status != 0:
            self.close()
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


def make_folder(points=POINTS, name=None):
    """A fresh folder with jwc_temp.txt holding `points` (None: there is none);
    with a `name`, a folder of that name in a fresh one."""
    folder = Path(tempfile.mkdtemp(prefix="quevra-e2e-"))
    if name is not None:
        folder /= name
        folder.mkdir()
    if points is not None:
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


def framed_buttons(state):
    """The push buttons that wear the default button's frame."""
    return [c for c in (COMMAND1, COMMAND2) if state["controls"][str(c)]["style"] & BS_TYPEMASK == BS_DEFPUSHBUTTON]


def cp932(text):
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP932"], input=text.encode(), capture_output=True,
                          check=True).stdout




def px(twips, dpi):
    """Twips to pixels as the exe converts them: to the nearest pixel, halves
    away from zero (at 120 and 144 dpi a form's value may fall on a half)."""
    return (2 * twips * dpi + 1440) // 2880 if twips >= 0 else -px(-twips, dpi)


def pixel_box(left, top, width, height, dpi):
    """A box in the client area's pixels (left, top, width, height): both
    edges converted, not the size, as the exe does."""
    x0, y0 = px(left, dpi), px(top, dpi)
    return (x0, y0, px(left + width, dpi) - x0, px(top + height, dpi) - y0)


def check_layout(d, dpi):
    client = d.window["client"]
    got = (client[2] - client[0], client[3] - client[1])
    want = (px(CLIENT_TWIPS[0], dpi), px(CLIENT_TWIPS[1], dpi))
    check(got == want, f"client size at {dpi} dpi", want, got)
    st = d.state()
    ox, oy = d.window["client_origin"]
    for control, (left, top, width, height) in LAYOUT.items():
        rect = d.control(control, st)["rect"]
        got = (rect[0] - ox, rect[1] - oy, rect[2] - rect[0], rect[3] - rect[1])
        if control == CHECK2:  # placed in the client area by its place in the frame's twips
            left, top = left + LAYOUT[FRAME1][0], top + LAYOUT[FRAME1][1]
        want = pixel_box(left, top, width, height, dpi)
        if control in (LABEL1, LABEL2, LABEL5) and want[2] < got[2] <= px(CLIENT_TWIPS[0], dpi) - want[0]:
            want = want[:2] + got[2:3] + want[3:]  # a label may grow to the right to fit a wider font
        check(got == want, f"control {control} (left, top, width, height) at {dpi} dpi", want, got)


def check_diagram_box(d, dpi):
    """The diagram's accessible location, where a screen reader highlights and
    hit-tests, is the sketch's box at the DPI."""
    status, got = d.s.driver("accessible")
    check(status == 0, "the driver reads the accessible objects", got=got)
    location = (got[str(DIAGRAM)] or {}).get("location")
    check(location is not None, "the diagram has an accessible location", got=got[str(DIAGRAM)])
    ox, oy = d.window["client_origin"]
    box = (location[0] - ox, location[1] - oy, location[2] - location[0], location[3] - location[1])
    want = pixel_box(*DIAGRAM_TWIPS, dpi)
    check(box == want, f"the diagram's accessible box (left, top, width, height) at {dpi} dpi", want, box)


# ------------------------------------------------------------------ screenshots


def read_image(path):
    """A PNG's width, height and RGB bytes, through ImageMagick's PPM."""
    data = subprocess.run(["convert", str(path), "-depth", "8", "ppm:-"], capture_output=True, check=True,
                          timeout=60).stdout
    found = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    check(found is not None, f"{path.name} read as a PPM")
    return int(found.group(1)), int(found.group(2)), data[found.end():]


def check_warning_icon(d, box, path):
    """The message box shows the warning icon, a yellow sign, not the blue of
    the information one (the screenshot of the icon at `path`)."""
    left, top, right, bottom = box["icon"]
    check(right > left and bottom > top, "the message box has an icon", got=box["icon"])
    crop(d.s, (left, top, right - left, bottom - top), path)
    width, height, pixels = read_image(path)
    colours = [tuple(pixels[i:i + 3]) for i in range(0, len(pixels), 3)]
    yellow = sum(1 for r, g, b in colours if r > 200 and g > 160 and b < 100)
    blue = sum(1 for r, g, b in colours if b > 160 and r < 120)
    check(yellow > width * height // 8 and blue < yellow // 10, "the warning icon's yellow, not blue",
          "yellow", {"yellow pixels": yellow, "blue pixels": blue, "of": width * height})


def ink_height(image, box):
    """The height of the span of rows with ink (a dark pixel) in the image's
    box (left, top, right, bottom)."""
    width, _, pixels = image
    rows = [y for y in range(box[1], box[3])
            if any(max(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) < 96 for x in range(box[0], box[2]))]
    return rows[-1] - rows[0] + 1 if rows else 0


def check_caption_sizes(d, dpi, path):
    """Every caption of the dialog's screenshot at `path` (buttons, options,
    frame, labels) is drawn in the dialog font at the DPI: its ink, a
    character's height, is most of the font's em and not more than it."""
    em = (DIALOG_FONT_POINTS * dpi * 2 + 72) // 144
    image = read_image(path)
    frame = d.window["frame"]
    st = d.state()
    inset = max(1, px(45, dpi))  # a button's edges; three pixels at 96 dpi
    heights = {}
    for control in (COMMAND1, COMMAND2, CHECK1, CHECK2, FRAME1, LABEL1, LABEL2, LABEL5):
        left, top, right, bottom = (v - o for v, o in zip(d.control(control, st)["rect"], frame[:2] * 2))
        if control in (COMMAND1, COMMAND2):
            box = (left + inset, top + inset, right - inset, bottom - inset)
        elif control in (CHECK1, CHECK2):  # right of the check box's square
            box = (left + (bottom - top) + inset, top, right, bottom)
        elif control == FRAME1:  # the caption in the frame's top edge
            box = (left + inset, top, right - inset, top + em + inset)
        else:
            box = (left, top, right, bottom)
        heights[control] = ink_height(image, box)
    log(f"      caption ink heights at {dpi} dpi, font {em} px: {heights}")
    wrong = {c: h for c, h in heights.items() if not 0.6 * em <= h <= em + 2}
    check(not wrong, f"the captions' ink heights at {dpi} dpi, for a font of {em} px", f"{em * 0.6:.0f} to {em + 2}",
          heights)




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



# -------------------------------------------------------------------- building


def run_steps(steps):
    """Runs the build steps; what went wrong, for the failure that follows."""
    problems = []
    for command, what in steps:
        result = subprocess.run(command, cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if result.returncode != 0:  # what was built before may still serve: checked afterwards
            problems.append(f"{what} failed:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
            log(problems[-1])
    return problems


def quevra_build(preset, *targets):
    """The command that builds a preset as every tool does (tools/env.sh)."""
    return ["bash", "-c", 'source tools/env.sh && quevra_build "$@"', "quevra_build", preset, *targets]


def build():
    """Builds what the suite needs; the driver to use. Raises Failure when a
    program is missing afterwards."""
    steps = [(quevra_build("native", "quevra-run"), "build quevra-run")]
    if not os.environ.get("QUEVRA_E2E_EXE"):
        steps.append((quevra_build("mingw"), "build quevra.exe"))
    problems = run_steps(steps)
    driver = DRIVER
    if not driver.exists():  # the mingw tree did not build: the driver needs nothing of it
        problems += run_steps([
            (["cmake", "-S", str(ROOT / "tests" / "e2e"), "-B", str(DRIVER_ALONE.parent), "--toolchain",
              str(ROOT / "cmake" / "mingw-w64.cmake"), "-DCMAKE_BUILD_TYPE=Release"], "configure the driver"),
            (["cmake", "--build", str(DRIVER_ALONE.parent)], "build the driver"),
        ])
        driver = DRIVER_ALONE
    missing = [str(p) for p in (QUEVRA_RUN, QUEVRA_EXE, driver) if not p.exists()]
    check(not missing, "not built: " + ", ".join(missing) + "".join("\n" + p for p in problems))
    return driver


# ------------------------------------------------------------ tables of cases

# The fields by what they hold, for the names of the cases.
FIELD_NAMES_EN = {TEXT1: "height", TEXT2: "radius", TEXT3: "width"}


def rows(argnames, table, name):
    """pytest.mark.parametrize over a table: each row a case named by
    `name(*row)`, so that `pytest -k` finds it by what it does."""
    return pytest.mark.parametrize(argnames, [pytest.param(*row, id=name(*row)) for row in table])
