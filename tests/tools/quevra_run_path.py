"""quevra-run --path: one wave per straight segment, each segment's records
exactly those of the single run from its start to its end, in path order, in
one output; a zero-length segment skipped with a line on standard error; a
refused segment refuses the whole path, names its number and writes nothing;
--path with --base or --direction, or with fewer than two points, is a usage
error.
Usage: quevra_run_path.py WORKDIR EXE [EMULATOR...]"""
import os
import pathlib
import shutil
import subprocess
import sys
import unittest

WORK = pathlib.Path(sys.argv[1]) / "quevra-run-path"
COMMAND = sys.argv[3:] + [sys.argv[2]]
ENV = dict(os.environ, LC_ALL="C.UTF-8")
WATCHDOG = 60
PREVIOUS = b"ci 1 2 3 4 5\r\n"
L_PATH = "0,0;300,0;300,200"


def run(*args):
    done = subprocess.run(COMMAND + list(args), cwd=WORK, capture_output=True, timeout=WATCHDOG, env=ENV)
    return done.returncode, done.stderr.decode("utf-8")


def entities(path):
    """The bytes of the ENTITIES section between its name and its ENDSEC."""
    data = path.read_bytes()
    start = data.index(b"  2\r\nENTITIES\r\n") + len(b"  2\r\nENTITIES\r\n")
    return data[start:data.index(b"  0\r\nENDSEC\r\n", start)]


def single(base, direction, *options, dxf=True):
    """The output of the single run from `base` to `direction`."""
    name = "single.dxf" if dxf else "temp.txt"
    (WORK / name).unlink(missing_ok=True)
    status, err = run(*options, "--base", base, "--direction", direction, *(["--dxf", name] if dxf else []))
    assert (status, err) == (0, ""), (base, direction, options, err)
    return entities(WORK / name) if dxf else (WORK / name).read_bytes()


def segments(path):
    points = path.split(";")
    return list(zip(points, points[1:]))


class PathRun(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def test_each_segment_is_the_single_run_in_path_order(self):
        # DXF and temp.txt; the defaults, the tatami values with uniform
        # spacing, a closed path against the clock and one with its segments
        # both ways along an axis.
        cases = [(L_PATH, []),
                 (L_PATH, ["--height", "54", "--radius", "10", "--width", "15", "--uniform"]),
                 ("12.5,-3.25;262.5,170;-40,90.75;12.5,-3.25", ["--radius", "5"]),
                 ("0,0;0,-600;0,0", [])]
        for path, options in cases:
            for dxf in (True, False):
                with self.subTest(path=path, options=options, dxf=dxf):
                    expected = b"".join(single(a, b, *options, dxf=dxf) for a, b in segments(path))
                    (WORK / "temp.txt").unlink(missing_ok=True)
                    status, err = run(*options, "--path", path, *(["--dxf", "p.dxf"] if dxf else []))
                    self.assertEqual((status, err), (0, ""))
                    self.assertEqual(entities(WORK / "p.dxf") if dxf else (WORK / "temp.txt").read_bytes(),
                                     expected)

    def test_the_l_path_draws_exactly_its_two_single_runs(self):
        status, err = run("--path", L_PATH, "--dxf", "p.dxf")
        self.assertEqual((status, err), (0, ""))
        first, second = single("0,0", "300,0"), single("300,0", "300,200")
        self.assertEqual(entities(WORK / "p.dxf"), first + second)
        self.assertEqual(first.count(b"  0\r\nARC\r\n") + first.count(b"  0\r\nLINE\r\n"), 23)
        # The rest of the drawing is the single run's: only the entities add up.
        whole = (WORK / "p.dxf").read_bytes()
        self.assertEqual(whole.replace(second, b""), (WORK / "single.dxf").read_bytes().replace(
            second, first))

    def test_a_zero_length_segment_is_skipped_with_a_line(self):
        status, err = run("--path", "0,0;300,0;300,0;300,200", "--dxf", "p.dxf")
        self.assertEqual(status, 0)
        self.assertEqual(err, "区間 2 (300,0;300,0) は長さが 0 なので作図しません。\n")
        self.assertEqual(entities(WORK / "p.dxf"), single("0,0", "300,0") + single("300,0", "300,200"))
        # Nothing but zero-length segments: nothing written, exit status 1.
        (WORK / "temp.txt").write_bytes(PREVIOUS)
        status, err = run("--path", "5,5;5,5;5,5")
        self.assertEqual(status, 1)
        self.assertEqual(err.splitlines(), ["区間 1 (5,5;5,5) は長さが 0 なので作図しません。",
                                            "区間 2 (5,5;5,5) は長さが 0 なので作図しません。"])
        self.assertEqual((WORK / "temp.txt").read_bytes(), PREVIOUS)

    def test_a_refused_segment_refuses_the_path_and_writes_nothing(self):
        # Each the single run's refusal of that segment, and its number.
        cases = [("0,0;300,0;1e200,0", [], 2, "基準点と方向点が離れすぎています。"),
                 ("0,0;300,0;300,200;3e8,200", [], 3, "波線が長すぎます。巾を大きくするか、点を近づけてください。"),
                 (L_PATH, ["--height", "30"], 1, "半径は、高さの1/2までしか指定できません")]
        for path, options, number, message in cases:
            for dxf in (True, False):
                with self.subTest(path=path, dxf=dxf):
                    (WORK / "p.dxf").write_bytes(PREVIOUS)
                    (WORK / "temp.txt").write_bytes(PREVIOUS)
                    a, b = segments(path)[number - 1]
                    status, err = run(*options, "--base", a, "--direction", b)
                    self.assertEqual((status, err), (3, message + "\n"))
                    status, err = run(*options, "--path", path, *(["--dxf", "p.dxf"] if dxf else []))
                    self.assertEqual((status, err), (3, f"区間 {number} ({a};{b}): {message}\n"))
                    self.assertEqual((WORK / "p.dxf").read_bytes(), PREVIOUS)
                    self.assertEqual((WORK / "temp.txt").read_bytes(), PREVIOUS)
                    self.assertEqual(sorted(p.name for p in WORK.iterdir()), ["p.dxf", "temp.txt"])

    def test_many_segments_are_bound_as_one_wave(self):
        # 8e7 mm at the width 25: some 6.4e6 records, within the bound alone (the
        # single run plans it and only then fails to open a DXF file in a
        # folder that is not there), beyond it twice.
        status, err = run("--width", "25", "--base", "0,0", "--direction", "8e7,0", "--dxf", "none/w.dxf")
        self.assertEqual((status, err.splitlines()[0]), (3, "DXF ファイルに書き込めません。"))
        (WORK / "temp.txt").write_bytes(PREVIOUS)
        status, err = run("--width", "25", "--path", "0,0;8e7,0;0,0")
        self.assertEqual((status, err), (3, "区間 2 (8e7,0;0,0): 波線が長すぎます。巾を大きくするか、点を近づけてください。\n"))
        self.assertEqual((WORK / "temp.txt").read_bytes(), PREVIOUS)

    def test_usage_faults(self):
        cases = [(["--path", "0,0"], "--path は 2 点以上を"),
                 (["--path", "0,0;;300,0"], "--path は 2 点以上を"),
                 (["--path", "0,0;300"], "--path は 2 点以上を"),
                 (["--path", "0,0;300,0;"], "--path は 2 点以上を"),
                 # Its numbers read as --base reads them: plain decimals only.
                 (["--path", "0,0;10cm,0"], "--path は 2 点以上を"),
                 (["--path", "0,0;300,0;300,2e2mm"], "--path は 2 点以上を"),
                 (["--path", L_PATH, "--base", "0,0", "--direction", "1,1"], "--path と --base、--direction"),
                 (["--path"], "--path の値がありません。")]
        for args, words in cases:
            with self.subTest(args=args):
                (WORK / "temp.txt").write_bytes(PREVIOUS)
                status, err = run(*args)
                self.assertEqual(status, 2)
                self.assertTrue(err.startswith("usage: quevra-run"), err)
                self.assertIn(words, err.splitlines()[-1])
                self.assertEqual((WORK / "temp.txt").read_bytes(), PREVIOUS)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
