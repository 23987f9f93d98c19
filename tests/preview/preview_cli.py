"""quevra-preview as a user runs it, and librsvg rendering what it writes.
Usage: preview_cli.py WORKDIR QUEVRA_RUN QUEVRA_PREVIEW [RSVG_CONVERT]"""
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import unittest

WORK = pathlib.Path(sys.argv[1]) / "quevra-preview-cli"
RUN, PREVIEW = sys.argv[2], sys.argv[3]
RSVG = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] else None


def run(*command):
    done = subprocess.run(list(command), cwd=WORK, capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr.decode("utf-8")


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    assert data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


class PreviewCli(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def render(self, svg_name):
        self.assertIsNotNone(RSVG, "rsvg-convert is not installed (librsvg2-bin)")
        status, _, err = run(RSVG, svg_name, "-o", "out.png")
        self.assertEqual(status, 0, err)
        svg = (WORK / svg_name).read_text(encoding="utf-8")
        width, height = (int(float(v)) for v in
                         re.search(r'<svg [^>]*width="([^"]+)" height="([^"]+)"', svg).groups())
        self.assertEqual(png_size(WORK / "out.png"), (width, height))

    def test_a_run_with_its_points_renders(self):
        (WORK / "jwc_temp.txt").write_bytes(b"hp1 0 0 0 0\r\nhp2 0 0 240 180\r\n")
        self.assertEqual(run(RUN, "--radius", "10")[0], 0)
        status, out, err = run(PREVIEW, "temp.txt", "--points", "jwc_temp.txt", "-o", "wave.svg")
        self.assertEqual((status, out, err), (0, b"", ""))
        self.render("wave.svg")

    def test_the_message_record_renders_as_text(self):
        (WORK / "jwc_temp.txt").write_bytes(b"hp1 0 0 5 5\r\nhp2 0 0 5 5\r\n")
        self.assertEqual(run(RUN)[0], 0)
        status, out, err = run(PREVIEW, "temp.txt")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("▲▲基準点と方向点が同じです。やり直してください。▲▲", out.decode("utf-8"))
        (WORK / "message.svg").write_bytes(out)
        self.render("message.svg")

    def test_malformed_lines_are_reported_and_the_rest_drawn(self):
        (WORK / "temp.txt").write_bytes(b"0 0 10 0\r\nci 1 2\r\n\r\n10 0 10 10\r\n")
        status, out, err = run(PREVIEW, "temp.txt", "-o", "bad.svg")
        self.assertEqual(status, 1)
        self.assertEqual(out, b"")
        self.assertEqual(err.splitlines(), [
            "temp.txt:2: arc: 2 numbers, 5 expected; line skipped",
            "temp.txt:3: empty line; line skipped"])
        self.assertEqual((WORK / "bad.svg").read_text().count("<line "), 2)
        self.render("bad.svg")

    def test_unreadable_input_is_an_error_without_output(self):
        (WORK / "folder").mkdir()
        for args in (["missing.txt"], ["folder"], []):
            with self.subTest(args=args):
                status, out, err = run(PREVIEW, *args, "-o", "never.svg")
                self.assertEqual((status, out), (2, b""))
                self.assertNotEqual(err, "")
                self.assertFalse((WORK / "never.svg").exists())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
