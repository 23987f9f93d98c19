"""QuevraWave.make_waves in FreeCAD without its window (freecadcmd): an
L-shaped Draft wire gives one wire per edge whose arcs and lines are
quevra.path's records, each edge joining the next within 1e-9 mm and running
on in its direction, of the records' total length; sketch lines and a Draft
line drawn backwards give the wave in their own direction; a curved edge and a
refused wave raise, and the document gains nothing.
Run as `freecadcmd freecad_command.py` with PYTHONPATH holding the built
module quevra and freecad/ (tests/freecad/CMakeLists.txt); its exit status is
the suite's."""
import math
import os
import sys
import traceback
import unittest

import FreeCAD
import Draft
import Part
import Sketcher

import quevra
import QuevraWave

# Where two edges meet, in millimetres, and how far their directions may
# differ there, in radians. The records carry 12 decimals, and an arc's end
# is computed back from its rounded centre, radius and angle: within a metre
# of the origin the ends differ by some 1e-13 mm, the directions by some
# 1e-12 rad. The join tolerance of the DXF clients' check.
TOLERANCE = 1e-9
ANGLE_TOLERANCE = 1e-9
L_POINTS = [(0, 0), (300, 0), (300, 200)]


def vector(x, y):
    return FreeCAD.Vector(x, y, 0)


def oriented(edge):
    """The edge's start, end and unit directions there, in the wire's sense."""
    a, b = edge.FirstParameter, edge.LastParameter
    ends = [edge.valueAt(a), edge.valueAt(b)]
    tangents = [edge.tangentAt(a), edge.tangentAt(b)]
    if edge.Orientation == "Reversed":
        ends.reverse()
        tangents = [-t for t in reversed(tangents)]
    return ends[0], ends[1], tangents[0], tangents[1]


def record_length(r):
    if isinstance(r, quevra.Arc):
        return r.r * math.radians((r.end - r.start) % 360.0)
    return math.hypot(r.x2 - r.x1, r.y2 - r.y1)


class MakeWaves(unittest.TestCase):
    def setUp(self):
        self.doc = FreeCAD.newDocument("quevra")

    def tearDown(self):
        FreeCAD.closeDocument(self.doc.Name)

    def assert_wave(self, obj, records):
        """`obj`'s wire is the records' chain: edge for record, joined, running on."""
        wire = obj.Shape
        self.assertEqual(wire.ShapeType, "Wire")
        self.assertTrue(wire.isValid())
        edges = wire.OrderedEdges
        self.assertEqual(len(edges), len(records))
        for i, (edge, r) in enumerate(zip(edges, records)):
            start, end, _, _ = oriented(edge)
            if isinstance(r, quevra.Arc):
                # A true arc: its circle's centre and radius the record's
                # numbers, its span the record's, counterclockwise.
                self.assertIsInstance(edge.Curve, Part.Circle, i)
                self.assertEqual((edge.Curve.Center.x, edge.Curve.Center.y, edge.Curve.Radius), (r.cx, r.cy, r.r), i)
                self.assertGreater(edge.Curve.Axis.z, 0, i)
                self.assertAlmostEqual(math.degrees(edge.FirstParameter) % 360.0, r.start, delta=ANGLE_TOLERANCE)
                self.assertAlmostEqual(math.degrees(edge.LastParameter - edge.FirstParameter),
                                       (r.end - r.start) % 360.0, delta=ANGLE_TOLERANCE)
            else:
                self.assertIsInstance(edge.Curve, (Part.Line, Part.LineSegment), i)
                ends = sorted([(start.x, start.y), (end.x, end.y)])
                for (x, y), (rx, ry) in zip(ends, sorted([(r.x1, r.y1), (r.x2, r.y2)])):
                    self.assertLessEqual(math.hypot(x - rx, y - ry), TOLERANCE, i)
        for i, (a, b) in enumerate(zip(edges, edges[1:])):
            _, end, _, leaving = oriented(a)
            start, _, arriving, _ = oriented(b)
            self.assertLessEqual(end.distanceToPoint(start), TOLERANCE, f"join {i}")
            # The sine of the angle between them (getAngle's arc cosine
            # resolves no better than 1.5e-8 near 0), and the same way.
            self.assertLessEqual(leaving.cross(arriving).Length, ANGLE_TOLERANCE, f"join {i}")
            self.assertGreater(leaving.dot(arriving), 0, f"join {i}")
        self.assertAlmostEqual(wire.Length, sum(record_length(r) for r in records), delta=TOLERANCE * len(records))

    def test_an_l_shaped_draft_wire_gives_the_path_s_two_waves(self):
        wire = Draft.make_wire([vector(*p) for p in L_POINTS])
        self.doc.recompute()
        made = QuevraWave.make_waves(self.doc, [wire])
        waves = quevra.path(L_POINTS)
        self.assertEqual(len(made), 2)
        self.assertEqual([len(w) for w in waves], [23, 17])
        for obj, records in zip(made, waves):
            self.assert_wave(obj, records)
        self.assertEqual(set(self.doc.Objects), {wire, *made})

    def test_the_values_reach_the_wave(self):
        wire = Draft.make_wire([vector(*p) for p in L_POINTS])
        self.doc.recompute()
        made = QuevraWave.make_waves(self.doc, [wire], height=54, radius=10, width=15, uniform=True)
        for obj, records in zip(made, quevra.path(L_POINTS, 54, 10, 15, True)):
            self.assert_wave(obj, records)

    def test_each_edge_in_its_own_direction(self):
        # A Draft line from (300, 0) back to (0, 0); a sketch of two lines, one
        # of them against the clock, on the XY plane; an edge at z = 50.
        line = Draft.make_line(vector(300, 0), vector(0, 0))
        sketch = self.doc.addObject("Sketcher::SketchObject", "Sketch")
        sketch.addGeometry(Part.LineSegment(vector(0, 0), vector(0, 400)))
        sketch.addGeometry(Part.LineSegment(vector(-100, 50), vector(-400, 250)))
        self.doc.recompute()
        raised = Part.LineSegment(FreeCAD.Vector(10, 10, 50), FreeCAD.Vector(250, 90, 50)).toShape()
        cases = [(line, [((300, 0), (0, 0))]),
                 (sketch, [((0, 0), (0, 400)), ((-100, 50), (-400, 250))]),
                 (raised, [((10, 10), (250, 90))])]
        for item, segments in cases:
            with self.subTest(item=getattr(item, "Label", "edge")):
                made = QuevraWave.make_waves(self.doc, [item])
                self.assertEqual(len(made), len(segments))
                for obj, (a, b) in zip(made, segments):
                    self.assert_wave(obj, quevra.wave(a, b))
                z = {round(v.Point.z, 12) for obj in made for v in obj.Shape.Vertexes}
                self.assertEqual(z, {50.0} if item is raised else {0.0})

    def test_what_cannot_be_drawn_is_refused_and_nothing_is_added(self):
        straight = Draft.make_line(vector(0, 0), vector(300, 0))
        circle = Draft.make_circle(50)
        arc_wire = Part.Wire([Part.LineSegment(vector(0, 0), vector(100, 0)).toShape(),
                              Part.ArcOfCircle(vector(100, 0), vector(150, 50), vector(200, 0)).toShape()])
        steep = Part.LineSegment(FreeCAD.Vector(0, 0, 0), FreeCAD.Vector(100, 0, 30)).toShape()
        self.doc.recompute()
        before = list(self.doc.Objects)
        cases = [([straight, circle], QuevraWave.EdgeError, "直線ではない辺には波線を作図できません"),
                 ([arc_wire], QuevraWave.EdgeError, "直線ではない辺には波線を作図できません"),
                 ([steep], QuevraWave.EdgeError, "XY 平面に平行でない辺"),
                 ([], QuevraWave.EdgeError, "辺がありません"),
                 ([straight], quevra.WaveError, "半径は、高さの1/2までしか指定できません")]
        for items, error, words in cases:
            with self.subTest(words=words, items=len(items)):
                with self.assertRaises(error) as raised:
                    QuevraWave.make_waves(self.doc, items, height=30 if error is quevra.WaveError else 100)
                self.assertIn(words, str(raised.exception))
                self.assertEqual(self.doc.Objects, before)
        # The curved edge is named: which object, which of its edges.
        with self.assertRaises(QuevraWave.EdgeError) as raised:
            QuevraWave.make_waves(self.doc, [circle])
        self.assertIn(f"{circle.Label} の辺 1", str(raised.exception))
        self.assertIn("Circle", str(raised.exception))


def main():
    try:
        result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(
            unittest.defaultTestLoader.loadTestsFromTestCase(MakeWaves))
        status = 0 if result.wasSuccessful() and result.testsRun > 0 else 1
    except BaseException:
        traceback.print_exc()
        status = 1
    sys.stdout.flush()
    # freecadcmd ends with 0 whatever a script raised: the status is ours.
    os._exit(status)


main()
