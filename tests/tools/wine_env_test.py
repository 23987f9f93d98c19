"""tools/wine-env's prefixes, in a prefix of the test's own: the Windows
version a boot sets stays through a later `run`, a prefix made with other
sides of Wine than those installed now (made before wine32 came, which then
fails every start with "could not load kernel32.dll") is made again, and a
prefix that tools/wine-env never made ready is never removed; every start has
a fixed address layout.

Usage: wine_env_test.py SOURCE_DIR WORK_DIR"""
import os
import pathlib
import platform
import shutil
import subprocess
import sys
import unittest

WINE_ENV = pathlib.Path(sys.argv[1]) / "tools" / "wine-env"
PREFIX = pathlib.Path(sys.argv[2]) / "wine-env-prefix"
ADDR_NO_RANDOMIZE = 0x0040000  # <linux/personality.h>


def wine_env(*args, timeout=600):
    return subprocess.run([str(WINE_ENV), "--prefix", str(PREFIX), *args], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=timeout)


def version():
    """What `ver` prints in the prefix: "Microsoft Windows 6.1.7601"."""
    done = wine_env("run", "wine", "cmd", "/c", "ver", timeout=120)
    return done.stdout.strip()


class WineEnvPrefixes(unittest.TestCase):
    def tearDown(self):
        wine_env("stop", timeout=120)
        shutil.rmtree(PREFIX, ignore_errors=True)

    def test_version_kept_and_prefix_remade_when_the_sides_change(self):
        shutil.rmtree(PREFIX, ignore_errors=True)
        self.assertEqual(wine_env("--windows", "win7", "boot").returncode, 0)
        self.assertIn(" 6.1.", version())
        # A later run boots again when no server runs, without a version asked for.
        wine_env("stop", timeout=120)
        self.assertIn(" 6.1.", version(), "run reset the version")

        sides = PREFIX / ".quevra-wine-sides"
        installed = sides.read_text().strip()
        self.assertTrue(installed, "no sides recorded")
        planted = PREFIX / "drive_c" / "planted.txt"
        planted.write_text("made before\n")
        sides.write_text("other sides\n")
        wine_env("stop", timeout=120)
        done = wine_env("boot")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertFalse(planted.exists(), "the prefix was not made again")
        self.assertEqual(sides.read_text().strip(), installed)
        self.assertIn(" 10.0.", version(), "a new prefix reports Windows 10")

    def test_a_prefix_it_did_not_make_is_kept(self):
        # A caller's own prefix (never booted here) with other sides recorded
        # nowhere: booted as it is, nothing in it removed.
        shutil.rmtree(PREFIX, ignore_errors=True)
        self.assertEqual(wine_env("boot").returncode, 0)
        wine_env("stop", timeout=120)
        (PREFIX / ".quevra-ready").unlink()
        (PREFIX / ".quevra-wine-sides").unlink()
        planted = PREFIX / "drive_c" / "planted.txt"
        planted.write_text("the caller's\n")
        done = wine_env("boot")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(planted.exists(), "a prefix tools/wine-env did not make was removed")

    def test_a_start_has_the_fixed_address_layout_and_exec_the_callers_environment(self):
        # Randomised, one start in some 1,500 ends with status 1 and no word
        # (tools/wine-env). The layout is set before any command; exec (no
        # prefix booted) shows it.
        if subprocess.run(["setarch", platform.machine(), "-R", "true"], capture_output=True).returncode != 0:
            self.skipTest("this system refuses a fixed address layout")
        env = dict(os.environ, WINEDLLOVERRIDES="the caller's")
        done = subprocess.run([str(WINE_ENV), "--prefix", str(PREFIX), "exec", "sh", "-c",
                               'cat /proc/self/personality; echo "$WINEDLLOVERRIDES"'], env=env,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        persona, overrides = done.stdout.split("\n", 1)
        self.assertTrue(int(persona, 16) & ADDR_NO_RANDOMIZE, f"personality {persona}")
        self.assertEqual(overrides, "the caller's\n")

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
