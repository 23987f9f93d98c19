"""The wave line along straight edges of a FreeCAD document, as Part geometry.

make_waves(doc, edges, ...) draws, for each straight edge, the wave of the
Python module quevra from the edge's start to its end (the records the host's
temp.txt would hold for those two points): one Part wire of true arcs and
lines per edge, in the edge's plane z = constant. Corners are not joined:
each edge's wave ends as the single wave ends. The macro QuevraWave.FCMacro
asks the values and calls it on the selection.
"""
import math
import sys

# The module is built for Python's stable ABI from 3.10 on: an older
# interpreter, or one of another platform, cannot load it. Said in one line
# rather than as the loader's undefined symbol.
_NEEDED = (3, 10)
if sys.version_info < _NEEDED:
    raise ImportError(f"QuevraWave: FreeCAD's Python is {sys.version.split()[0]}, "
                      f"the quevra module needs Python {_NEEDED[0]}.{_NEEDED[1]} or later")
try:
    import quevra
except ImportError as error:
    raise ImportError(f"QuevraWave: FreeCAD's Python {sys.version.split()[0]} ({sys.platform}) "
                      f"cannot load the quevra module ({error}); put quevra.abi3.so beside QuevraWave.py "
                      f"(the macro folder) or on PYTHONPATH") from None

import FreeCAD
import Part

# An edge counts as lying in one plane z = constant when its ends' z differ by
# no more than this (FreeCAD's own confusion tolerance, 1e-7 mm).
Z_TOLERANCE = 1e-7


class EdgeError(ValueError):
    """An edge make_waves cannot draw along: not straight, not parallel to the XY plane, or of zero length."""


def _describe(owner, index):
    return f"{owner.Label} の辺 {index} (edge {index} of {owner.Label})" if owner else f"辺 {index} (edge {index})"


def _edges_of(item):
    """(owner, 1-based index, edge) of every edge of a Part shape or of a
    document object's shape (a Draft line or wire, a sketch), in its wires' order."""
    if isinstance(item, Part.Edge):
        return [(None, 1, item)]
    owner, shape = (None, item) if isinstance(item, Part.Shape) else (item, getattr(item, "Shape", None))
    if shape is None or shape.isNull():
        raise EdgeError(f"形状のないオブジェクトです (object without a shape): {getattr(item, 'Label', item)}")
    edges = []
    for wire in shape.Wires:
        edges += wire.OrderedEdges
    # Edges in no wire (a sketch's loose lines) in the shape's order.
    in_wires = {e.hashCode() for e in edges}
    edges += [e for e in shape.Edges if e.hashCode() not in in_wires]
    return [(owner, i + 1, e) for i, e in enumerate(edges)]


def _ends(owner, index, edge):
    """The edge's start and end point in its direction, checked to be a
    straight segment parallel to the XY plane."""
    if not isinstance(edge.Curve, (Part.Line, Part.LineSegment)):
        raise EdgeError(f"直線ではない辺には波線を作図できません (not a straight edge: "
                        f"{type(edge.Curve).__name__}): {_describe(owner, index)}")
    first, last = edge.valueAt(edge.FirstParameter), edge.valueAt(edge.LastParameter)
    if edge.Orientation == "Reversed":
        first, last = last, first
    if abs(first.z - last.z) > Z_TOLERANCE:
        raise EdgeError(f"XY 平面に平行でない辺には波線を作図できません (edge not parallel to the XY plane): "
                        f"{_describe(owner, index)}")
    return first, last


def wave_edges(records, z=0.0):
    """The records as Part edges: true circular arcs, counterclockwise from
    start to end, and line segments, at the height z."""
    edges = []
    for r in records:
        if isinstance(r, quevra.Arc):
            circle = Part.Circle(FreeCAD.Vector(r.cx, r.cy, z), FreeCAD.Vector(0, 0, 1), r.r)
            # An end below the start (an arc over 0 degrees) is taken a turn
            # further on: the trimmed circle runs forward from its first parameter.
            edges.append(Part.ArcOfCircle(circle, math.radians(r.start), math.radians(r.end)).toShape())
        else:
            edges.append(Part.LineSegment(FreeCAD.Vector(r.x1, r.y1, z), FreeCAD.Vector(r.x2, r.y2, z)).toShape())
    return edges


def make_waves(doc, edges, height=100, radius=20, width=30, uniform=False):
    """Adds to `doc` one Part::Feature per straight edge of `edges` (Part
    edges, or document objects whose edges are taken in order), each a wire of
    the edge's wave, and returns them. Every edge is checked, and every wave
    computed, before anything is added: a curved edge raises EdgeError, a wave
    the run refuses quevra.WaveError, and the document stays as it was."""
    items = edges if isinstance(edges, (list, tuple)) else [edges]
    segments = [e for item in items for e in _edges_of(item)]
    if not segments:
        raise EdgeError("辺がありません (no edges given)")
    waves = []
    for owner, index, edge in segments:
        first, last = _ends(owner, index, edge)
        try:
            records = quevra.wave((first.x, first.y), (last.x, last.y), height, radius, width, uniform)
        except quevra.WaveError as error:
            error.args = (f"{error.args[0]}: {_describe(owner, index)}",)
            raise
        waves.append((owner, index, first.z, records))
    made = []
    for owner, index, z, records in waves:
        wire = Part.Wire(wave_edges(records, z))
        name = f"QuevraWave_{owner.Name}_{index}" if owner else "QuevraWave"
        obj = doc.addObject("Part::Feature", name)
        obj.Shape = wire
        obj.Label = f"波線 {owner.Label} {index}" if owner else "波線"
        made.append(obj)
    doc.recompute()
    return made
