"""The DXF of quevra-run as real DXF clients read it. ezdxf: its audit finds
nothing to report or repair, the drawing holds ARC and LINE only, on layer
QUEVRA-WAVE in millimetres, with the very digits temp.txt of the same run
holds; and the wave is one chain: every line starts where the arc before it
ends and ends where the arc after it starts, the arcs' ends computed by ezdxf
from centre, radius and angles, each arc running on from the line, not back
(a drawing with its arcs clockwise fails here). LibreCAD: prints the drawing
to a PDF, and the page is not blank.
Usage: dxf_clients.py QUEVRA_RUN WORKDIR (run by /usr/bin/python3, which has
Debian's python3-ezdxf)"""
import math
import os
import pathlib
import shutil
import subprocess
import sys
import unittest

try:
    import ezdxf
    from ezdxf.lldxf.tagger import ascii_tags_loader
except ImportError:
    ezdxf = None

# From the command line; imported (for chain_faults), the module has neither.
QUEVRA_RUN = sys.argv[1] if __name__ == "__main__" else None
WORK = pathlib.Path(sys.argv[2]) / "dxf-clients" if __name__ == "__main__" else None
LIBRECAD = shutil.which("librecad")
PDFTOPPM = shutil.which("pdftoppm")
WATCHDOG = 60
NO_EZDXF = "ezdxf cannot be imported: install python3-ezdxf (tools/env.sh) and run with /usr/bin/python3"
NO_LIBRECAD = "librecad or pdftoppm not found: install librecad and poppler-utils (tools/env.sh)"

POINTS = b"hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n"
# The waves: the defaults; uniform on a slanted line; tatami on a vertical
# line; separate turns. Each drawn to temp.txt and to a DXF file.
WAVES = [("defaults", []),
         ("uniform, slanted", ["--uniform", "--base", "12.5,-3.25", "--direction", "262.5,170"]),
         ("tatami, vertical", ["--height", "54", "--radius", "10", "--width", "15",
                               "--base", "40,0", "--direction", "40,-600"]),
         ("separate turns", ["--radius", "5", "--width", "30"])]
# Where two ends meet, in millimetres. Every number is written with 15
# significant digits and at most 12 decimals, and an arc's end is computed back
# from its rounded centre, radius and angles: for a drawing within 10 m the ends
# differ by some 1e-11 mm. A hundredfold margin, and still a millionth of what
# any CAD program resolves.
TOLERANCE = 1e-9


def draw(folder, args):
    """temp.txt's records and the DXF's path, from two runs with the same arguments."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    (folder / "jwc_temp.txt").write_bytes(POINTS)
    for extra in ([], ["--dxf", "wave.dxf"]):
        done = subprocess.run([QUEVRA_RUN] + args + extra, cwd=folder, capture_output=True,
                              timeout=WATCHDOG)
        assert (done.returncode, done.stderr) == (0, b""), (args + extra, done)
    records = (folder / "temp.txt").read_bytes().decode("ascii").split("\r\n")[:-1]
    return records, folder / "wave.dxf"


def raw_entities(path):
    """(type, {code: the value's text}) of every entity, as ezdxf's tag loader
    reads the file: the digits as written."""
    with open(path, encoding="ascii") as f:
        tags = list(ascii_tags_loader(f))
    start = tags.index((2, "ENTITIES")) + 1
    entities = []
    for tag in tags[start:]:
        if tag.code == 0:
            if tag.value == "ENDSEC":
                break
            entities.append((tag.value, {}))
        else:
            entities[-1][1][tag.code] = tag.value
    return entities


def distance(a, b):
    return math.hypot(a[0] - b[0], a[1] - b[1])


def chain_faults(entities):
    """Where the drawing is no chain of arc, line, arc, ...: each line from an
    end of the arc before it to an end of the arc after it, and each of those
    arcs on the right side of the line: the one before behind its start, the
    one after ahead of its end (its midpoint, by ezdxf, tells which side)."""
    faults = []
    for i, e in enumerate(entities):
        if e.dxftype() != "LINE":
            continue
        if not (0 < i < len(entities) - 1 and entities[i - 1].dxftype() == "ARC" and
                entities[i + 1].dxftype() == "ARC"):
            faults.append(f"line {i}: not between two arcs")
            continue
        start, end = e.dxf.start, e.dxf.end
        length = distance(start, end)
        d = ((end[0] - start[0]) / length, (end[1] - start[1]) / length) if length else (0.0, 0.0)
        for arc, point, side, name in ((entities[i - 1], start, -1, "before"),
                                       (entities[i + 1], end, 1, "after")):
            ends = (arc.start_point, arc.end_point)
            gap = min(distance(point, p) for p in ends)
            if gap > TOLERANCE:
                faults.append(f"line {i}: {gap:.3g} mm from the ends of the arc {name} it")
                continue
            tool = arc.construction_tool()
            middle = next(iter(arc.vertices([tool.start_angle + tool.angle_span / 2])))
            ahead = (middle[0] - point[0]) * d[0] + (middle[1] - point[1]) * d[1]
            if length and ahead * side <= 0:
                faults.append(f"line {i}: the arc {name} it runs back over the line")
    return faults


@unittest.skipIf(ezdxf is None, NO_EZDXF)
class ReadByEzdxf(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.waves = {name: draw(WORK / f"wave{i}", args) for i, (name, args) in enumerate(WAVES)}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)

    def test_audit_finds_nothing_to_report_or_repair(self):
        for name, (_, path) in self.waves.items():
            with self.subTest(wave=name):
                doc = ezdxf.readfile(path)
                auditor = doc.audit()
                self.assertEqual([str(e) for e in auditor.errors], [])
                self.assertEqual([str(f) for f in auditor.fixes], [])
                self.assertEqual(doc.dxfversion, "AC1009")
                self.assertEqual(doc.units, ezdxf.units.MM)
                self.assertTrue(doc.layers.has_entry("QUEVRA-WAVE"))
                kinds = {e.dxftype() for e in doc.modelspace()}
                self.assertEqual(kinds, {"ARC", "LINE"})
                self.assertEqual({e.dxf.layer for e in doc.modelspace()}, {"QUEVRA-WAVE"})

    def test_the_numbers_are_the_digits_of_temp_txt(self):
        for name, (records, path) in self.waves.items():
            with self.subTest(wave=name):
                raw = raw_entities(path)
                written = [" ".join(["ci"] + [g[c] for c in (10, 20, 40, 50, 51)]) if kind == "ARC" else
                           " ".join(g[c] for c in (10, 20, 11, 21)) for kind, g in raw]
                self.assertEqual(written, records)
                # And ezdxf's values are those texts' numbers.
                entities = list(ezdxf.readfile(path).modelspace())
                for (kind, g), e in zip(raw, entities):
                    if kind == "ARC":
                        self.assertEqual((e.dxf.center[0], e.dxf.center[1], e.dxf.radius, e.dxf.start_angle,
                                          e.dxf.end_angle), tuple(float(g[c]) for c in (10, 20, 40, 50, 51)))
                    else:
                        self.assertEqual((e.dxf.start[0], e.dxf.start[1], e.dxf.end[0], e.dxf.end[1]),
                                         tuple(float(g[c]) for c in (10, 20, 11, 21)))

    def test_every_line_joins_the_arcs_beside_it(self):
        for name, (records, path) in self.waves.items():
            with self.subTest(wave=name):
                entities = list(ezdxf.readfile(path).modelspace())
                self.assertGreater(len(entities), 10)
                self.assertEqual(chain_faults(entities), [])

    def test_clockwise_arcs_break_the_chain(self):
        # The same drawing with every arc's start and end angle swapped: the
        # same end points, but each arc the rest of its circle.
        _, path = self.waves["defaults"]
        doc = ezdxf.readfile(path)
        for arc in doc.modelspace().query("ARC"):
            arc.dxf.start_angle, arc.dxf.end_angle = arc.dxf.end_angle, arc.dxf.start_angle
        clockwise = WORK / "clockwise.dxf"
        doc.saveas(clockwise)
        faults = chain_faults(list(ezdxf.readfile(clockwise).modelspace()))
        lines = sum(1 for r in self.waves["defaults"][0] if not r.startswith("ci "))
        self.assertEqual(len(faults), 2 * lines, faults)  # both arcs of every line
        self.assertTrue(all("runs back" in f for f in faults), faults)


def dark_pixels(pgm):
    """Pixels darker than mid-grey in a binary PGM (P5, 8 bits)."""
    fields = pgm.split(maxsplit=4)
    assert fields[0] == b"P5" and fields[3] == b"255", fields[:4]
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4][:width * height]
    return width, height, sum(1 for p in pixels if p < 128)


@unittest.skipIf(LIBRECAD is None or PDFTOPPM is None, NO_LIBRECAD)
class PrintedByLibreCad(unittest.TestCase):
    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def test_prints_the_wave(self):
        _, path = draw(WORK / "print", WAVES[0][1])
        # The PDF is named after the drawing, in the folder -t names; an A4
        # page, the drawing fitted within 10 mm margins.
        pdf = WORK / "pdf" / "wave.pdf"
        env = {"QT_QPA_PLATFORM": "offscreen", "HOME": str(WORK), "PATH": "/usr/bin:/bin"}
        subprocess.run([LIBRECAD, "dxf2pdf", "-a", "-f", "10,10,10,10", "-t", str(pdf.parent), str(path)],
                       env=env, capture_output=True, timeout=WATCHDOG, check=True)
        self.assertTrue(pdf.read_bytes().startswith(b"%PDF"))
        page = subprocess.run([PDFTOPPM, "-gray", "-r", "50", "-singlefile", str(pdf)], capture_output=True,
                              timeout=WATCHDOG, check=True).stdout
        # 23 thin strokes across the page (some 2,000 dark pixels at 50 DPI):
        # well above stray marks, far below a filled page.
        width, height, dark = dark_pixels(page)
        self.assertGreater(dark, 500)
        self.assertLess(dark, 0.05 * width * height)


class ClientsPresent(unittest.TestCase):
    """CI installs both clients (tools/env.sh): there a missing one is a
    failure, not a skip that a green run would hide."""

    @unittest.skipUnless(os.environ.get("CI") == "true", "only CI must have both clients")
    def test_both_clients_are_there(self):
        self.assertIsNotNone(ezdxf, NO_EZDXF)
        self.assertFalse(LIBRECAD is None or PDFTOPPM is None, NO_LIBRECAD)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
