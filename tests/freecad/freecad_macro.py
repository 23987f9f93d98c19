"""The macro QuevraWave.FCMacro as a FreeCAD user runs it: in FreeCAD's
window (on an Xvfb of its own), from a macro folder holding the macro,
QuevraWave.py and the built module, on a selected L-shaped Draft wire. The
task panel shows the dialog's fields in Japanese with English beside; 均等変形
disables the width; the 畳 preset puts 54, 10, 15 and fixes radius and width;
OK draws the two waves of quevra.path with those values and closes the panel;
a selected circle is refused in a message box, the panel stays open and the
document gains nothing; without the module the macro says so in one line.
Usage: freecad_macro.py WORKDIR MODULE_DIR FREECAD_DIR"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import unittest

WORK = pathlib.Path(sys.argv[1]) / "freecad-macro"
MODULE = pathlib.Path(sys.argv[2]) / "quevra.abi3.so"
SOURCES = pathlib.Path(sys.argv[3])
FREECAD = shutil.which("freecad")
XVFB = shutil.which("Xvfb")
WATCHDOG = 180

# Runs inside FreeCAD's window: each step on a timer, so that the window's
# event loop runs between them; what it sees goes to the JSON file.
DRIVER = r'''
import json, os, sys, traceback
import FreeCAD, FreeCADGui, Draft
from PySide import QtGui, QtCore

MACRO, REPORT = os.environ["QUEVRA_MACRO"], os.environ["QUEVRA_REPORT"]
seen = {}
doc = FreeCAD.newDocument("macro")


def finish():
    with open(REPORT, "w", encoding="utf-8") as f:
        json.dump(seen, f, ensure_ascii=False)
    os._exit(0)


def guarded(step):
    def run():
        try:
            step()
        except Exception:
            seen["error"] = traceback.format_exc()
            finish()
    return run


def later(step, ms=1500):
    QtCore.QTimer.singleShot(ms, guarded(step))


def run_macro():
    exec(compile(open(MACRO, encoding="utf-8").read(), MACRO, "exec"), {"__file__": MACRO, "__name__": "__main__"})


def form():
    forms = [w for w in QtGui.QApplication.allWidgets() if w.windowTitle() == "波線 (Quevra wave)" and w.isVisible()]
    return forms[0] if forms else None


def button(text):
    for box in FreeCADGui.getMainWindow().findChildren(QtGui.QDialogButtonBox):
        b = box.button(QtGui.QDialogButtonBox.Ok if text == "OK" else QtGui.QDialogButtonBox.Cancel)
        if b is not None and b.isVisible():
            return b


def close_message_box(key):
    box = QtGui.QApplication.activeModalWidget()
    seen[key] = box.text() if isinstance(box, QtGui.QMessageBox) else None
    if box is not None:
        box.accept()


def start():
    seen["objects before"] = len(doc.Objects)
    wire = Draft.make_wire([FreeCAD.Vector(0, 0, 0), FreeCAD.Vector(300, 0, 0), FreeCAD.Vector(300, 200, 0)])
    doc.recompute()
    FreeCADGui.Selection.clearSelection()
    FreeCADGui.Selection.addSelection(wire)
    # A message box instead of the panel holds run_macro until it is closed.
    QtCore.QTimer.singleShot(1500, guarded(lambda: close_message_box("message at the start")))
    run_macro()
    later(panel)


def panel():
    f = form()
    seen["panel"] = f is not None
    if f is None:
        finish()
    labels = [l.text() for l in f.findChildren(QtGui.QLabel)]
    boxes = {b.text(): b for b in f.findChildren(QtGui.QCheckBox)}
    fields = f.findChildren(QtGui.QLineEdit)
    seen["labels"] = labels
    seen["checkboxes"] = sorted(boxes)
    seen["defaults"] = [e.text() for e in fields]
    uniform = boxes["均等変形 (Uniform spacing)"]
    uniform.setChecked(True)
    seen["width enabled under uniform"] = fields[2].isEnabled()
    uniform.setChecked(False)
    boxes["畳 (Tatami: 54 / 10 / 15)"].setChecked(True)
    seen["tatami"] = [e.text() for e in fields]
    seen["read-only"] = [e.isReadOnly() for e in fields]
    f.grab().save(os.path.join(os.path.dirname(REPORT), "panel.png"))
    button("OK").click()
    later(drawn)


def drawn():
    made = [o for o in doc.Objects if o.Name.startswith("QuevraWave")]
    seen["panel after OK"] = form() is not None
    seen["made"] = [[[round(v, 9) for v in (e.Curve.Center.x, e.Curve.Center.y, e.Curve.Radius)]
                     if hasattr(e.Curve, "Radius") else "line" for e in o.Shape.OrderedEdges] for o in made]
    circle = Draft.make_circle(50)
    doc.recompute()
    seen["objects before the circle"] = len(doc.Objects)
    FreeCADGui.Selection.clearSelection()
    FreeCADGui.Selection.addSelection(circle)
    run_macro()
    later(refused)


def refused():
    QtCore.QTimer.singleShot(800, guarded(lambda: close_message_box("message box")))
    button("OK").click()  # returns once the message box is closed
    seen["objects after the circle"] = len(doc.Objects)
    seen["panel after the refusal"] = form() is not None
    button("Cancel").click()
    later(cancelled, 800)


def cancelled():
    seen["panel after Cancel"] = form() is not None
    finish()


later(start, 2000)
'''


def quevra_path_edges():
    """What the panel's values must draw, from the module itself."""
    code = ("import json, quevra; print(json.dumps([[[round(v, 9) for v in (r.cx, r.cy, r.r)] "
            "if isinstance(r, quevra.Arc) else 'line' for r in w] "
            "for w in quevra.path([(0, 0), (300, 0), (300, 200)], 54, 10, 15)]))")
    done = subprocess.run([sys.executable, "-c", code], env={"PYTHONPATH": str(MODULE.parent)},
                          capture_output=True, check=True, timeout=WATCHDOG)
    return json.loads(done.stdout)


@unittest.skipIf(FREECAD is None or XVFB is None, "freecad or Xvfb not found: install freecad and xvfb (tools/env.sh)")
class MacroInFreeCadsWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        cls.xvfb = None
        read, write = os.pipe()
        cls.xvfb = subprocess.Popen([XVFB, "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            cls.display = ":" + f.readline().strip()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.kill()
        cls.xvfb.wait()
        shutil.rmtree(WORK, ignore_errors=True)

    def run_freecad(self, name, with_module):
        macros = WORK / name / "Macro"
        macros.mkdir(parents=True)
        for source in [SOURCES / "QuevraWave.FCMacro", SOURCES / "QuevraWave.py"] + ([MODULE] if with_module else []):
            shutil.copy(source, macros)
        (WORK / name / "driver.py").write_text(DRIVER, encoding="utf-8")
        report = WORK / name / "report.json"
        # FreeCAD's start page runs a browser engine that refuses root
        # without its sandbox off; its settings go to a home of its own.
        env = {"PATH": "/usr/bin:/bin", "HOME": str(WORK / name), "DISPLAY": self.display,
               "QTWEBENGINE_DISABLE_SANDBOX": "1", "LC_ALL": "C.UTF-8",
               "QUEVRA_MACRO": str(macros / "QuevraWave.FCMacro"), "QUEVRA_REPORT": str(report)}
        done = subprocess.run([FREECAD, str(WORK / name / "driver.py")], env=env, capture_output=True,
                              timeout=WATCHDOG)
        self.assertTrue(report.exists(), done.stderr.decode(errors="replace")[-2000:])
        seen = json.loads(report.read_text(encoding="utf-8"))
        self.assertNotIn("error", seen, seen.get("error"))
        return seen

    def test_the_panel_draws_the_waves_and_refuses_a_circle(self):
        seen = self.run_freecad("with-module", True)
        self.assertTrue(seen["panel"])
        self.assertEqual(seen["labels"][:3], ["高さ (Height) mm", "半径 (Radius) mm", "巾 (Width) mm"])
        self.assertEqual(seen["checkboxes"], ["均等変形 (Uniform spacing)", "畳 (Tatami: 54 / 10 / 15)"])
        self.assertEqual(seen["defaults"], ["100", "20", "30"])
        self.assertFalse(seen["width enabled under uniform"])
        self.assertEqual(seen["tatami"], ["54", "10", "15"])
        self.assertEqual(seen["read-only"], [False, True, True])
        self.assertFalse(seen["panel after OK"])
        self.assertEqual(seen["made"], quevra_path_edges())
        self.assertIsNone(seen["message at the start"])
        self.assertIn("直線ではない辺には波線を作図できません", seen["message box"])
        self.assertEqual(seen["objects after the circle"], seen["objects before the circle"])
        self.assertTrue(seen["panel after the refusal"])
        self.assertFalse(seen["panel after Cancel"])

    def test_without_the_module_the_macro_says_so_in_one_line(self):
        seen = self.run_freecad("without-module", False)
        self.assertFalse(seen["panel"])
        self.assertRegex(seen["message at the start"],
                         r"^QuevraWave: FreeCAD's Python 3\.\d+\.\d+ \(linux\) cannot load the quevra module "
                         r"\(No module named 'quevra'\); put quevra\.abi3\.so beside QuevraWave\.py")
        self.assertNotIn("\n", seen["message at the start"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
