"""The sweep and the replacement against what others put in the folder.
A link named like a leftover, pointing out of the folder, survives a message
run, a normal run and --dxf into that folder, and so does its target
(natively and under Wine, where a Unix link is no reparse point). A sweep in
another pid namespace never removes a live writer's named temporary (Linux,
as root). Under Wine, a reader that holds temp.txt without delete sharing
delays the run a moment, and one that keeps it gets an answer within seconds,
the old file kept.
Usage: sweep_and_replace.py WORKDIR EXE KILLED_EXE HOLDER|- [EMULATOR...]"""
import os
import pathlib
import shutil
import subprocess
import sys
import time
import unittest

WORK = pathlib.Path(sys.argv[1]) / "sweep-and-replace"
EMULATOR = sys.argv[5:]
EMULATED = bool(EMULATOR)
RUN = EMULATOR + [os.path.abspath(sys.argv[2])]
KILLED = EMULATOR + [os.path.abspath(sys.argv[3])]
HOLDER = None if sys.argv[4] == "-" else EMULATOR + [os.path.abspath(sys.argv[4])]
ENV = dict(os.environ, LC_ALL="C.UTF-8")
WATCHDOG = 60

POINTS = b"hp1 0 0 0 0\r\nhp2 0 0 300 0\r\n"
LONG_WAVE = b"hp1 0 0 0 0\r\nhp2 0 0 149999990 0\r\n"  # 606 MB with --radius 10
OLD = b"ci 1 2 3 4 5\r\n"
UNWRITABLE = "temp.txt に書き込めません。"


def run(command, *args, env=ENV, cwd=None):
    return subprocess.run(command + list(args), cwd=cwd or WORK / "folder", capture_output=True,
                          timeout=WATCHDOG, env=env)


class InFolder(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        self.folder = WORK / "folder"
        self.home = WORK / "home"
        self.folder.mkdir(parents=True)
        self.home.mkdir()
        (self.folder / "jwc_temp.txt").write_bytes(POINTS)
        (self.folder / "temp.txt").write_bytes(OLD)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def temporaries(self):
        return sorted(p.name for p in self.folder.iterdir() if p.name.endswith(".tmp"))


class LinksNamedLikeLeftovers(InFolder):
    # What the run is, and the status it ends with.
    RUNS = [
        ("a message run", ["--radius", "60"], 3),
        ("a normal run", [], 0),
        ("--dxf into the folder", ["--dxf", "out.dxf"], 0),
    ]

    def test_each_run_keeps_the_link_and_its_target(self):
        for what, args, status in self.RUNS:
            with self.subTest(run=what):
                self.setUp()
                (self.home / "thesis.doc").write_bytes(b"a user's file")
                links = ["temp.txt.quevra-1.tmp", "out.dxf.quevra-3.tmp"]
                for name in links:
                    os.symlink("../home/thesis.doc", self.folder / name)
                (self.folder / "temp.txt.quevra-0.tmp").write_bytes(b"left over")
                (self.folder / "out.dxf.quevra-2.tmp").write_bytes(b"left over")
                done = run(RUN, *args)
                self.assertEqual(done.returncode, status, done.stderr.decode())
                self.assertEqual((self.home / "thesis.doc").read_bytes(), b"a user's file", what)
                for name in links:
                    self.assertTrue((self.folder / name).is_symlink(), f"{what} removed {name}")
                # The plain leftovers of the names the run writes go.
                left = set(self.temporaries())
                self.assertNotIn("temp.txt.quevra-0.tmp", left, what)
                self.assertEqual("out.dxf.quevra-2.tmp" in left, "--dxf" not in args, what)


@unittest.skipIf(EMULATED, "pid namespaces are Linux's")
class OtherPidNamespace(InFolder):
    def test_a_sweep_there_keeps_a_live_writers_named_temporary(self):
        unshare = shutil.which("unshare")
        if unshare is None or os.geteuid() != 0:
            self.skipTest("unshare --pid needs root and util-linux")
        probe = subprocess.run([unshare, "--pid", "--fork", "--mount-proc", "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest(f"no pid namespace here: {probe.stderr!r}")
        (self.folder / "jwc_temp.txt").write_bytes(LONG_WAVE)
        writer = subprocess.Popen(KILLED + ["--radius", "10"], cwd=self.folder,
                                  env=dict(ENV, QUEVRA_TEST_NAMED="1"),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        sweeps_while_named = 0
        try:
            while writer.poll() is None:
                named = self.temporaries()
                # A message run: it sweeps and writes nothing. Its pid namespace
                # has no process of the writer's pid.
                done = run([unshare, "--pid", "--fork", "--mount-proc"] + RUN, "--radius", "60")
                self.assertEqual(done.returncode, 3, done.stderr.decode())
                if named and writer.poll() is None:
                    sweeps_while_named += 1
        finally:
            if writer.poll() is None:
                writer.kill()
            _, err = writer.communicate()
        self.assertEqual(writer.returncode, 0, err.decode())
        self.assertGreater(sweeps_while_named, 0, "no sweep came while the temporary was named")
        self.assertEqual(self.temporaries(), [])
        self.assertEqual((self.folder / "temp.txt").stat().st_size, 606290197)


@unittest.skipUnless(HOLDER, "a Windows reader's sharing modes")
class HeldTempTxt(InFolder):
    def hold(self, milliseconds):
        holder = subprocess.Popen(HOLDER + ["temp.txt", str(milliseconds)], cwd=self.folder, env=ENV,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.assertEqual(holder.stdout.readline().rstrip(), b"held")
        return holder

    def test_a_moment_delays_the_run_which_then_writes(self):
        holder = self.hold(1500)
        try:
            start = time.monotonic()
            done = run(RUN)
            took = time.monotonic() - start
        finally:
            holder.wait(timeout=WATCHDOG)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertNotEqual((self.folder / "temp.txt").read_bytes(), OLD)
        self.assertGreater(took, 0.5, "the run did not wait for the reader")
        self.assertEqual(self.temporaries(), [])

    def test_a_reader_that_keeps_it_gets_an_answer_and_the_old_file_stays(self):
        holder = self.hold(30000)
        try:
            start = time.monotonic()
            done = run(RUN)
            took = time.monotonic() - start
        finally:
            holder.kill()
            holder.wait()
        self.assertEqual(done.returncode, 3)
        lines = done.stderr.decode("utf-8").split("\n")
        self.assertEqual(lines[0], UNWRITABLE)
        # The program's own reason (win32::kErrorHeldByAnother), in any language of Windows.
        self.assertEqual(lines[1], "別のプログラムがファイルを開いています。")
        self.assertLess(took, 10, "no answer within 10 s")
        self.assertEqual((self.folder / "temp.txt").read_bytes(), OLD)
        self.assertEqual(self.temporaries(), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
