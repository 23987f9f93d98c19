"""quevra-run.exe when memory runs out: at every allocation of a run, in
turn, a test build whose operator new fails from there on
(tests/win32/failing_new.cpp) answers with the message on standard error and
status 3, and the folder keeps the user's files byte for byte (the old
temp.txt and DXF, no temporary beside them); or, where only the optional
memory of the writing thread was refused, the run writes what it writes
without a failure. First the run is counted: how many allocations it makes.
Usage: out_of_memory_test.py QUEVRA_RUN_FAILING_NEW WORK EMULATOR..."""
import os
import re
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

EXE, WORK, EMULATOR = sys.argv[1], Path(sys.argv[2]), sys.argv[3:]
ROOT = Path(__file__).resolve().parents[2]
OUT_OF_MEMORY = re.search(r'kOutOfMemory = "([^"]*)"', (ROOT / "run" / "messages.h").read_text()).group(1)
EXIT_MESSAGE = int(re.search(r"kExitMessage = (\d+)", (ROOT / "run" / "exit_status.h").read_text()).group(1))

POINTS = b"hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n"
OLD_TEMP = b"old record\r\n"
OLD_DXF = b"0\r\nEOF\r\n"

# Each row: its name and quevra-run's arguments.
RUNS = [
    ("temp.txt", []),
    ("the DXF", ["--dxf", "out.dxf"]),
    ("a wave long enough for the writing thread", ["--base", "0,0", "--direction", "100000,0"]),
]


def folder(name):
    path = WORK / name
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    (path / "jwc_temp.txt").write_bytes(POINTS)
    (path / "temp.txt").write_bytes(OLD_TEMP)
    (path / "out.dxf").write_bytes(OLD_DXF)
    return path


def run(path, args, **settings):
    env = dict(os.environ)
    for key in ("QUEVRA_FAIL_AT", "QUEVRA_FAIL_BYTES", "QUEVRA_COUNT_ALLOCATIONS"):
        env.pop(key, None)
    env.update({key: str(value) for key, value in settings.items()})
    return subprocess.run([*EMULATOR, EXE, *args], cwd=path, env=env, capture_output=True, timeout=300)


def contents(path):
    return {p.name: p.read_bytes() for p in sorted(path.iterdir())}


class OutOfMemory(unittest.TestCase):
    def test_every_allocation_failing_answers_and_keeps_the_files(self):
        for name, args in RUNS:
            with self.subTest(run=name):
                path = folder("reference")
                counted = run(path, args, QUEVRA_COUNT_ALLOCATIONS=1)
                self.assertEqual(counted.returncode, 0, counted.stderr)
                total = counted.stderr.count(b"allocation\n")
                self.assertGreater(total, 0, counted.stderr)
                written = contents(path)
                self.assertNotEqual(written, contents(folder("unrun")), "the run wrote nothing")
                answered = 0
                for at in range(total):
                    path = folder("failing")
                    before = contents(path)
                    done = run(path, args, QUEVRA_FAIL_AT=at)
                    if done.returncode == 0:  # only the writing thread's memory was refused
                        self.assertEqual(contents(path), written, f"allocation {at}")
                        continue
                    answered += 1
                    self.assertEqual((done.returncode, done.stderr.decode("utf-8", "replace")),
                                     (EXIT_MESSAGE, OUT_OF_MEMORY + "\n"), f"allocation {at}")
                    self.assertEqual(contents(path), before, f"allocation {at}: the files")
                # The writing thread's memory is the only one a run may go without.
                self.assertGreater(answered, total // 2, f"{answered} of {total} allocations answered")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
