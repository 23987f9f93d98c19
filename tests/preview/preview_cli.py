"""quevra-preview as a user runs it, and librsvg rendering what it writes;
hostile input; with "memory", the peak memory of long inputs instead.
Usage: preview_cli.py WORKDIR QUEVRA_RUN QUEVRA_PREVIEW RSVG_CONVERT|- [memory]"""
import os
import pathlib
import random
import re
import shutil
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

WORK = pathlib.Path(sys.argv[1]) / "quevra-preview-cli"
RUN, PREVIEW = sys.argv[2], sys.argv[3]
RSVG = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] not in ("", "-") else None
MEMORY = len(sys.argv) > 5 and sys.argv[5] == "memory"
# No answer within this is a hang.
WATCHDOG = 120


def run(*command):
    done = subprocess.run(list(command), cwd=WORK, capture_output=True, timeout=WATCHDOG)
    return done.returncode, done.stdout, done.stderr.decode("utf-8")


def peak_memory(*command):
    """Exit status, stderr and the peak resident memory in bytes of one child
    process, from the kernel's account of it (wait4), not from timing."""
    child = subprocess.Popen(list(command), cwd=WORK, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    with child.stderr:
        err = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return child.returncode, err.decode("utf-8", "replace"), usage.ru_maxrss * 1024


def full(value):
    """A number written out in full, as temp.txt writes numbers: no exponent."""
    return format(value, "f").encode()


def assert_clean_svg(test, svg):
    text = svg.decode("utf-8")
    test.assertIsNone(re.search(r"nan|inf", text, re.IGNORECASE), "a number that is not finite")
    ElementTree.fromstring(svg)  # raises unless it is well-formed XML
    return text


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


class HostileInput(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def test_records_that_cannot_be_drawn_are_reported_and_skipped(self):
        big = full(1e308)
        (WORK / "temp.txt").write_bytes(b"\r\n".join([
            b"0 0 10 0",
            big + b" 0 -" + big + b" 0",            # a line 2e308 long
            b"ci 0 0 5 " + big + b" 90",             # an angle of 1e308 degrees
            b"ci " + big + b" 0 " + big + b" 0 90",  # an arc out to 2e308
            b"10 0 10 10"]) + b"\r\n")
        status, out, err = run(PREVIEW, "temp.txt", "-o", "far.svg")
        self.assertEqual((status, out), (1, b""))
        lines = err.splitlines()
        self.assertEqual([line.split(":")[1] for line in lines], ["2", "3", "4"])
        for line in lines:
            self.assertTrue(line.startswith("temp.txt:") and line.endswith("; line skipped"), line)
            self.assertLess(len(line), 200, "the report echoes a whole number")
        svg = assert_clean_svg(self, (WORK / "far.svg").read_bytes())
        self.assertEqual(svg.count("<line "), 2)
        self.assertEqual(svg.count("<path "), 0)
        self.render("far.svg")

    def test_points_that_are_not_finite_are_not_marked(self):
        (WORK / "temp.txt").write_bytes(b"0 0 10 0\r\n")
        (WORK / "jwc_temp.txt").write_bytes(b"hp1 0 0 1e999 0\r\nhp2 0 0 10 0\r\n")
        status, out, err = run(PREVIEW, "temp.txt", "--points", "jwc_temp.txt")
        self.assertEqual(status, 1)
        self.assertIn("points not marked", err)
        svg = assert_clean_svg(self, out)
        self.assertNotIn('class="hp1"', svg)
        self.assertEqual(svg.count("<line "), 1)

    def test_any_records_give_well_formed_svg_without_infinities(self):
        numbers = [b"0", b"1", b"-2.5", b"1e5", full(1e300), b"-" + full(1e300), full(1e301),
                   full(1.7976931348623157e308), b"-" + full(1.7976931348623157e308),
                   b"0." + b"0" * 320 + b"5", b"0." + b"0" * 99 + b"1", b"359.999999999999",
                   b"1" + b"0" * 400, b"nan", b"inf", b"", b"12abc"]
        chooser = random.Random(9)

        def line():
            kind = chooser.randrange(4)
            if kind == 0:
                return b"he " + bytes(chooser.randrange(256) for _ in range(chooser.randrange(12)))
            values = [chooser.choice(numbers) for _ in range(chooser.choice([4, 5, 5, 6]))]
            if kind == 1:
                return b"ci " + b" ".join(values)
            if kind == 2:
                return b" ".join(values[:4])
            return bytes(chooser.randrange(256) for _ in range(chooser.randrange(30)))

        for case in range(150):
            body = b"\r\n".join(line() for _ in range(chooser.randrange(1, 8))) + b"\r\n"
            (WORK / "temp.txt").write_bytes(body)
            with self.subTest(case=case, body=body[:60]):
                status, out, _ = run(PREVIEW, "temp.txt")
                self.assertIn(status, (0, 1))
                assert_clean_svg(self, out)

    def test_a_line_longer_than_4_KiB_is_reported_by_its_first_80_characters(self):
        long_line = b"1 2 " + b"".join(b"%d " % i for i in range(2000))  # about 9 KB
        (WORK / "temp.txt").write_bytes(b"0 0 1 1\r\n" + long_line + b"\r\n0 0 2 2\r\n")
        status, out, err = run(PREVIEW, "temp.txt")
        self.assertEqual(status, 1)
        self.assertEqual(err.splitlines(), [
            'temp.txt:2: longer than 4096 bytes, starting "%s"; line skipped'
            % long_line[:80].decode()])
        self.assertEqual(assert_clean_svg(self, out).count("<line "), 2)

    def test_a_line_of_exactly_4_KiB_is_read(self):
        number = b"1." + b"0" * 4088  # with the other three fields: 4096 bytes
        line = number + b" 0 0 1"
        self.assertEqual(len(line), 4096)
        (WORK / "temp.txt").write_bytes(line + b"\r\n")
        self.assertEqual(run(PREVIEW, "temp.txt")[0], 0)
        (WORK / "temp.txt").write_bytes(b"1" + line + b"\r\n")
        self.assertEqual(run(PREVIEW, "temp.txt")[0], 1)

    def test_input_that_is_no_regular_file_is_refused_at_once(self):
        os.mkfifo(WORK / "fifo")
        (WORK / "temp.txt").write_bytes(b"0 0 1 1\r\n")
        for args in (["/dev/zero"], ["fifo"], ["temp.txt", "--points", "/dev/zero"],
                     ["temp.txt", "--points", "fifo"]):
            with self.subTest(args=args):
                status, out, err = run(PREVIEW, *args, "-o", "never.svg")
                self.assertEqual((status, out), (2, b""))
                self.assertIn("cannot read", err)
                self.assertFalse((WORK / "never.svg").exists())

    render = PreviewCli.render


class MemoryBound(unittest.TestCase):
    """Peak memory of the whole process, whatever the input's length."""
    LIMIT = 64 << 20

    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def test_ten_million_records(self):
        # Five million pitches of separate turns: 9,999,999 records, 606 MB.
        (WORK / "jwc_temp.txt").write_bytes(b"hp1 0 0 0 0\r\nhp2 0 0 149999990 0\r\n")
        self.assertEqual(run(RUN, "--radius", "10")[0], 0)
        with open(WORK / "temp.txt", "rb") as f:
            records = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 24), b""))
        self.assertEqual(records, 9_999_999)
        status, err, peak = peak_memory(PREVIEW, "temp.txt", "--points", "jwc_temp.txt",
                                        "-o", "/dev/null")
        self.assertEqual((status, err), (0, ""))
        self.assertLess(peak, self.LIMIT, f"peak {peak / 2**20:.1f} MiB")

    def test_a_200_MB_line(self):
        with open(WORK / "temp.txt", "wb") as f:
            f.write(b"0 0 1 1\r\n")
            block = b"7" * (1 << 20)
            for _ in range(200):
                f.write(block)
            f.write(b"\r\n0 0 2 2\r\n")
        status, err, peak = peak_memory(PREVIEW, "temp.txt", "-o", "/dev/null")
        self.assertEqual(status, 1)
        self.assertEqual(err, 'temp.txt:2: longer than 4096 bytes, starting "%s"; line skipped\n'
                         % ("7" * 80))
        self.assertLess(peak, self.LIMIT, f"peak {peak / 2**20:.1f} MiB")


if __name__ == "__main__":
    selected = ["MemoryBound"] if MEMORY else ["PreviewCli", "HostileInput"]
    unittest.main(argv=sys.argv[:1] + selected, verbosity=2)
