"""quevra-run as a batch user calls it: in a folder with a point file, exit
status and output as documented. Usage: quevra_run_cli.py WORKDIR EXE [EMULATOR...]"""
import pathlib
import shutil
import subprocess
import sys
import unittest

WORK = pathlib.Path(sys.argv[1]) / "quevra-run-cli"
COMMAND = sys.argv[3:] + [sys.argv[2]]


def run(*args):
    done = subprocess.run(COMMAND + list(args), cwd=WORK, capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr.decode("utf-8")


class QuevraRunCli(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        (WORK / "jwc_temp.txt").write_bytes(b"hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n")

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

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
                           (["--radius", " -2"], "不正な指示です。半径を調整してください。"),
                           (["--height", "40", "--radius", "20", "--width", "40"],
                            "不正な指示です。巾、高さ、半径を調整してください。")]:
            with self.subTest(args=args):
                self.assertEqual(run(*args), (3, b"", text + "\n"))
                self.assertEqual((WORK / "temp.txt").read_bytes(), b"keep\r\n")

    def test_fields_are_read_like_the_dialog_fields(self):
        status, _, err = run("--height", "1e2", "--radius", "&H14", "--width", "30mm")
        self.assertEqual((status, err), (0, ""))
        default = (WORK / "temp.txt").read_bytes()
        run()
        self.assertEqual(default, (WORK / "temp.txt").read_bytes())
        self.assertEqual(run("--uniform")[0], 0)
        self.assertNotEqual(default, (WORK / "temp.txt").read_bytes())

    def test_empty_point_file_ends_without_output(self):
        (WORK / "jwc_temp.txt").write_bytes(b"")
        self.assertEqual(run(), (1, b"", ""))
        self.assertFalse((WORK / "temp.txt").exists())

    def test_bad_arguments_print_usage(self):
        for args in (["--bogus"], ["--height"], ["extra"]):
            with self.subTest(args=args):
                status, _, err = run(*args)
                self.assertEqual(status, 2)
                self.assertTrue(err.startswith("usage: quevra-run"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
