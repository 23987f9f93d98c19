"""The version as users see it: `--version` of the commands, and the version
resource of the Windows executables as Windows itself reads it (through
quevra-version-info, GetFileVersionInfoW and VerQueryValueW).

Usage: version_test.py VERSION LICENSE --run EXE --preview EXE --work DIR
       [--info READER --exe EXE...] [--emulator COMMAND...]"""
import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import unittest

parser = argparse.ArgumentParser()
parser.add_argument("version")
parser.add_argument("license", type=pathlib.Path)
parser.add_argument("--run", required=True)
parser.add_argument("--preview", required=True)
parser.add_argument("--work", required=True, type=pathlib.Path)
parser.add_argument("--info")
parser.add_argument("--exe", action="append", default=[])
parser.add_argument("--emulator", nargs="*", default=[])
ARGS = parser.parse_args()
WORK = ARGS.work / "release-version"
# The C runtime of a Windows build writes a text-mode stdout: CR LF.
LINE_END = b"\r\n" if ARGS.emulator else b"\n"
POINTS = b"hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n"

# The six items every executable's version resource must hold.
REQUIRED = {"FileDescription", "FileVersion", "LegalCopyright", "OriginalFilename", "ProductName",
            "ProductVersion"}
JAPANESE, NEUTRAL = ("0411", "04b0"), ("0000", "04b0")


def run(*command):
    done = subprocess.run(ARGS.emulator + list(command), cwd=WORK, capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def copyright_line():
    return next(line for line in ARGS.license.read_text().splitlines() if line.startswith("Copyright "))


def read_version_resource(exe):
    """(fixed versions, [translations], {translation: {key: value}}) of one exe."""
    status, out, err = run(ARGS.info, exe)
    if status != 0:
        raise AssertionError(f"{exe}: no version resource ({status}, {err!r})")
    fixed, translations, tables = None, [], {}
    for line in out.decode("utf-8").splitlines():
        kind, rest = line.split(" ", 1)
        if kind == "fixed":
            fixed = tuple(rest.split(" "))
        elif kind == "translation":
            translations.append(tuple(rest.split(" ")))
        else:
            codepage, key, value = rest.split(" ", 2)
            tables.setdefault((kind, codepage), {})[key] = value
    return fixed, translations, tables


class Setup(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        (WORK / "jwc_temp.txt").write_bytes(POINTS)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)


class VersionOption(Setup):
    def test_each_command_prints_its_name_and_the_project_version(self):
        for exe, name in [(ARGS.run, "quevra-run"), (ARGS.preview, "quevra-preview")]:
            for args in (["--version"], ["--uniform", "--version"] if name == "quevra-run" else
                         ["temp.txt", "--version"]):
                with self.subTest(exe=name, args=args):
                    (WORK / "temp.txt").unlink(missing_ok=True)
                    expected = f"{name} {ARGS.version}".encode() + LINE_END
                    self.assertEqual(run(exe, *args), (0, expected, b""))
                    # Only the version: no run, so no output file.
                    self.assertFalse((WORK / "temp.txt").exists())


@unittest.skipUnless(ARGS.info, "version resources exist in the Windows build only")
class VersionResource(Setup):
    def test_both_tables_carry_the_project_version_and_the_file_name(self):
        numbers = (ARGS.version.split(".") + ["0"] * 4)[:4]
        quad = ".".join(numbers)
        descriptions = set()
        for exe in ARGS.exe:
            fixed, translations, tables = read_version_resource(exe)
            with self.subTest(exe=exe):
                self.assertEqual(fixed, (quad, quad))
                self.assertEqual(translations, [JAPANESE, NEUTRAL])
                file_name = pathlib.Path(exe).name
                for translation in translations:
                    table = tables.get(translation, {})
                    self.assertLessEqual(REQUIRED, set(table), translation)
                    self.assertEqual(table["FileVersion"], ARGS.version)
                    self.assertEqual(table["ProductVersion"], ARGS.version)
                    self.assertEqual(table["ProductName"], "Quevra")
                    self.assertEqual(table["OriginalFilename"], file_name)
                    self.assertEqual(table["LegalCopyright"], copyright_line())
                    self.assertTrue(table["FileDescription"].startswith("Quevra "), table)
                    descriptions.add(table["FileDescription"])
                # The Japanese description is Japanese, the neutral one is not.
                self.assertRegex(tables[JAPANESE]["FileDescription"], "[\u3040-\u30ff\u4e00-\u9fff]")
                self.assertTrue(tables[NEUTRAL]["FileDescription"].isascii())
        # Each executable describes itself.
        self.assertEqual(len(descriptions), 2 * len(ARGS.exe))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
