"""quevra-preview as a user runs it, and librsvg rendering what it writes;
hostile input; the user's files kept whatever the output is; with "memory",
the peak memory of long inputs instead. For the Windows build the emulator
comes last and the programs run under it.
Usage: preview_cli.py WORKDIR QUEVRA_RUN QUEVRA_PREVIEW RSVG_CONVERT|- [memory | EMULATOR...]"""
import errno
import os
import pathlib
import random
import re
import shutil
import stat
import struct
import subprocess
import sys
import time
import unittest
import xml.etree.ElementTree as ElementTree

WORK = pathlib.Path(sys.argv[1]) / "quevra-preview-cli"
RSVG = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] not in ("", "-") else None
MEMORY = len(sys.argv) > 5 and sys.argv[5] == "memory"
EMULATOR = [] if MEMORY else sys.argv[5:]
EMULATED = bool(EMULATOR)  # the Windows build, under Wine
RUN, PREVIEW = EMULATOR + [sys.argv[2]], EMULATOR + [sys.argv[3]]
# Wine turns the Unix command line into UTF-16 through the locale's character
# set: UTF-8, so that a Japanese name reaches the program as it is.
ENV = dict(os.environ, LC_ALL="C.UTF-8")
# No answer within this is a hang.
WATCHDOG = 120


def run(program, *args, timeout=WATCHDOG, **options):
    """`program` is a command (a list, the emulator in front) or a path."""
    command = (program if isinstance(program, list) else [program]) + list(args)
    options.setdefault("env", ENV)
    done = subprocess.run(command, cwd=WORK, capture_output=True, timeout=timeout, **options)
    return done.returncode, done.stdout, done.stderr.decode("utf-8")


def peak_memory(*command):
    """Exit status, stderr and the peak resident memory in bytes of one child
    process, from the kernel's account of it (wait4), not from timing. Its
    standard output, the picture, goes to /dev/null."""
    program, args = command[0], list(command[1:])
    child = subprocess.Popen((program if isinstance(program, list) else [program]) + args,
                             cwd=WORK, stdout=subprocess.DEVNULL,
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


def entries(folder=None):
    return sorted(p.name for p in (folder or WORK).iterdir())


def assert_file_message(test, err, message, code):
    """A file message on stderr: the message, then the system's reason on a
    line of its own: strerror's text for the errno natively; under Wine, where
    the text is FormatMessage's, one line of some text."""
    lines = err.split("\n")
    test.assertEqual(len(lines), 3, f"a message and one reason line, ended by LF: {err!r}")
    test.assertEqual(lines[0], message)
    test.assertEqual(lines[2], "")
    if EMULATED:
        test.assertTrue(lines[1].strip() and "\r" not in lines[1], f"no reason: {err!r}")
    else:
        test.assertEqual(lines[1], os.strerror(code))
    return lines[1]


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
        (WORK / "temp.txt").write_bytes(b"0 0 1 1\r\n")
        # Each row: the arguments, the file named, the errno of the reason natively.
        for args, name, code in [(["missing.txt"], "missing.txt", errno.ENOENT),
                                 (["folder"], "folder", errno.EISDIR),
                                 (["temp.txt", "--points", "missing.txt"], "missing.txt", errno.ENOENT),
                                 (["temp.txt", "--points", "folder"], "folder", errno.EISDIR)]:
            with self.subTest(args=args):
                status, out, err = run(PREVIEW, *args, "-o", "never.svg")
                self.assertEqual((status, out), (2, b""))
                assert_file_message(self, err, f"quevra-preview: cannot read {name}", code)
                self.assertFalse((WORK / "never.svg").exists())
        status, out, err = run(PREVIEW, "-o", "never.svg")
        self.assertEqual((status, out), (2, b""))
        self.assertTrue(err.startswith("usage: quevra-preview"), err)
        self.assertEqual(entries(), ["folder", "temp.txt"])

    def test_an_empty_name_is_a_usage_error(self):
        # Not "no output" nor "no points": nothing is drawn, nothing written.
        for args in (["temp.txt", "-o", ""], ["temp.txt", "--points", ""], ["temp.txt", "-o", "", "-o", "a.svg"]):
            with self.subTest(args=args):
                (WORK / "temp.txt").write_bytes(b"0 0 1 1\r\n")
                status, out, err = run(PREVIEW, *args)
                self.assertEqual((status, out, err), (2, b"", "usage: quevra-preview TEMP [--points POINTFILE] "
                                                             "[-o OUT.svg]\n"))
                self.assertEqual(entries(), ["temp.txt"])

    def test_standard_output_that_takes_nothing_fails(self):
        (WORK / "temp.txt").write_bytes(RECORDS)
        # Rows: the arguments, the output (a full device, a pipe whose reader
        # has gone before the start), the errno of the reason.
        rows = [(["--version"], "full", errno.ENOSPC), (["temp.txt"], "full", errno.ENOSPC),
                (["--version"], "pipe", errno.EPIPE), (["temp.txt"], "pipe", errno.EPIPE)]
        for args, output, code in rows:
            with self.subTest(args=args, output=output):
                if output == "full":
                    stream = os.open("/dev/full", os.O_WRONLY)
                else:
                    reader, stream = os.pipe()
                    os.close(reader)
                try:
                    done = subprocess.run(PREVIEW + args, cwd=WORK, env=ENV, timeout=WATCHDOG, stdout=stream,
                                          stderr=subprocess.PIPE)
                finally:
                    os.close(stream)
                self.assertEqual(done.returncode, 2, "killed by a signal" if done.returncode < 0 else "")
                assert_file_message(self, done.stderr.decode("utf-8"),
                                    "quevra-preview: cannot write to standard output", code)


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
        # Each row: the point file, why its points are not marked.
        for points, why in [(b"hp1 0 0 1e999 0\r\nhp2 0 0 10 0\r\n", "a coordinate is infinite"),
                            (b"hp1 0 0 0 0\r\nhp2 0 0 10 -1e400\r\n", "a coordinate is infinite"),
                            (b"hp1 0 0 1e301 0\r\nhp2 0 0 10 0\r\n", "a coordinate is beyond \u00b11e300")]:
            with self.subTest(points=points):
                (WORK / "jwc_temp.txt").write_bytes(points)
                status, out, err = run(PREVIEW, "temp.txt", "--points", "jwc_temp.txt")
                self.assertEqual((status, err), (1, f"jwc_temp.txt: {why}; points not marked\n"))
                svg = assert_clean_svg(self, out)
                self.assertNotIn('class="hp1"', svg)
                self.assertEqual(svg.count("<line "), 1)

    def test_nan_and_infinite_records_are_named_so(self):
        (WORK / "temp.txt").write_bytes(b"nan 0 10 0\r\n0 0 inf 0\r\n0 0 10 0\r\n")
        status, out, err = run(PREVIEW, "temp.txt")
        self.assertEqual((status, err), (1, "temp.txt:1: line: field 1 is nan, no number to draw; line skipped\n"
                                            "temp.txt:2: line: field 3 is infinite, too far out to draw; line skipped\n"))
        self.assertEqual(assert_clean_svg(self, out).count("<line "), 1)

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
        for args, name in ((["/dev/zero"], "/dev/zero"), (["fifo"], "fifo"),
                           (["temp.txt", "--points", "/dev/zero"], "/dev/zero"),
                           (["temp.txt", "--points", "fifo"], "fifo")):
            with self.subTest(args=args):
                status, out, err = run(PREVIEW, *args, "-o", "never.svg")
                self.assertEqual((status, out), (2, b""))
                assert_file_message(self, err, f"quevra-preview: cannot read {name}", errno.ENOTSUP)
                self.assertFalse((WORK / "never.svg").exists())

    render = PreviewCli.render


RECORDS = b"0 0 10 0\r\nci 5 0 5 0 180\r\n10 0 10 10\r\n"
POINTS = b"hp1 0 0 0 0\r\nhp2 0 0 10 0\r\n"
OLD_PICTURE = b'<svg xmlns="http://www.w3.org/2000/svg"><text>the old picture</text></svg>\n'
# An answer that takes longer than this is one that waited (a FIFO's reader);
# Wine's start in a booted prefix takes a fraction of it.
PROMPT = 20


def snapshot(folder):
    """Every entry under `folder` as its user would find it: a file's inode and
    bytes, a link's target, a FIFO or a folder as such."""
    found = {}
    for path in sorted(folder.rglob("*")):
        info = path.lstat()
        name = path.relative_to(folder).as_posix()
        if stat.S_ISLNK(info.st_mode):
            found[name] = ("link", os.readlink(path))
        elif stat.S_ISREG(info.st_mode):
            found[name] = ("file", info.st_ino, path.read_bytes())
        elif stat.S_ISFIFO(info.st_mode):
            found[name] = ("fifo", info.st_ino)
        elif stat.S_ISDIR(info.st_mode):
            found[name] = ("folder", info.st_ino)
        else:
            found[name] = ("other", info.st_mode)
    return found


class FullDisk:
    """A 64 KiB tmpfs at `path` for the life of the block (root only)."""

    def __init__(self, path):
        self.path = path

    def __enter__(self):
        self.path.mkdir()
        if os.geteuid() != 0:
            raise unittest.SkipTest("mounting a small tmpfs needs root")
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(self.path)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise unittest.SkipTest(f"mounting a small tmpfs is not permitted here: {done.stderr.strip()}")
        return self.path

    def __exit__(self, *_):
        subprocess.run(["umount", str(self.path)], check=True)


def link_to(target):
    return lambda path: path.symlink_to(target)


class UsersFiles(unittest.TestCase):
    """Whatever the output is, the preview keeps the user's files: an output
    that is one of its inputs, or no regular file, is refused before anything
    is written, and a write that fails leaves the old picture byte for byte and
    nothing beside it. Each row compares the whole folder before and after."""

    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        (WORK / "temp.txt").write_bytes(RECORDS)
        (WORK / "jwc_temp.txt").write_bytes(POINTS)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def assert_refused(self, args, message, code=None, arrange=None):
        """Exit 2 at once with `message` (and the reason for `code`, when
        given), every file as it was."""
        if arrange:
            arrange()
        before = snapshot(WORK)
        status, out, err = run(PREVIEW, *args, timeout=PROMPT)
        self.assertEqual((status, out), (2, b""), err)
        if code is None:
            self.assertEqual(err, message + "\n")
        else:
            assert_file_message(self, err, message, code)
        self.assertEqual(snapshot(WORK), before)

    def test_an_output_that_is_an_input_is_refused(self):
        records = "quevra-preview: {} is the records file {}; not written over"
        points = "quevra-preview: {} is the point file {}; not written over"
        full = str(WORK / "temp.txt")
        hard_link = lambda name: lambda: os.link(WORK / name, WORK / "link.txt")
        # Each row: the case, what is made first, the arguments, the message.
        rows = [
            ("-o the records file", None, ["temp.txt", "-o", "temp.txt"],
             records.format("temp.txt", "temp.txt")),
            ("-o ./ the records file", None, ["temp.txt", "-o", "./temp.txt"],
             records.format("./temp.txt", "temp.txt")),
            ("-o the records file by its full path", None, ["temp.txt", "-o", full],
             records.format(full, "temp.txt")),
            ("-o a hard link to the records file", hard_link("temp.txt"), ["temp.txt", "-o", "link.txt"],
             records.format("link.txt", "temp.txt")),
            ("the records through a hard link, -o the records file", hard_link("temp.txt"),
             ["link.txt", "-o", "temp.txt"], records.format("temp.txt", "link.txt")),
            ("-o the point file", None, ["temp.txt", "--points", "jwc_temp.txt", "-o", "jwc_temp.txt"],
             points.format("jwc_temp.txt", "jwc_temp.txt")),
            ("-o a hard link to the point file", hard_link("jwc_temp.txt"),
             ["temp.txt", "--points", "jwc_temp.txt", "-o", "link.txt"],
             points.format("link.txt", "jwc_temp.txt")),
            ("-o a link to the records file", lambda: (WORK / "link.txt").symlink_to("temp.txt"),
             ["temp.txt", "-o", "link.txt"], records.format("link.txt", "temp.txt")),
        ]
        for case, arrange, args, message in rows:
            with self.subTest(case=case):
                self.setUp()
                self.assert_refused(args, message, arrange=arrange)

    def test_no_host_file_is_an_output(self):
        # The host's temp.txt and jwc_temp.txt of the current folder and of the
        # records' folder, read or not, under any name, and by their names
        # where none is there yet.
        host = "quevra-preview: {} is the host's file {}; not written over"

        def records_in_sub(name):
            return lambda: ((WORK / "sub").mkdir(), (WORK / "sub" / name).write_bytes(RECORDS))

        rows = [
            ("-o the point file, not read", None, ["temp.txt", "-o", "jwc_temp.txt"],
             host.format("jwc_temp.txt", "jwc_temp.txt")),
            ("-o a hard link to the point file", lambda: os.link(WORK / "jwc_temp.txt", WORK / "link.txt"),
             ["temp.txt", "-o", "link.txt"], host.format("link.txt", "jwc_temp.txt")),
            ("-o the point file in capitals", None, ["temp.txt", "-o", "JWC_TEMP.TXT"],
             host.format("JWC_TEMP.TXT", "jwc_temp.txt")),
            ("-o temp.txt, the records in another folder", records_in_sub("wave.txt"),
             ["sub/wave.txt", "-o", "temp.txt"], host.format("temp.txt", "temp.txt")),
            ("-o temp.txt, none there", lambda: (records_in_sub("wave.txt")(), (WORK / "temp.txt").unlink()),
             ["sub/wave.txt", "-o", "temp.txt"], host.format("temp.txt", "temp.txt")),
            ("-o the records' folder's point file, none there", records_in_sub("temp.txt"),
             ["sub/temp.txt", "-o", "sub/jwc_temp.txt"], host.format("sub/jwc_temp.txt", "jwc_temp.txt")),
        ]
        for case, arrange, args, message in rows:
            with self.subTest(case=case):
                self.setUp()
                self.assert_refused(args, message, arrange=arrange)
        # Another folder's file of that name is neither.
        self.setUp()
        (WORK / "sub").mkdir()
        self.assertEqual(run(PREVIEW, "temp.txt", "-o", "sub/temp.txt")[0], 0)

    @unittest.skipIf(EMULATED or shutil.which("strace") is None, "a pause between the passes made by strace, natively")
    def test_both_passes_read_the_file_first_opened(self):
        # strace holds the preview for a while at the first file it opens
        # after the records (for the output), between the two passes; the
        # records are changed then. Each row: the case, the change, the answer.
        two_lines = b"0 0 10 0\r\n0 0 20 0\r\n"

        def rename_over():
            (WORK / "other.txt").write_bytes(b"".join(b"%d 0 %d 9\r\n" % (i, i) for i in range(50)))
            os.replace(WORK / "other.txt", WORK / "temp.txt")

        def write_in_place():  # the same size, one record fewer
            with open(WORK / "temp.txt", "r+b") as records:
                records.seek(len(b"0 0 10 0\r\n"))
                records.write(b"xxxxxxxx")

        def cut_short():  # the same records, the last line end gone
            os.truncate(WORK / "temp.txt", len(two_lines) - 2)

        rows = [("another file renamed over it", rename_over, 0),
                ("written over in place", write_in_place, 2),
                ("cut short in place", cut_short, 2)]
        for case, change, status in rows:
            with self.subTest(case=case):
                self.setUp()
                (WORK / "temp.txt").write_bytes(two_lines)
                self.assertEqual(run(PREVIEW, "temp.txt", "-o", "reference.svg")[0], 0)
                (WORK / "wave.svg").write_bytes(OLD_PICTURE)
                trace = WORK.parent / "strace.log"
                env = dict(ENV, ASAN_OPTIONS="detect_leaks=0")
                subprocess.run(["strace", "-qq", "-o", str(trace), "-e", "trace=openat"] + PREVIEW +
                               ["temp.txt", "-o", "wave.svg"], cwd=WORK, env=env, check=True, timeout=PROMPT)
                opened = [line for line in trace.read_text().splitlines() if "openat(" in line]
                pause = 2 + next(i for i, line in enumerate(opened) if '"temp.txt"' in line)
                (WORK / "wave.svg").write_bytes(OLD_PICTURE)
                held = subprocess.Popen(["strace", "-qq", "-o", str(trace), "-e", "trace=openat",
                                         "-e", f"inject=openat:delay_enter=3000000:when={pause}"] + PREVIEW +
                                        ["temp.txt", "-o", "wave.svg"], cwd=WORK, env=env,
                                        stderr=subprocess.PIPE)
                time.sleep(1.5)  # the start and the first pass, far within the pause
                change()
                self.assertIsNone(held.poll(), "the preview ended before the records were changed")
                err = held.communicate(timeout=PROMPT)[1].decode("utf-8")
                self.assertEqual(held.returncode, status, err)
                if status == 0:
                    self.assertEqual((WORK / "wave.svg").read_bytes(), (WORK / "reference.svg").read_bytes())
                else:
                    self.assertEqual(err, "quevra-preview: temp.txt changed while it was read; not drawn\n")
                    self.assertEqual((WORK / "wave.svg").read_bytes(), OLD_PICTURE)
                self.assertEqual(entries(), ["jwc_temp.txt", "reference.svg", "temp.txt", "wave.svg"])

    def test_an_output_that_is_no_regular_file_is_refused_at_once(self):
        # Each row: the case, what stands at wave.svg, the errno of the reason natively.
        rows = [("a FIFO", os.mkfifo, errno.ENOTSUP),
                ("a link to /dev/null", link_to("/dev/null"), errno.ENOTSUP),
                ("a folder", lambda p: (p / "inside").mkdir(parents=True), errno.EISDIR),
                # Under Wine a Unix link, which Windows shows as no reparse point.
                ("a link to an old picture",
                 lambda p: ((WORK / "old.svg").write_bytes(OLD_PICTURE), p.symlink_to("old.svg")), errno.ENOTSUP),
                ("a link to a picture of that name in another folder",
                 lambda p: ((WORK / "sub").mkdir(), (WORK / "sub" / "wave.svg").write_bytes(OLD_PICTURE),
                            p.symlink_to("sub/wave.svg")), errno.ENOTSUP)]
        for case, make, code in rows:
            with self.subTest(case=case):
                self.setUp()
                self.assert_refused(["temp.txt", "-o", "wave.svg"], "quevra-preview: cannot write wave.svg",
                                    code, arrange=lambda: make(WORK / "wave.svg"))

    def test_a_missing_folder_leaves_nothing(self):
        # The temporary file cannot be made.
        self.assert_refused(["temp.txt", "-o", "missing/wave.svg"],
                            "quevra-preview: cannot write missing/wave.svg", errno.ENOENT)

    def test_a_full_disk_keeps_the_old_picture_and_leaves_nothing(self):
        # The disk fills in the middle of the picture.
        with FullDisk(WORK / "full") as full:
            (full / "wave.svg").write_bytes(OLD_PICTURE)
            (WORK / "temp.txt").write_bytes(b"".join(b"%d 0 %d 10\r\n" % (i, i) for i in range(4000)))
            self.assert_refused(["temp.txt", "-o", "full/wave.svg"],
                                "quevra-preview: cannot write full/wave.svg", errno.ENOSPC)
            self.assertEqual(entries(full), ["wave.svg"])

    @unittest.skipIf(EMULATED or shutil.which("strace") is None, "faults injected by strace, natively")
    def test_a_fault_at_each_later_step_keeps_the_old_picture(self):
        # Each row: the step, the system calls that fail, the errno they fail with.
        rows = [("naming the complete file", "linkat", errno.EDQUOT),
                ("renaming it over the old picture", "rename,renameat,renameat2", errno.EIO)]
        for step, calls, code in rows:
            with self.subTest(step=step):
                self.setUp()
                (WORK / "wave.svg").write_bytes(OLD_PICTURE)
                trace = WORK.parent / "strace.log"
                strace = ["strace", "-f", "-qq", "-o", str(trace), "-e", f"trace={calls}",
                          "-e", f"inject={calls}:error={errno.errorcode[code]}"]
                before = snapshot(WORK)
                # The sanitizer build's leak check cannot run under ptrace.
                status, out, err = run(strace + PREVIEW, "temp.txt", "-o", "wave.svg", timeout=PROMPT,
                                       env=dict(ENV, ASAN_OPTIONS="detect_leaks=0"))
                self.assertIn("(INJECTED)", trace.read_text(), "the fault did not happen")
                self.assertEqual((status, out), (2, b""), err)
                assert_file_message(self, err, "quevra-preview: cannot write wave.svg", code)
                self.assertEqual(snapshot(WORK), before)

    def test_an_old_picture_is_replaced_whole(self):
        (WORK / "wave.svg").write_bytes(OLD_PICTURE)
        inputs = {k: v for k, v in snapshot(WORK).items() if k != "wave.svg"}
        status, out, err = run(PREVIEW, "temp.txt", "--points", "jwc_temp.txt", "-o", "wave.svg")
        self.assertEqual((status, out, err), (0, b"", ""))
        svg = assert_clean_svg(self, (WORK / "wave.svg").read_bytes())
        self.assertEqual((svg.count("<line "), svg.count("<path ")), (2, 1))
        self.assertTrue(svg.endswith("</svg>\n"))
        after = snapshot(WORK)
        del after["wave.svg"]
        self.assertEqual(after, inputs)


class JapanesePaths(unittest.TestCase):
    """Paths that no Western code page can spell, as arguments and in messages."""

    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        (WORK / "図面").mkdir(parents=True)
        (WORK / "波線.txt").write_bytes(RECORDS)
        (WORK / "点.txt").write_bytes(POINTS)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def test_a_wave_is_read_and_drawn(self):
        (WORK / "図面" / "波線.svg").write_bytes(OLD_PICTURE)
        status, out, err = run(PREVIEW, "波線.txt", "--points", "点.txt", "-o", "図面/波線.svg")
        self.assertEqual((status, out, err), (0, b"", ""))
        self.assertEqual(entries(WORK / "図面"), ["波線.svg"])
        svg = assert_clean_svg(self, (WORK / "図面" / "波線.svg").read_bytes())
        self.assertEqual((svg.count("<line "), svg.count("<path ")), (2, 1))
        self.assertIn('class="hp1"', svg)
        self.assertEqual(((WORK / "波線.txt").read_bytes(), (WORK / "点.txt").read_bytes()), (RECORDS, POINTS))

    def test_messages_name_the_files_as_given(self):
        before = snapshot(WORK)
        status, out, err = run(PREVIEW, "無い.txt", "-o", "図面/波線.svg")
        self.assertEqual((status, out), (2, b""))
        assert_file_message(self, err, "quevra-preview: cannot read 無い.txt", errno.ENOENT)
        status, out, err = run(PREVIEW, "波線.txt", "--points", "点.txt", "-o", "点.txt")
        self.assertEqual((status, out, err), (2, b"", "quevra-preview: 点.txt is the point file 点.txt; "
                                                      "not written over\n"))
        self.assertEqual(snapshot(WORK), before)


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
        status, err, peak = peak_memory(PREVIEW, "temp.txt", "--points", "jwc_temp.txt")
        self.assertEqual((status, err), (0, ""))
        self.assertLess(peak, self.LIMIT, f"peak {peak / 2**20:.1f} MiB")

    def test_a_200_MB_line(self):
        with open(WORK / "temp.txt", "wb") as f:
            f.write(b"0 0 1 1\r\n")
            block = b"7" * (1 << 20)
            for _ in range(200):
                f.write(block)
            f.write(b"\r\n0 0 2 2\r\n")
        status, err, peak = peak_memory(PREVIEW, "temp.txt")
        self.assertEqual(status, 1)
        self.assertEqual(err, 'temp.txt:2: longer than 4096 bytes, starting "%s"; line skipped\n'
                         % ("7" * 80))
        self.assertLess(peak, self.LIMIT, f"peak {peak / 2**20:.1f} MiB")


if __name__ == "__main__":
    if MEMORY:
        selected = ["MemoryBound"]
    elif EMULATED:  # what the platform decides: files, paths, the system's words
        selected = ["PreviewCli", "UsersFiles", "JapanesePaths"]
    else:
        selected = ["PreviewCli", "HostileInput", "UsersFiles", "JapanesePaths"]
    unittest.main(argv=sys.argv[:1] + selected, verbosity=2)
