"""The DXF of quevra-run as real DXF clients read it. ezdxf: its audit finds
nothing to report or repair, the drawing holds ARC and LINE only, on layer
QUEVRA-WAVE in millimetres, with the very digits temp.txt of the same run
holds; and the wave is one chain: every line starts where the arc before it
ends and ends where the arc after it starts, the arcs' ends computed by ezdxf
from centre, radius and angles, each arc running on from the line, not back
(a drawing with its arcs clockwise fails here). LibreCAD: prints the drawing
to a PDF, and the page is not blank. FreeCAD (Import.readDXF in freecadcmd):
prints nothing while it imports, and the edges make one wire of the wave's
length and extent. Inkscape's DXF input, its scale read from the file: the
drawing in the SVG is the wave's extent in millimetres.
Usage: dxf_clients.py QUEVRA_RUN WORKDIR (run by /usr/bin/python3, which has
Debian's python3-ezdxf)"""
import json
import math
import os
import pathlib
import re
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
FREECADCMD = shutil.which("freecadcmd")
# Inkscape runs its DXF input as this script, with the folder on the path.
INKSCAPE_EXTENSIONS = pathlib.Path("/usr/share/inkscape/extensions")
DXF_INPUT = INKSCAPE_EXTENSIONS / "dxf_input.py"
WATCHDOG = 60
NO_EZDXF = "ezdxf cannot be imported: install python3-ezdxf (tools/env.sh) and run with /usr/bin/python3"
NO_LIBRECAD = "librecad or pdftoppm not found: install librecad and poppler-utils (tools/env.sh)"
NO_FREECAD = "freecadcmd not found: install freecad (tools/env.sh)"
NO_INKSCAPE = f"{DXF_INPUT} not found: install inkscape (tools/env.sh)"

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


def wave_measures(records):
    """The wave's length and extent (x min, y min, x max, y max) from the
    records of temp.txt: an arc reaches past its ends where it passes 0, 90,
    180 or 270 degrees."""
    length, xs, ys = 0.0, [], []
    for r in records:
        f = [float(v) for v in r.split()[1 if r.startswith("ci ") else 0:]]
        if r.startswith("ci "):
            cx, cy, radius, start, end = f
            span = (end - start) % 360
            length += math.radians(span) * radius
            angles = [start, start + span] + [a for a in (0, 90, 180, 270, 360, 450, 540, 630)
                                              if start < a < start + span]
            xs += [cx + radius * math.cos(math.radians(a)) for a in angles]
            ys += [cy + radius * math.sin(math.radians(a)) for a in angles]
        else:
            length += math.hypot(f[2] - f[0], f[3] - f[1])
            xs += [f[0], f[2]]
            ys += [f[1], f[3]]
    return length, (min(xs), min(ys), max(xs), max(ys))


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


# Run by freecadcmd: the import of QUEVRA_DXF, its edges sorted into chains,
# and what they measure, as JSON to QUEVRA_RESULT.
FREECAD_IMPORT = """
import json, os
import FreeCAD, Import, Part
doc = FreeCAD.newDocument("wave")
Import.readDXF(os.environ["QUEVRA_DXF"], doc.Name)
edges = [e for o in doc.Objects if hasattr(o, "Shape") for e in o.Shape.Edges]
wires = [Part.Wire(chain) for chain in Part.sortEdges(edges)]
box = Part.Compound(wires).BoundBox
with open(os.environ["QUEVRA_RESULT"], "w") as out:
    json.dump({"edges": len(edges), "wires": [len(w.Edges) for w in wires],
               "length": sum(w.Length for w in wires),
               "extent": [box.XMin, box.YMin, box.XMax, box.YMax]}, out)
"""


def printed_by_the_import(output):
    """What freecadcmd printed besides its banner (up to the first empty line)
    and the progress of the recompute that the import does."""
    after_banner = output.split("\n\n", 1)[-1]
    return re.sub(r"Recompute\.+|\(\d+ %\)", "", after_banner).strip()


def freecad_import(path):
    """What freecadcmd prints while it imports the DXF at `path`, and what
    the script measured; FreeCAD's settings, cache and temporary files in a
    folder beside it."""
    home = path.with_name("home")
    home.mkdir(exist_ok=True)
    script, result = path.with_name("import.py"), path.with_suffix(".json")
    script.write_text(FREECAD_IMPORT)
    env = {"HOME": str(home), "TMPDIR": str(home), "PATH": "/usr/bin:/bin", "QUEVRA_DXF": str(path),
           "QUEVRA_RESULT": str(result)}
    done = subprocess.run([FREECADCMD, str(script)], env=env, capture_output=True, timeout=WATCHDOG)
    output = (done.stdout + done.stderr).decode("utf-8", "replace")
    assert done.returncode == 0, output
    return printed_by_the_import(output), json.loads(result.read_text())


@unittest.skipIf(FREECADCMD is None, NO_FREECAD)
class ImportedByFreeCad(unittest.TestCase):
    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def test_imports_one_wire_of_the_waves_length_and_extent_without_a_word(self):
        for i, (name, args) in enumerate(WAVES):
            with self.subTest(wave=name):
                records, path = draw(WORK / f"freecad{i}", args)
                printed, got = freecad_import(path)
                self.assertEqual(printed, "")
                length, extent = wave_measures(records)
                self.assertEqual((got["edges"], got["wires"]), (len(records), [len(records)]))
                self.assertAlmostEqual(got["length"], length, delta=1e-9 * length)
                for side, (a, b) in zip(("x min", "y min", "x max", "y max"), zip(got["extent"], extent)):
                    self.assertAlmostEqual(a, b, delta=1e-6, msg=side)

    def test_a_layer_named_before_its_flags_is_reported(self):
        # The name first, as the format allows: FreeCAD skips the group after
        # the entry's type, so it finds no name and says so, which the check
        # above catches.
        _, path = draw(WORK / "freecad-order", [])
        text = path.read_bytes()
        for layer in (b"0", b"QUEVRA-WAVE"):
            flags_first = b"  0\r\nLAYER\r\n 70\r\n0\r\n  2\r\n" + layer + b"\r\n"
            self.assertEqual(text.count(flags_first), 1, layer)
            text = text.replace(flags_first, b"  0\r\nLAYER\r\n  2\r\n" + layer + b"\r\n 70\r\n0\r\n")
        path.write_bytes(text)
        printed, got = freecad_import(path)
        self.assertEqual(printed.count("no layer name"), 2, printed)
        self.assertEqual(got["wires"], [23])


def svg_extent_mm(svg_path, layer):
    """The geometric extent of the paths of one layer of an SVG of Inkscape's,
    in millimetres (its user unit is the 96-DPI pixel), by inkex."""
    if str(INKSCAPE_EXTENSIONS) not in sys.path:
        sys.path.append(str(INKSCAPE_EXTENSIONS))
    import inkex
    root = inkex.load_svg(str(svg_path)).getroot()
    groups = [g for g in root.iter("{http://www.w3.org/2000/svg}g") if g.get(inkex.addNS("label", "inkscape")) == layer]
    box = None
    for group in groups:
        for element in group.descendants().filter(inkex.PathElement):
            b = element.bounding_box(element.getparent().composed_transform())
            box = b if box is None else box + b
    mm = root.unittouu("1mm")
    return box.width / mm, box.height / mm


@unittest.skipIf(not DXF_INPUT.exists(), NO_INKSCAPE)
class ReadByInkscape(unittest.TestCase):
    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def test_the_scale_read_from_the_file_is_millimetres(self):
        for i, (name, args) in enumerate(WAVES):
            with self.subTest(wave=name):
                records, path = draw(WORK / f"inkscape{i}", args)
                env = {"HOME": str(path.parent), "TMPDIR": str(path.parent), "PATH": "/usr/bin:/bin",
                       "PYTHONPATH": str(INKSCAPE_EXTENSIONS)}
                done = subprocess.run(["/usr/bin/python3", str(DXF_INPUT), "--scalemethod=file", str(path)],
                                      cwd=INKSCAPE_EXTENSIONS, env=env, capture_output=True, timeout=WATCHDOG)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                # The description names the scale it took: 25.4 for inches.
                self.assertEqual(re.search(rb"scale = ([0-9.]+)", done.stdout)[1], b"1.000000")
                svg = path.with_suffix(".svg")
                svg.write_bytes(done.stdout)
                _, (x0, y0, x1, y1) = wave_measures(records)
                # inkex measures an arc by the Bezier curves that stand in for
                # it, a few thousandths of a millimetre outside; read in
                # inches the drawing would be 25.4 times the size.
                width, height = svg_extent_mm(svg, "QUEVRA-WAVE")
                self.assertAlmostEqual(width, x1 - x0, delta=0.01)
                self.assertAlmostEqual(height, y1 - y0, delta=0.01)


class ClientsPresent(unittest.TestCase):
    """CI installs every client (tools/env.sh): there a missing one is a
    failure, not a skip that a green run would hide."""

    @unittest.skipUnless(os.environ.get("CI") == "true", "only CI must have every client")
    def test_every_client_is_there(self):
        self.assertIsNotNone(ezdxf, NO_EZDXF)
        self.assertFalse(LIBRECAD is None or PDFTOPPM is None, NO_LIBRECAD)
        self.assertIsNotNone(FREECADCMD, NO_FREECAD)
        self.assertTrue(DXF_INPUT.exists(), NO_INKSCAPE)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
