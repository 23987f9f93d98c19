"""The Python module quevra against quevra-run of the same build: each wave's
records are temp.txt's records of the same run, kind by kind, each number the
double its digits read back to; put into an ezdxf drawing they are the one
chain the DXF clients' check asks for; path() is --path; a refused wave raises
WaveError with quevra-run's message and the argument it is about.
Run by ctest (tests/python/CMakeLists.txt) under /usr/bin/python3 (ezdxf),
with PYTHONPATH at the built module, QUEVRA_RUN the quevra-run beside it, and
no byte code written into the sources."""
import math
import os
import pathlib
import subprocess
import sys
import warnings

import ezdxf
import pytest

import quevra

sys.path.insert(0, str(pathlib.Path(__file__).parents[1] / "tools"))
import dxf_clients  # noqa: E402  (its chain check, shared with the DXF clients' test)

QUEVRA_RUN = os.environ["QUEVRA_RUN"]
WATCHDOG = 60

# (name, wave() arguments): the defaults, uniform on a slanted line, tatami on
# a vertical line, separate turns, and a line against the clock far from 0.
WAVES = [("defaults", ((0, 0), (300, 0)), {}),
         ("uniform, slanted", ((12.5, -3.25), (262.5, 170)), {"uniform": True}),
         ("tatami, vertical", ((40, 0), (40, -600)), {"height": 54, "radius": 10, "width": 15}),
         ("separate turns", ((0, 0), (300, 0)), {"radius": 5}),
         ("far, leftwards", ((123456.789, 98765.4321), (120000.5, 99001.25)), {})]
# (name, points, options): an L, a closed triangle, a path with a zero-length segment.
PATHS = [("L", [(0, 0), (300, 0), (300, 200)], {}),
         ("triangle, tatami", [(0, 0), (400, 0), (200, 300), (0, 0)], {"height": 54, "radius": 10, "width": 15}),
         ("zero-length second", [(0, 0), (300, 0), (300, 0), (300, 200)], {})]


def text(v):
    return repr(float(v))


def options_args(options):
    args = []
    for name in ("height", "radius", "width"):
        if name in options:
            args += [f"--{name}", text(options[name])]
    return args + (["--uniform"] if options.get("uniform") else [])


def run(tmp_path, args):
    done = subprocess.run([QUEVRA_RUN] + args, cwd=tmp_path, capture_output=True, timeout=WATCHDOG)
    return done.returncode, done.stderr.decode("utf-8")


def temp_txt(tmp_path, args):
    """temp.txt's records of quevra-run with `args`, each as its kind and digit texts."""
    status, err = run(tmp_path, args)
    assert status == 0, err
    records = (tmp_path / "temp.txt").read_bytes().decode("ascii").split("\r\n")[:-1]
    return [("arc", r.split()[1:]) if r.startswith("ci ") else ("line", r.split()) for r in records]


def single_args(base, direction, options):
    return options_args(options) + ["--base", f"{text(base[0])},{text(base[1])}",
                                    "--direction", f"{text(direction[0])},{text(direction[1])}"]


def assert_records_are(records, written):
    assert len(records) == len(written)
    for i, (record, (kind, digits)) in enumerate(zip(records, written)):
        assert isinstance(record, quevra.Arc if kind == "arc" else quevra.Line), i
        # Equal as doubles, bit for bit: the digits' value, not the computed one.
        assert tuple(record) == tuple(float(d) for d in digits), (i, record, digits)


def drawing(waves):
    """An ezdxf drawing of the records, one wave after the other."""
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    for records in waves:
        for r in records:
            if isinstance(r, quevra.Arc):
                msp.add_arc((r.cx, r.cy), r.r, r.start, r.end)
            else:
                msp.add_line((r.x1, r.y1), (r.x2, r.y2))
    return doc


@pytest.mark.parametrize("name,points,options", WAVES, ids=[w[0] for w in WAVES])
def test_wave_is_temp_txt_of_the_same_run(tmp_path, name, points, options):
    records = quevra.wave(*points, **options)
    assert_records_are(records, temp_txt(tmp_path, single_args(*points, options)))
    # Through ezdxf's own drawing and its reading of the file it saves.
    path = tmp_path / "module.dxf"
    drawing([records]).saveas(path)
    entities = list(ezdxf.readfile(path).modelspace())
    assert len(entities) == len(records) > 10
    assert dxf_clients.chain_faults(entities) == []


def test_the_default_wave_has_23_records_and_the_digits_not_the_raw_doubles(tmp_path):
    records = quevra.wave((0, 0), (300, 0))
    assert len(records) == 23
    assert [type(r).__name__ for r in records[:3]] == ["Arc", "Line", "Arc"]
    # The cut-off turn's end angle: the computed double has more digits than
    # the 12 decimals temp.txt carries, and the module gives the digits' value.
    written = temp_txt(tmp_path, single_args((0, 0), (300, 0), {}))
    assert records[0].end == float(written[0][1][4]) == 10.039225265628


def test_the_chain_check_sees_a_broken_wave():
    # One line moved by a micrometre: the shared check must say so.
    records = quevra.wave((0, 0), (300, 0))
    line = records[1]
    records[1] = quevra.Line((line.x1 + 1e-3, line.y1, line.x2, line.y2))
    faults = dxf_clients.chain_faults(list(drawing([records]).modelspace()))
    assert len(faults) == 1 and "line 1" in faults[0], faults


@pytest.mark.parametrize("name,points,options", PATHS, ids=[p[0] for p in PATHS])
def test_path_is_the_path_option(tmp_path, name, points, options):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        waves = quevra.path(points, **options)
    assert len(waves) == len(points) - 1
    skipped = [i + 1 for i, (a, b) in enumerate(zip(points, points[1:])) if a == b]
    assert [str(w.message) for w in caught] == [f"区間 {n} は長さが 0 なので作図しません。" for n in skipped]
    for i, (a, b) in enumerate(zip(points, points[1:])):
        # Each segment the single wave, an empty list where it is skipped.
        assert waves[i] == ([] if a == b else quevra.wave(a, b, **options)), i
    path_text = ";".join(f"{text(x)},{text(y)}" for x, y in points)
    assert_records_are([r for w in waves for r in w], temp_txt(tmp_path, options_args(options) + ["--path", path_text]))
    for records in waves:
        if records:
            assert dxf_clients.chain_faults(list(drawing([records]).modelspace())) == []


# (wave() arguments, the argument it is about): each refusal of the run.
REFUSALS = [(((0, 0), (300, 0)), {"height": -1}, "height"),
            (((0, 0), (300, 0)), {"radius": -1}, "radius"),
            (((0, 0), (300, 0)), {"width": -1}, "width"),
            (((0, 0), (300, 0)), {"height": 30}, "radius"),
            (((0, 0), (300, 0)), {"width": 10}, "radius"),
            (((0, 0), (300, 0)), {"height": 40, "radius": 20, "width": 20.5}, "width"),
            (((0, 0), (3e8, 0)), {}, "width"),
            (((0, 0), (3e8, 0)), {"uniform": True}, "radius"),  # the dialog's radius for a disabled width
            (((0, 0), (1e200, 0)), {}, "points"),
            (((0, 0), (300, 0)), {"radius": 0}, None)]


@pytest.mark.parametrize("points,options,field", REFUSALS)
def test_a_refused_wave_raises_quevra_run_s_message(tmp_path, points, options, field):
    status, err = run(tmp_path, single_args(*points, options))
    assert status == 3
    with pytest.raises(quevra.WaveError) as raised:
        quevra.wave(*points, **options)
    assert (str(raised.value), raised.value.message) == (err.rstrip("\n"), err.rstrip("\n"))
    assert (raised.value.field, raised.value.segment) == (field, None)
    assert isinstance(raised.value, ValueError)


def test_identical_points_raise_and_what_is_not_finite_too():
    with pytest.raises(quevra.WaveError) as raised:
        quevra.wave((0, 0), (0, 0))
    assert raised.value.message == "▲▲基準点と方向点が同じです。やり直してください。▲▲"
    assert raised.value.field == "points"
    # Values no command line gives: refused as the run refuses them, never a
    # wave of infinities.
    for points, options in [(((0, 0), (math.inf, 0)), {}), (((math.nan, 0), (300, 0)), {}),
                            (((0, 0), (300, 0)), {"width": math.inf})]:
        with pytest.raises(quevra.WaveError) as raised:
            quevra.wave(*points, **options)
        assert raised.value.message == "この高さ、半径、巾では作図できません。値を調整してください。"


def test_a_refused_segment_refuses_the_path_by_its_number(tmp_path):
    points = [(0, 0), (300, 0), (1e200, 0)]
    with pytest.raises(quevra.WaveError) as raised:
        quevra.path(points)
    status, err = run(tmp_path, ["--path", "0,0;300,0;1e200,0"])
    assert status == 3
    assert str(raised.value) == "区間 2: 基準点と方向点が離れすぎています。"
    assert err == "区間 2 (300,0;1e200,0): 基準点と方向点が離れすぎています。\n"
    assert (raised.value.message, raised.value.field, raised.value.segment) == (
        "基準点と方向点が離れすぎています。", "points", 2)


@pytest.mark.parametrize("call,error", [
    (lambda: quevra.wave((0,), (1, 1)), TypeError),
    (lambda: quevra.wave((0, 0, 0), (1, 1)), TypeError),
    (lambda: quevra.wave(("a", 0), (1, 1)), TypeError),
    (lambda: quevra.wave((0, 0), (1, 1), heigth=5), TypeError),
    (lambda: quevra.path([(0, 0)]), ValueError),
    (lambda: quevra.path([(0, 0), (1,)]), TypeError),
    (lambda: quevra.path([(0, 0), 5]), TypeError),
    (lambda: quevra.path(7), TypeError),
])
def test_malformed_arguments_raise_python_s_errors(call, error):
    with pytest.raises(error):
        call()


def test_points_may_be_any_pair_of_numbers():
    import fractions
    expected = quevra.wave((0, 0), (300, 0))
    assert quevra.wave([0, 0], (fractions.Fraction(600, 2), 0)) == expected
    assert quevra.path(((0, 0), [300, 0])) == [expected]


def test_the_freecad_command_says_in_one_line_when_it_cannot_load_the_module(tmp_path):
    # QuevraWave in an interpreter without the module: one line, before
    # FreeCAD is imported at all, instead of a chain of tracebacks.
    freecad = pathlib.Path(__file__).parents[2] / "freecad"
    done = subprocess.run([sys.executable, "-c", "import QuevraWave"], cwd=tmp_path, capture_output=True,
                          timeout=WATCHDOG, env={"PYTHONPATH": str(freecad), "PATH": "/usr/bin:/bin",
                                                 "PYTHONDONTWRITEBYTECODE": "1"})
    assert done.returncode == 1
    err = done.stderr.decode("utf-8").splitlines()
    assert err[-1].startswith("ImportError: QuevraWave: FreeCAD's Python 3."), err
    assert "cannot load the quevra module" in err[-1] and "PYTHONPATH" in err[-1]
    assert sum(line.startswith("Traceback") for line in err) == 1, err
