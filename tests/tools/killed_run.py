"""No temporary file outlives its run: quevra-run killed at each step of
replacing temp.txt (a test build that kills itself there), then the real
quevra-run, whatever its end, and no temp.txt.quevra-<slot>.tmp is left; the old
temp.txt is kept by the killed run. Natively, the shipped quevra-run killed at
its rename by strace's fault injection too.
Usage: killed_run.py WORKDIR KILLED_EXE EXE [EMULATOR...]"""
import os
import pathlib
import shutil
import subprocess
import sys
import time
import unittest

WORK = pathlib.Path(sys.argv[1]) / "killed-run"
EMULATOR = sys.argv[4:]
EMULATED = bool(EMULATOR)  # the Windows build, under Wine
KILLED = EMULATOR + [os.path.abspath(sys.argv[2])]
RUN = EMULATOR + [os.path.abspath(sys.argv[3])]
ENV = dict(os.environ, LC_ALL="C.UTF-8")
WATCHDOG = 60  # seconds; no answer within this is a hang

POINTS = b"hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n"
OLD = b"ci 1 2 3 4 5\r\n"

# The steps of the protocol, and whether a run killed just before one leaves
# a named temporary file: an unnamed (Windows: marked for deletion) file has
# its name only from the name step on; a named one from its creation.
STEPS = ["create", "write", "mode", "name", "close", "rename"]
LEAVES_BOUND = {"close", "rename"}
LEAVES_NAMED = {"write", "mode", "close", "rename"}

# The second run's ends: arguments, point file (None: none), exit status.
ENDS = [
    ("a message", ["--height", "-1"], POINTS, 3),
    ("no point file", [], None, 3),
    ("an empty point file", [], b"", 1),
    ("identical points", [], b"hp1 0 0 5 5\r\nhp2 0 0 5 5\r\n", 0),
    ("the wave", [], POINTS, 0),
]


def temporaries():
    return sorted(p.name for p in WORK.iterdir() if p.name.startswith("temp.txt.") and p.name.endswith(".tmp"))


def settled(count):
    """The temporary files once the system has cleaned up after a killed
    process: Wine's server deletes a file marked for deletion when it notices
    the death, which may come a moment after the process is reaped."""
    for _ in range(100):
        left = temporaries()
        if len(left) == count:
            break
        time.sleep(0.1)
    return left


def run(command, *args, env=ENV):
    return subprocess.run(command + list(args), cwd=WORK, capture_output=True, timeout=WATCHDOG, env=env)


class KilledRun(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        (WORK / "jwc_temp.txt").write_bytes(POINTS)
        (WORK / "temp.txt").write_bytes(OLD)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def kill_at(self, step, named):
        env = dict(ENV, QUEVRA_TEST_KILL_AT=step, QUEVRA_TEST_NAMED="1" if named else "0")
        done = run(KILLED, env=env)
        # SIGKILL natively; under Wine the status TerminateProcess gave.
        self.assertEqual(done.returncode, 9 if EMULATED else -9, f"not killed at {step}: {done.stderr!r}")
        self.assertEqual((WORK / "temp.txt").read_bytes(), OLD, f"killed at {step}, temp.txt replaced")

    def test_killed_at_each_step_then_a_message_run_leaves_nothing(self):
        for named in (False, True):
            for step in STEPS:
                if named and step == "name":
                    continue  # a named file is not named again
                with self.subTest(step=step, named=named):
                    self.setUp()
                    self.kill_at(step, named)
                    leaves = step in (LEAVES_NAMED if named else LEAVES_BOUND)
                    left = settled(1 if leaves else 0)
                    self.assertEqual(len(left), 1 if leaves else 0, f"killed at {step}: {left}")
                    done = run(RUN, "--height", "-1")
                    self.assertEqual(done.returncode, 3, done.stderr)
                    self.assertEqual(temporaries(), [], f"killed at {step}, then a message run")
                    self.assertEqual((WORK / "temp.txt").read_bytes(), OLD)

    def test_whatever_the_next_runs_end_it_removes_the_leftover(self):
        for end, args, points, status in ENDS:
            with self.subTest(end=end):
                self.setUp()
                self.kill_at("rename", named=False)
                self.assertEqual(len(temporaries()), 1)
                if points is None:
                    (WORK / "jwc_temp.txt").unlink()
                else:
                    (WORK / "jwc_temp.txt").write_bytes(points)
                done = run(RUN, *args)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(temporaries(), [], f"after {end}")
                if status != 0:
                    self.assertEqual((WORK / "temp.txt").read_bytes(), OLD)

    @unittest.skipIf(EMULATED, "strace injects into Linux system calls")
    def test_shipped_run_killed_at_its_rename(self):
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("no strace")
        done = run([strace, "-f", "-qq", "-o", os.devnull,
                    "-e", "inject=rename,renameat,renameat2:signal=SIGKILL"] + RUN)
        self.assertNotEqual(done.returncode, 0, "the rename was not reached")
        self.assertEqual((WORK / "temp.txt").read_bytes(), OLD)
        self.assertEqual(len(temporaries()), 1, "the kill came before the name: nothing to show")
        self.assertEqual(run(RUN, "--radius", "60").returncode, 3)
        self.assertEqual(temporaries(), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
