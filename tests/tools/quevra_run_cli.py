"""quevra-run as a batch user calls it: in a folder with a point file, exit
status and output as documented; a file that cannot be read or written named
with the system's reason; hostile point files, a killed run and a file size
limit; and, for the Windows build, the same answers as the native build.
Usage: quevra_run_cli.py WORKDIR EXE NATIVE_EXE|- [EMULATOR...]"""
import errno
import itertools
import math
import os
import pathlib
import re
import resource
import shutil
import socket
import subprocess
import sys
import time
import unittest

WORK = pathlib.Path(sys.argv[1]) / "quevra-run-cli"
NATIVE = None if sys.argv[3] == "-" else sys.argv[3]
EMULATED = len(sys.argv) > 4  # the Windows build, under Wine
COMMAND = sys.argv[4:] + [sys.argv[2]]
# Wine turns the Unix command line into UTF-16 through the locale's character
# set, and takes its ANSI code page from it: a UTF-8 locale with the Western
# code page 1252, whose best-fit mapping once read "１２" as 12.
ENV = dict(os.environ, LC_ALL="C.UTF-8")
# No answer within this is a hang (Wine's first start in a prefix takes seconds).
WATCHDOG = 60

POINTS = b"hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n"
PREVIOUS = b"ci 1 2 3 4 5\r\n"
UNREADABLE = "jwc_temp.txt を読み込めません。"
UNWRITABLE = "temp.txt に書き込めません。"
DXF_UNWRITABLE = "DXF ファイルに書き込めません。"
STDOUT_UNWRITABLE = "標準出力に書き込めません。"
IDENTICAL = "▲▲基準点と方向点が同じです。やり直してください。▲▲"
FOLDER_LABEL = "作業フォルダ: "


def run(*args, command=None, cwd=None, env=ENV, **options):
    done = subprocess.run((command or COMMAND) + list(args), cwd=cwd or WORK,
                          capture_output=True, timeout=WATCHDOG, env=env, **options)
    return done.returncode, done.stdout, done.stderr.decode("utf-8")


def entries(folder=None):
    return sorted(p.name for p in (folder or WORK).iterdir())


def system_name(folder):
    """A folder's absolute name as the program's system gives it: Wine shows
    the Unix root as drive Z:."""
    name = str(folder.resolve())
    return "Z:" + name.replace("/", "\\") if EMULATED else name


def assert_file_message(test, err, message, code, folder=None):
    """A file message on stderr: the message, then the system's reason on a
    line of its own (strerror's text for the errno natively; under Wine, where
    the text is FormatMessage's, one line of some text), then the folder where
    the file was looked for or written: for "jwc_temp.txt" and "temp.txt",
    which live in the working folder; a DXF file or standard output has none."""
    lines = err.split("\n")
    folder_line = message in (UNREADABLE, UNWRITABLE)
    test.assertEqual(len(lines), 3 + folder_line, f"a message, a reason and a folder line, ended by LF: {err!r}")
    test.assertEqual(lines[0], message)
    if folder_line:
        test.assertEqual(lines[2], FOLDER_LABEL + system_name(folder or WORK))
    test.assertEqual(lines[-1], "")
    if EMULATED:
        test.assertTrue(lines[1].strip() and "\r" not in lines[1], f"no reason: {err!r}")
    else:
        test.assertEqual(lines[1], os.strerror(code))
    return lines[1]


class InFreshFolder(unittest.TestCase):
    """Each case in a fresh WORK holding `files` (name: bytes), removed after."""

    files = {"jwc_temp.txt": POINTS}

    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        for name, data in self.files.items():
            (WORK / name).write_bytes(data)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)


class QuevraRunCli(InFreshFolder):
    def test_default_wave_is_23_records_and_prints_nothing(self):
        status, out, err = run()
        self.assertEqual((status, out, err), (0, b"", ""))
        text = (WORK / "temp.txt").read_bytes()
        self.assertTrue(text.endswith(b"\r\n"))
        records = text[:-2].split(b"\r\n")
        self.assertEqual(len(records), 23)
        self.assertNotIn(b"\n", b"".join(records))
        self.assertEqual(sum(r.startswith(b"ci ") for r in records), 12)
        self.assertEqual(records[0], b"ci -10 -80 20 300 10.039225265628")
        self.assertEqual(records[-1], b"ci 320 -20 20 120 190.039225265628")

    def test_message_goes_to_stderr_and_leaves_temp_txt(self):
        (WORK / "temp.txt").write_bytes(b"keep\r\n")
        for args, text in [(["--radius", "60"], "半径は、高さの1/2までしか指定できません"),
                           (["--radius", "-2"], "不正な指示です。半径を調整してください。"),
                           (["--height", "40", "--radius", "20", "--width", "40"],
                            "不正な指示です。巾、高さ、半径を調整してください。")]:
            with self.subTest(args=args):
                self.assertEqual(run(*args), (3, b"", text + "\n"))
                self.assertEqual((WORK / "temp.txt").read_bytes(), b"keep\r\n")

    def test_points_too_far_apart_are_named(self):
        (WORK / "jwc_temp.txt").write_bytes(b"hp1 0 0 1e308 0\r\nhp2 0 0 -1e308 0\r\n")
        self.assertEqual(run(), (3, b"", "基準点と方向点が離れすぎています。\n"))
        self.assertFalse((WORK / "temp.txt").exists())

    def test_numbers_are_plain_decimals_in_any_of_their_forms(self):
        status, _, err = run("--height", "1e2", "--radius", "+20.", "--width", "30.0e0")
        self.assertEqual((status, err), (0, ""))
        default = (WORK / "temp.txt").read_bytes()
        run()
        self.assertEqual(default, (WORK / "temp.txt").read_bytes())
        self.assertEqual(run("--uniform")[0], 0)
        self.assertNotEqual(default, (WORK / "temp.txt").read_bytes())

    def test_a_value_that_is_not_wholly_a_number_is_refused(self):
        # Each of these the dialog's reading would take as some number (12,
        # 0, 10, 20): typed by a caller, not by the dialog's digit fields,
        # they are more likely a slip than a wish.
        (WORK / "temp.txt").write_bytes(PREVIOUS)
        for option, value in [("--radius", "12,5"), ("--radius", "abc"), ("--height", "10cm"),
                              ("--width", "30mm"), ("--radius", "&H14"), ("--radius", " 20"),
                              ("--radius", "20 "), ("--height", ""), ("--width", "1e"), ("--radius", "-"),
                              ("--width", "1.2.3")]:
            with self.subTest(option=option, value=value):
                status, out, err = run(option, value)
                self.assertEqual((status, out), (2, b""))
                self.assertTrue(err.startswith("usage: quevra-run"))
                self.assertEqual(err.split("\n")[-2], f"{option} は数値で指定してください（例: {option} 12.5）: {value}")
                self.assertEqual(entries(), ["jwc_temp.txt", "temp.txt"])
                self.assertEqual((WORK / "temp.txt").read_bytes(), PREVIOUS)

    def test_empty_point_file_ends_without_output(self):
        (WORK / "jwc_temp.txt").write_bytes(b"")
        self.assertEqual(run(), (1, b"", ""))
        self.assertFalse((WORK / "temp.txt").exists())

    def test_file_messages_name_the_systems_reason_and_the_folder(self):
        # In a folder whose name is Japanese and holds a blank, as a drawing's may.
        folder = WORK / "図面 フォルダ"
        # Each row: what is in the way, the message, the errno natively.
        rows = [("no point file", lambda: None, UNREADABLE, errno.ENOENT),
                ("point file a folder", lambda: (folder / "jwc_temp.txt").mkdir(), UNREADABLE, errno.EISDIR),
                ("temp.txt a folder", lambda: ((folder / "jwc_temp.txt").write_bytes(POINTS),
                                               (folder / "temp.txt" / "inside").mkdir(parents=True)), UNWRITABLE,
                 errno.EISDIR)]
        reasons = {}
        for name, arrange, message, code in rows:
            with self.subTest(fault=name):
                self.setUp()
                folder.mkdir()
                arrange()
                status, out, err = run(cwd=folder)
                self.assertEqual((status, out), (3, b""))
                reasons[name] = assert_file_message(self, err, message, code, folder)
        # The reason is the fault's: a missing file does not read like a folder.
        self.assertNotEqual(reasons["no point file"], reasons["point file a folder"])

    @unittest.skipUnless(EMULATED, "FormatMessage's language follows the user's; strerror's is C's")
    def test_the_reason_is_in_the_users_language(self):
        (WORK / "jwc_temp.txt").unlink()
        english = run()[2].split("\n")[1]
        # The Japanese locale set by env(1) just before Wine: a shell on the way
        # (the emulator is a script) would warn on stderr about an LC_ALL that
        # glibc has no locale for. Wine reads the name itself.
        in_japanese = COMMAND[:-2] + ["env", "LC_ALL=ja_JP.UTF-8"] + COMMAND[-2:]
        status, _, err = run(command=in_japanese)
        japanese = assert_file_message(self, err, UNREADABLE, errno.ENOENT)
        self.assertNotEqual(japanese, english)
        self.assertTrue(any(ord(c) > 0x3000 for c in japanese), f"not Japanese: {japanese!r}")

    @unittest.skipIf(EMULATED, "Windows keeps a process's current folder; Wine names the removed one as it was")
    def test_a_removed_working_folder_is_named_so(self):
        gone = WORK / "gone"
        gone.mkdir()
        # Removed once the program's process is in it, before the program starts.
        status, out, err = run(cwd=gone, preexec_fn=lambda: os.rmdir(gone))
        self.assertEqual((status, out), (3, b""))
        self.assertEqual(err, f"{UNREADABLE}\n{os.strerror(errno.ENOENT)}\n{FOLDER_LABEL}（削除されたフォルダ）\n")

    def test_bad_arguments_print_usage(self):
        for args in (["--bogus"], ["--height"], ["extra"], ["--dxf", ""],
                     ["--base", "0,0", "--direction", "300,0", "--dxf", ""]):
            with self.subTest(args=args):
                status, _, err = run(*args)
                self.assertEqual(status, 2)
                self.assertTrue(err.startswith("usage: quevra-run"))


class Arguments(InFreshFolder):
    """The command line: --help and --version on standard output, checked to
    have arrived; the same answer whatever the order; a standard stream whose
    reader has gone is no crash."""

    def test_help_lists_every_option_on_stdout(self):
        status, out, err = run("--help")
        self.assertEqual((status, err), (0, ""))
        text = out.decode("utf-8")
        self.assertTrue(text.startswith("usage: quevra-run"))
        # The dialog's words for the option.
        self.assertRegex(text, r"(?m)^  --uniform +均等変形\r?$")
        self.assertNotIn("割り付け", text)
        listed = set(re.findall(r"^  (--[a-z]+)", text, re.M))
        self.assertEqual(listed, {"--height", "--radius", "--width", "--uniform", "--base",
                                  "--direction", "--path", "--dxf", "--help", "--version"})
        # Every option the help lists is one the program takes.
        for option in sorted(listed):
            with self.subTest(option=option):
                value = re.search(rf"^  {option} ([A-Z,]+)", text, re.M)
                args = [option] + ([{"X,Y": "0,0", "FILE": "w.dxf"}.get(value[1], "5")] if value else [])
                if option in ("--base", "--direction"):
                    args = ["--base", "0,0", "--direction", "300,0"]
                if option == "--path":
                    args = ["--path", "0,0;300,0"]
                status, _, err = run(*args)
                self.assertNotEqual(status, 2, err)

    def test_argument_orders_give_one_answer(self):
        # Each row: groups of arguments, taken in every order, and the answer.
        rows = [([["--version"], ["--bogus"]], 2),
                ([["--help"], ["--bogus"]], 2),
                ([["--version"], ["extra"]], 2),
                ([["--version"], ["--radius", "10"]], 0),
                ([["--version"], ["--help"]], 0),
                ([["--radius", "10"], ["--uniform"], ["--width", "25"]], 0),
                ([["--dxf", "w.dxf"], ["--base", "0,0"], ["--direction", "300,0"], ["--radius", "10"]], 0),
                ([["--base", "0,0"], ["--radius", "10"]], 2),
                ([["--base", "0,0"], ["--direction", "1"]], 2)]
        for groups, status in rows:
            answers = set()
            for order in itertools.permutations(groups):
                args = [a for group in order for a in group]
                with self.subTest(args=args):
                    for name in ("temp.txt", "w.dxf"):
                        (WORK / name).unlink(missing_ok=True)
                    answer = run(*args)
                    self.assertEqual(answer[0], status, answer[2])
                    answers.add(answer + tuple((WORK / n).read_bytes() if (WORK / n).exists() else None
                                               for n in ("temp.txt", "w.dxf")))
            self.assertEqual(len(answers), 1, f"{groups}: the answer depends on the order")

    def test_bad_points_are_usage_with_their_reason(self):
        for args in (["--base", "1", "--direction", "2,3"], ["--base", "1,2,3", "--direction", "2,3"],
                     ["--base", ",2", "--direction", "2,3"], ["--base", "1,", "--direction", "2,3"],
                     ["--base", "", "--direction", "2,3"], ["--base", "0,0", "--direction", "300;0"],
                     ["--base", "10cm,0", "--direction", "300,0"], ["--base", "0,0", "--direction", "300,abc"],
                     ["--base", "0, 0", "--direction", "300,0"], ["--base", "0,0", "--direction", "1e2,&HA"],
                     ["--base", "0,0"], ["--direction", "300,0"]):
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual((status, out), (2, b""))
                lines = err.split("\n")
                self.assertTrue(err.startswith("usage: quevra-run"))
                self.assertIn("--base" if "--base" in lines[-2] else "--direction", lines[-2])
                self.assertFalse((WORK / "temp.txt").exists())

    def test_points_on_the_command_line_are_the_point_files_numbers(self):
        # A sign, a period, an exponent: the same values as the point file's.
        (WORK / "jwc_temp.txt").write_bytes(b"hp1 0 0 12.5 -3.25\r\nhp2 0 0 200 40\r\n")
        self.assertEqual(run()[0], 0)
        from_file = (WORK / "temp.txt").read_bytes()
        (WORK / "temp.txt").unlink()
        (WORK / "jwc_temp.txt").unlink()  # not read at all
        self.assertEqual(run("--base", "+12.50,-325e-2", "--direction", "2E2,40."), (0, b"", ""))
        self.assertEqual((WORK / "temp.txt").read_bytes(), from_file)

    def test_version_to_a_full_device_fails(self):
        for args in (["--version"], ["--help"]):
            with self.subTest(args=args):
                with open("/dev/full", "wb") as full:
                    done = subprocess.run(COMMAND + args, cwd=WORK, env=ENV, timeout=WATCHDOG, stdout=full,
                                          stderr=subprocess.PIPE)
                self.assertEqual(done.returncode, 3)
                assert_file_message(self, done.stderr.decode("utf-8"), STDOUT_UNWRITABLE, errno.ENOSPC)

    def test_a_standard_stream_without_reader_is_no_crash(self):
        # Rows: the arguments, the stream whose reader has gone, the exit status.
        for args, stream, status in [(["--radius", "60"], "stderr", 3), (["--bogus"], "stderr", 2),
                                     (["--version"], "stdout", 3), (["--help"], "stdout", 3),
                                     ([], "stderr", 0)]:
            with self.subTest(args=args, closed=stream):
                reader, writer = os.pipe()
                os.close(reader)  # before the start: every write meets EPIPE
                try:
                    done = subprocess.run(COMMAND + args, cwd=WORK, env=ENV, timeout=WATCHDOG,
                                          **{stream: writer},
                                          **{"stdout" if stream == "stderr" else "stderr": subprocess.DEVNULL})
                finally:
                    os.close(writer)
                self.assertEqual(done.returncode, status)


def dxf_records(path):
    """The ENTITIES of a DXF file written as temp.txt's records: ARC as an arc
    record, LINE as a line record, in file order; with the layer and whether
    the file ends as a DXF file ends."""
    lines = path.read_bytes().decode("ascii").split("\r\n")
    groups = list(zip(lines[:-1:2], lines[1:-1:2]))
    start = groups.index(("  2", "ENTITIES")) + 1
    entities = []
    for code, value in groups[start:]:
        if code.strip() == "0":
            if value == "ENDSEC":
                break
            entities.append((value, {}))
        else:
            entities[-1][1][code.strip()] = value
    records = []
    for kind, g in entities:
        if kind == "ARC":
            records.append(" ".join(["ci", g["10"], g["20"], g["40"], g["50"], g["51"]]))
        else:
            records.append(" ".join([kind, g["10"], g["20"], g["11"], g["21"]]).removeprefix("LINE "))
    layers = {g["8"] for _, g in entities}
    return records, layers, groups[-1] == ("  0", "EOF") and lines[-1] == ""


class DxfOutput(InFreshFolder):
    """--dxf: the wave as a drawing instead of temp.txt, which stays as it was;
    the same numbers temp.txt gets; complete or not at all."""

    files = {"jwc_temp.txt": POINTS, "temp.txt": PREVIOUS}

    def test_the_numbers_are_those_of_temp_txt(self):
        for args in ([], ["--uniform", "--base", "0,0", "--direction", "250,-173"],
                     ["--height", "54", "--radius", "10", "--width", "15"], ["--radius", "5"]):
            with self.subTest(args=args):
                (WORK / "temp.txt").unlink()
                self.assertEqual(run(*args), (0, b"", ""))
                records = (WORK / "temp.txt").read_bytes().decode("ascii").split("\r\n")[:-1]
                (WORK / "temp.txt").write_bytes(PREVIOUS)
                self.assertEqual(run(*args, "--dxf", "wave.dxf"), (0, b"", ""))
                self.assertEqual((WORK / "temp.txt").read_bytes(), PREVIOUS)
                self.assertEqual(dxf_records(WORK / "wave.dxf"), (records, {"QUEVRA-WAVE"}, True))
                self.assertEqual(entries(), ["jwc_temp.txt", "temp.txt", "wave.dxf"])

    def test_a_japanese_path(self):
        folder = WORK / "図面"
        folder.mkdir()
        self.assertEqual(run("--dxf", "図面/波線.dxf"), (0, b"", ""))
        self.assertEqual([p.name for p in folder.iterdir()], ["波線.dxf"])
        records, _, complete = dxf_records(folder / "波線.dxf")
        self.assertEqual((len(records), complete), (23, True))
        self.assertEqual((WORK / "temp.txt").read_bytes(), PREVIOUS)

    def test_messages_keep_the_old_drawing(self):
        old = b"an older drawing"
        # Rows: arrange, arguments, the message lines on stderr (a reason: its errno).
        rows = [("a wave message", None, ["--radius", "60"], "半径は、高さの1/2までしか指定できません", None),
                ("identical points", None, ["--base", "5,5", "--direction", "5,5.0"], IDENTICAL, None),
                ("no point file", lambda: (WORK / "jwc_temp.txt").unlink(), [], UNREADABLE, errno.ENOENT),
                ("target a folder", lambda: (WORK / "w.dxf").unlink() or (WORK / "w.dxf" / "in").mkdir(parents=True),
                 [], DXF_UNWRITABLE, errno.EISDIR),
                ("missing folder", None, ["--dxf", "absent/w.dxf"], DXF_UNWRITABLE, errno.ENOENT),
                # Under Wine a Unix link, which Windows shows as no reparse point.
                ("target links to an old drawing",
                 lambda: ((WORK / "w.dxf").rename(WORK / "old.dxf"), (WORK / "w.dxf").symlink_to("old.dxf")),
                 [], DXF_UNWRITABLE, errno.ENOTSUP),
                ("target links to a drawing of that name elsewhere",
                 lambda: ((WORK / "sub").mkdir(), (WORK / "w.dxf").rename(WORK / "sub" / "w.dxf"),
                          (WORK / "w.dxf").symlink_to("sub/w.dxf")), [], DXF_UNWRITABLE, errno.ENOTSUP)]
        if not EMULATED:
            rows += [("target a FIFO", lambda: (WORK / "w.dxf").unlink() or make_fifo(WORK / "w.dxf"),
                      [], DXF_UNWRITABLE, errno.ENOTSUP),
                     ("target links to /dev/full",
                      lambda: (WORK / "w.dxf").unlink() or (WORK / "w.dxf").symlink_to("/dev/full"),
                      [], DXF_UNWRITABLE, errno.ENOTSUP)]
        for name, arrange, args, message, code in rows:
            with self.subTest(case=name):
                self.setUp()
                (WORK / "w.dxf").write_bytes(old)
                if arrange:
                    arrange()
                before = {p.name: (p.is_symlink(), p.is_dir(), p.read_bytes() if p.is_file() and
                                   not p.is_symlink() else None) for p in WORK.iterdir()}
                status, out, err = run(*(args if "--dxf" in args else args + ["--dxf", "w.dxf"]))
                self.assertEqual((status, out), (3, b""))
                if code is None:
                    self.assertEqual(err, message + "\n")
                else:
                    assert_file_message(self, err, message, code)
                after = {p.name: (p.is_symlink(), p.is_dir(), p.read_bytes() if p.is_file() and
                                  not p.is_symlink() else None) for p in WORK.iterdir()}
                self.assertEqual(after, before)

    def test_no_host_file_is_ever_the_drawing(self):
        # The host's two files under any name, and by their names where none is
        # there yet, in every mode: the points from the point file or from the
        # command line (where the point file is no input, but still the host's).
        (WORK / "link.txt").hardlink_to(WORK / "jwc_temp.txt")
        (WORK / "old.txt").hardlink_to(WORK / "temp.txt")
        (WORK / "sub").mkdir()
        rows = [("jwc_temp.txt", "点ファイル jwc_temp.txt"), ("./jwc_temp.txt", "点ファイル jwc_temp.txt"),
                ("link.txt", "点ファイル jwc_temp.txt"), ("sub/../JWC_TEMP.TXT", "点ファイル jwc_temp.txt"),
                ("temp.txt", "出力ファイル temp.txt"), ("./temp.txt", "出力ファイル temp.txt"),
                ("old.txt", "出力ファイル temp.txt"), ("sub/../Temp.Txt", "出力ファイル temp.txt"),
                ("temp.txt (none there)", "出力ファイル temp.txt")]
        for target, named in rows:
            for mode in ([], ["--base", "0,0", "--direction", "300,0"], ["--path", "0,0;300,0;300,200"]):
                with self.subTest(target=target, mode=mode):
                    if target.endswith("(none there)"):
                        target = "temp.txt"
                        for name in ("temp.txt", "old.txt"):
                            (WORK / name).unlink(missing_ok=True)
                    before = {p.name: p.read_bytes() if p.is_file() else None for p in WORK.iterdir()}
                    status, out, err = run(*mode, "--dxf", target)
                    self.assertEqual((status, out), (2, b""), err)
                    self.assertTrue(err.startswith("usage: quevra-run"), err)
                    self.assertIn(f"--dxf の書き出し先が{named} と同じファイルです。", err)
                    after = {p.name: p.read_bytes() if p.is_file() else None for p in WORK.iterdir()}
                    self.assertEqual(after, before)
        # A file of that name in another folder is no host file of this run.
        self.assertEqual(run("--dxf", "sub/temp.txt"), (0, b"", ""))

    def test_empty_point_file_writes_no_drawing(self):
        (WORK / "jwc_temp.txt").write_bytes(b"")
        self.assertEqual(run("--dxf", "w.dxf"), (1, b"", ""))
        self.assertEqual(entries(), ["jwc_temp.txt", "temp.txt"])

    @unittest.skipIf(EMULATED, "a Unix file size limit; Windows has none")
    def test_file_size_limit_keeps_the_old_drawing(self):
        (WORK / "w.dxf").write_bytes(PREVIOUS)
        limit = 64 * 1024
        status, out, err = run("--base", "0,0", "--direction", "300000,0", "--dxf", "w.dxf",
                               preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)),
                               restore_signals=True)
        self.assertEqual((status, out), (3, b""))
        assert_file_message(self, err, DXF_UNWRITABLE, errno.EFBIG)
        self.assertEqual((WORK / "w.dxf").read_bytes(), PREVIOUS)
        self.assertEqual(entries(), ["jwc_temp.txt", "temp.txt", "w.dxf"])

    @unittest.skipIf(EMULATED, "the peak memory of a native process")
    def test_memory_does_not_grow_with_the_wave(self):
        # 30 pitches against 100,000 (about 22 MB of drawing): the peak of the
        # long run stays within a few hundred KiB of the short one's.
        peaks = []
        for length in (900, 3_000_000):
            child = subprocess.Popen(COMMAND + ["--base", "0,0", "--direction", f"{length},0", "--dxf", "w.dxf"],
                                     cwd=WORK, env=ENV)
            _, status, usage = os.wait4(child.pid, 0)
            child.returncode = os.waitstatus_to_exitcode(status)
            self.assertEqual(child.returncode, 0)
            peaks.append(usage.ru_maxrss)  # KiB
        self.assertGreater((WORK / "w.dxf").stat().st_size, 20 << 20)
        self.assertLess(peaks[1] - peaks[0], 1024, f"peak memory {peaks} KiB")


def make_fifo(path):
    os.mkfifo(path)


def make_socket(path):
    s = socket.socket(socket.AF_UNIX)
    s.bind(str(path))
    s.close()


class HostilePointFiles(InFreshFolder):
    """Point files that are no regular file: answered at once, never read."""

    files = {"temp.txt": PREVIOUS}

    def test_each_is_unreadable(self):
        # The reason natively: the socket's open() fails with ENXIO; a FIFO or
        # a device would open, and is refused as unsupported.
        for name, make, code in [("fifo", make_fifo, errno.ENOTSUP),
                                 ("link to /dev/zero", lambda p: p.symlink_to("/dev/zero"), errno.ENOTSUP),
                                 ("link to /dev/null", lambda p: p.symlink_to("/dev/null"), errno.ENOTSUP),
                                 ("socket", make_socket, errno.ENXIO)]:
            with self.subTest(point_file=name):
                path = WORK / "jwc_temp.txt"
                if path.exists() or path.is_symlink():
                    path.unlink()
                make(path)
                status, out, err = run()
                self.assertEqual((status, out), (3, b""))
                assert_file_message(self, err, UNREADABLE, code)
                self.assertEqual((WORK / "temp.txt").read_bytes(), PREVIOUS)
                self.assertEqual(entries(), ["jwc_temp.txt", "temp.txt"])


def bytes_written(pid):
    """What the process has passed to write(): /proc/PID/io."""
    try:
        with open(f"/proc/{pid}/io") as io:
            for line in io:
                if line.startswith("wchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def written_by(child):
    """How far a run has written temp.txt. Natively what the process passed to
    write() (its temporary has no name); under Wine the size of its temporary,
    named and marked for deletion: the process's own count there lags far
    behind, and a wave of 606 MB ended before it reached a megabyte."""
    if not EMULATED:
        return bytes_written(child.pid)
    sizes = [0]
    for p in WORK.iterdir():
        if p.name.startswith("temp.txt.") and p.name.endswith(".tmp"):
            try:
                sizes.append(p.stat().st_size)
            except OSError:
                pass  # renamed or removed meanwhile
    return max(sizes)


class InterruptedRuns(InFreshFolder):
    files = {"temp.txt": PREVIOUS}

    def wait_for(self, condition, what):
        deadline = time.monotonic() + WATCHDOG
        while not condition():
            if time.monotonic() > deadline:
                self.fail(what)
            time.sleep(0.005)

    def test_killed_mid_wave_leaves_nothing_and_the_next_run_writes(self):
        # Five million pitches, 606 MB of records: killed after the first megabyte.
        (WORK / "jwc_temp.txt").write_bytes(b"hp1 0 0 0 0\r\nhp2 0 0 149999990 0\r\n")
        child = subprocess.Popen(COMMAND + ["--radius", "10"], cwd=WORK, env=ENV,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.wait_for(lambda: written_by(child) >= 1 << 20 or child.poll() is not None,
                          "the long wave wrote nothing")
            self.assertIsNone(child.poll(), "the long wave ended before it could be killed")
            child.kill()
        finally:
            child.wait()
        # Wine's server closes the dead process's files a moment later.
        self.wait_for(lambda: entries() == ["jwc_temp.txt", "temp.txt"],
                      f"the killed run left {entries()}")
        self.assertEqual((WORK / "temp.txt").read_bytes(), PREVIOUS)

        (WORK / "jwc_temp.txt").write_bytes(POINTS)
        self.assertEqual(run(), (0, b"", ""))
        self.assertEqual(entries(), ["jwc_temp.txt", "temp.txt"])
        self.assertEqual(len((WORK / "temp.txt").read_bytes().split(b"\r\n")), 24)

    def test_leftover_of_an_ended_run_is_removed(self):
        (WORK / "jwc_temp.txt").write_bytes(POINTS)
        (WORK / "temp.txt.quevra-15.tmp").write_bytes(b"half a wave")
        self.assertEqual(run(), (0, b"", ""))
        self.assertEqual(entries(), ["jwc_temp.txt", "temp.txt"])

    @unittest.skipIf(EMULATED or shutil.which("strace") is None, "the system calls, traced natively")
    def test_a_run_never_lists_its_folder(self):
        # The sweep looks up its fixed names: a folder of thousands of files
        # costs a run nothing more. Any listing would be a getdents64 call.
        (WORK / "jwc_temp.txt").write_bytes(POINTS)
        (WORK / "temp.txt.quevra-3.tmp").write_bytes(b"half a wave")
        trace = WORK.parent / "strace.log"
        for args in ([], ["--radius", "60"], ["--dxf", "out.dxf"]):
            with self.subTest(args=args):
                # LeakSanitizer stops a traced process (the ASan build).
                status, _, err = run(*args, command=["strace", "-f", "-qq", "-o", str(trace),
                                                     "-e", "trace=getdents64"] + COMMAND,
                                     env=dict(ENV, ASAN_OPTIONS="detect_leaks=0"))
                self.assertEqual(status, 3 if "--radius" in args else 0, err)
                self.assertEqual(trace.read_text(), "", "the folder was listed")
        self.assertNotIn("temp.txt.quevra-3.tmp", entries())

    @unittest.skipIf(EMULATED, "a Unix file size limit; Windows has none")
    def test_file_size_limit_is_a_message_not_a_signal(self):
        # 10,000 pitches, about a megabyte; the limit is 64 KiB. The child gets
        # SIGXFSZ's default action, which ends a process that does not ignore it.
        (WORK / "jwc_temp.txt").write_bytes(b"hp1 0 0 0 0\r\nhp2 0 0 300000 0\r\n")
        limit = 64 * 1024
        status, out, err = run(preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)),
                               restore_signals=True)
        self.assertEqual((status, out), (3, b""))
        assert_file_message(self, err, UNWRITABLE, errno.EFBIG)
        self.assertEqual((WORK / "temp.txt").read_bytes(), PREVIOUS)
        self.assertEqual(entries(), ["jwc_temp.txt", "temp.txt"])


# The same answers as the native build. Numbers may differ in the last written
# digit (the two C runtimes' atan and cos differ by an ulp or a few): the same
# records, each number within 1e-12 relative, or 1e-12 where numbers are below
# 1 and 12 decimals are written; angles compared around the circle.
TOLERANCE = 1e-12


def number_difference(a, b, is_angle):
    d = abs(a - b)
    if is_angle:
        d = min(d, 360.0 - d)
    return d / max(1.0, abs(a), abs(b))


def record_differences(native, windows):
    """None when the two texts hold the same records within TOLERANCE, else why not."""
    if native == windows:
        return None
    if native is None or windows is None:
        return "only one run wrote temp.txt"
    a, b = native.split(b"\r\n")[:-1], windows.split(b"\r\n")[:-1]  # each record ends with CR LF
    if len(a) != len(b):
        return f"{len(a)} records against {len(b)}"
    for n, (ra, rb) in enumerate(zip(a, b), 1):
        fa, fb = ra.split(b" "), rb.split(b" ")
        arc = fa[0] == b"ci"
        if len(fa) != len(fb) or arc != (fb[0] == b"ci") or fa[0] == b"he" or fb[0] == b"he":
            if ra != rb:
                return f"record {n}: {ra!r} against {rb!r}"
            continue
        numbers = list(zip(fa[1:], fb[1:])) if arc else list(zip(fa, fb))
        for i, (x, y) in enumerate(numbers):
            if number_difference(float(x), float(y), arc and i >= 3) > TOLERANCE:
                return f"record {n}: {ra!r} against {rb!r}"
    return None


@unittest.skipUnless(EMULATED, "compares the Windows build with the native one")
class SameAnswersAsNative(unittest.TestCase):
    def setUp(self):
        self.assertTrue(NATIVE and os.access(NATIVE, os.X_OK),
                        f"no native quevra-run at {NATIVE}: build the native preset first")
        self.folders = {}
        for side in ("native", "windows"):
            folder = WORK / side
            shutil.rmtree(folder, ignore_errors=True)
            folder.mkdir(parents=True)
            self.folders[side] = folder

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def both(self, args, points=POINTS):
        answers = []
        for side, command in (("native", [NATIVE]), ("windows", COMMAND)):
            folder = self.folders[side]
            (folder / "jwc_temp.txt").write_bytes(points)
            temp = folder / "temp.txt"
            if temp.exists():
                temp.unlink()
            status, out, err = run(*args, command=command, cwd=folder)
            answers.append((status, out, err, temp.read_bytes() if temp.exists() else None))
        return answers

    def test_non_ascii_arguments(self):
        cases = [
            ["--radius", "１２"],                       # full-width digits: no number
            ["--radius", "1２", "--width", "３0"],       # a digit, then a full-width one
            ["--height", "１００", "--radius", "２０"],
            ["--width", "30ｍｍ"],                      # full-width unit after the number
            ["--radius", "²"], ["--radius", "½"],        # best-fit would make 2 and 1/2 of them
            ["--height", "１e2"], ["--radius", "＆H14"],
            ["--radius", "－5"],                         # full-width minus: no sign
            ["--radius", "20\u00a0"], ["--radius", "\u00a020"],  # no-break space is no blank
            ["--radius", "é"], ["--radius", "半径"], ["--radius", "ｱ"], ["--radius", "😀"],
            ["--height", "１００", "--radius", "20", "--width", "３０", "--uniform"],
        ]
        for args in cases:
            with self.subTest(args=args):
                native, windows = self.both(args)
                self.assertEqual(windows[:3], native[:3])
                self.assertIsNone(record_differences(native[3], windows[3]))

    def test_dxf_to_a_japanese_path(self):
        for side in self.folders.values():
            (side / "図面").mkdir()
        native, windows = self.both(["--radius", "10", "--dxf", "図面/波線.dxf"])
        self.assertEqual(windows[:3], native[:3])
        texts = []
        for folder in self.folders.values():
            records, layers, complete = dxf_records(folder / "図面" / "波線.dxf")
            self.assertEqual((layers, complete), ({"QUEVRA-WAVE"}, True))
            texts.append("".join(r + "\r\n" for r in records).encode())
        self.assertIsNone(record_differences(*texts))
        self.assertGreater(len(texts[0]), 1000)

    def test_numbers_over_a_table_of_directions(self):
        directions = [d / 10.0 for d in range(0, 3600, 73)] + [0.0, 45.0, 90.0, 135.0, 180.0,
                                                             225.0, 270.0, 315.0, 1e-9, 359.999]
        settings = [[], ["--radius", "10"], ["--uniform"], ["--height", "54", "--radius", "10",
                                                           "--width", "15"]]
        compared = 0
        for i, degrees in enumerate(directions):
            args = settings[i % len(settings)]
            length = [300.0, 1234.5, 7.5e4, 1e6][i % 4]
            x = 12.5 + length * math.cos(math.radians(degrees))
            y = -3.25 + length * math.sin(math.radians(degrees))
            points = f"hp1 0 0 12.5 -3.25\r\nhp2 0 0 {x!r} {y!r}\r\n".encode()
            with self.subTest(degrees=degrees, args=args):
                native, windows = self.both(args, points)
                self.assertEqual(windows[:3], native[:3])
                self.assertEqual(native[0], 0)
                self.assertIsNone(record_differences(native[3], windows[3]))
                compared += 1
        self.assertEqual(compared, len(directions))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
