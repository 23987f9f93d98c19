"""The set-up of tools/run and tools/test as a fresh machine meets it: with a
package missing and the package manager failing (a held dpkg lock), each stops
at once with apt-get's own words and a non-zero status, before building
anything; the install step alone, with apt-get faked, goes on only when every
package is installed afterwards.

apt-get, dpkg, dpkg-query and sudo are stand-ins first on PATH: nothing is installed.
Usage: install_test.py SOURCE_DIR WORK_DIR"""
import os
import pathlib
import shutil
import subprocess
import sys
import unittest

ROOT = pathlib.Path(sys.argv[1])
WORK = pathlib.Path(sys.argv[2]) / "install"
MISSING = "cmake"  # a package of the core group, which every command needs, the fake dpkg reports missing
LOCK_ERROR = ("E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)\n"
              "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), "
              "is another process using it?")
UPDATE_ERROR = "E: The repository 'http://deb.example.org stable Release' is not signed."

# dpkg-query -W -f='${Status}' PACKAGE: installed unless it is the missing one
# and no fake install has put it in.
DPKG_QUERY = """#!/bin/sh
for p; do :; done
if { [ "$FAKE_MISSING" = "*" ] || [ "$p" = "$FAKE_MISSING" ]; } && [ ! -e "$FAKE_STATE/installed" ]; then
  echo "dpkg-query: no packages found matching $p" >&2
  exit 1
fi
printf 'install ok installed'
"""
# apt-get update|install ...: the status and words the case asks for; a
# successful install that FAKE_INSTALL_TAKES allows records the package.
APT_GET = """#!/bin/sh
echo "apt-get $*" >>"$FAKE_STATE/calls"
case "$1" in
  update) [ -n "$FAKE_UPDATE_SAYS" ] && echo "$FAKE_UPDATE_SAYS" >&2; exit "$FAKE_UPDATE_STATUS" ;;
  install)
    [ -n "$FAKE_INSTALL_SAYS" ] && echo "$FAKE_INSTALL_SAYS" >&2
    [ "$FAKE_INSTALL_STATUS" = 0 ] && [ -n "$FAKE_INSTALL_TAKES" ] && touch "$FAKE_STATE/installed"
    exit "$FAKE_INSTALL_STATUS" ;;
esac
exit 0
"""
SUDO = """#!/bin/sh
exec "$@"
"""
# dpkg --print-foreign-architectures | --add-architecture A: knows none, records the call.
DPKG = """#!/bin/sh
echo "dpkg $*" >>"$FAKE_STATE/calls"
exit 0
"""


class Setup(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        self.bin = WORK / "bin"
        self.state = WORK / "state"
        self.bin.mkdir(parents=True)
        self.state.mkdir()
        for name, text in (("dpkg-query", DPKG_QUERY), ("apt-get", APT_GET), ("sudo", SUDO), ("dpkg", DPKG)):
            (self.bin / name).write_text(text)
            (self.bin / name).chmod(0o755)

    def tearDown(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def run_script(self, command, update=(0, ""), install=(100, LOCK_ERROR), takes=False, missing=MISSING):
        env = dict(os.environ, PATH=f"{self.bin}:{os.environ['PATH']}", FAKE_STATE=str(self.state),
                   FAKE_MISSING=missing, FAKE_UPDATE_STATUS=str(update[0]), FAKE_UPDATE_SAYS=update[1],
                   FAKE_INSTALL_STATUS=str(install[0]), FAKE_INSTALL_SAYS=install[1],
                   FAKE_INSTALL_TAKES="1" if takes else "")
        env.pop("DISPLAY", None)
        done = subprocess.run(command, cwd=ROOT, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=120)
        calls = (self.state / "calls").read_text() if (self.state / "calls").exists() else ""
        return done.returncode, done.stdout, done.stderr, calls

    def test_run_and_test_stop_when_the_install_fails(self):
        # guide-screenshot calls the step under set -e, outside an || list.
        for script in ("run", "test", "guide-screenshot"):
            with self.subTest(script=script):
                self.setUp()
                status, out, err, calls = self.run_script([str(ROOT / "tools" / script)])
                self.assertNotEqual(status, 0, out + err)
                self.assertIn(f"installing: {MISSING}", out)
                self.assertIn(f"apt-get install -y -qq --no-install-recommends {MISSING}", calls)
                self.assertIn("installing the packages failed (apt-get install exited with 100)", err)
                self.assertIn(LOCK_ERROR, err)
                self.assertIn(f"still missing: {MISSING}", err)
                self.assertNotIn("building", out + err, "went on after the failure")

    # The install step alone. Each row: what apt-get update and install answer
    # (status, words on stderr), whether the install puts the package in,
    # whether the step succeeds, and the words its report must hold.
    ROWS = [
        ("lock held", (0, ""), (100, LOCK_ERROR), False, False,
         ["apt-get install exited with 100", LOCK_ERROR, f"still missing: {MISSING}"]),
        ("installs nothing yet says so", (0, ""), (0, ""), False, False,
         ["apt-get install exited with 0", f"still missing: {MISSING}"]),
        ("index not signed, install from the lists there are", (100, UPDATE_ERROR), (0, ""), True, True,
         ["apt-get update failed", UPDATE_ERROR]),
        ("index not signed, install fails", (100, UPDATE_ERROR), (100, LOCK_ERROR), False, False,
         [UPDATE_ERROR, "apt-get install exited with 100", LOCK_ERROR]),
        ("installs", (0, ""), (0, ""), True, True, []),
    ]

    def test_the_install_step(self):
        step = ["bash", "-c", 'source tools/env.sh && quevra_install_packages && echo "went on"']
        for name, update, install, takes, succeeds, words in self.ROWS:
            with self.subTest(name):
                self.setUp()
                status, out, err, _ = self.run_script(step, update, install, takes)
                self.assertEqual(status == 0, succeeds, out + err)
                self.assertEqual("went on" in out, succeeds, out + err)
                for text in words:
                    self.assertIn(text, err)
                if succeeds and not words:
                    self.assertEqual(err, "")

    # Wine's 32-bit side is an i386 package: dpkg must know that architecture
    # before the lists are fetched. gpgv checks the fetched lists: it comes
    # first, from the lists there are.
    def test_what_must_come_before_the_index_update(self):
        step = ["bash", "-c", "source tools/env.sh && quevra_install_packages"]
        for missing, first in (("wine32:i386", "dpkg --add-architecture i386"),
                               ("gpgv", "apt-get install -y -qq --no-install-recommends gpgv")):
            with self.subTest(missing):
                self.setUp()
                status, out, err, calls = self.run_script(step, install=(0, ""), takes=True, missing=missing)
                self.assertEqual(status, 0, out + err)
                lines = calls.splitlines()
                self.assertIn(first, lines)
                self.assertLess(lines.index(first), lines.index("apt-get update -qq"), calls)
                self.assertIn(f"apt-get install -y -qq --no-install-recommends {missing}", lines[-1])

    # On a machine that has nothing, each command asks apt-get for its groups
    # only. Each row: the command, packages it must ask for, ones it must not.
    BROWSER_AND_DXF = ["chromium", "librecad", "freecad", "inkscape", "python3-ezdxf"]
    GROUP_ROWS = [
        (["run"], ["cmake", "g++", "libgtest-dev"], BROWSER_AND_DXF + ["wine32:i386", "wine", "clang"]),
        (["test", "native"], ["cmake", "chromium", "librecad"], ["wine32:i386", "wine", "clang"]),
        (["test", "asan"], ["clang", "libclang-rt-14-dev"], BROWSER_AND_DXF + ["wine"]),
        (["test", "mingw"], ["g++-mingw-w64-x86-64", "wine", "xvfb"], BROWSER_AND_DXF + ["wine32:i386"]),
        (["test", "mingw32", "e2e"], ["wine32:i386", "g++-mingw-w64-i686", "xdotool"], BROWSER_AND_DXF),
        (["test"], ["chromium", "librecad", "wine32:i386", "clang", "shellcheck"], []),
    ]

    def test_each_command_asks_for_its_groups(self):
        for command, asked, not_asked in self.GROUP_ROWS:
            with self.subTest(" ".join(command)):
                self.setUp()
                status, out, err, calls = self.run_script([str(ROOT / "tools" / command[0]), *command[1:]],
                                                          missing="*")
                self.assertNotEqual(status, 0, out + err)
                install = [line for line in calls.splitlines() if line.startswith("apt-get install") and
                           not line.endswith(" gpgv")]
                self.assertEqual(len(install), 1, calls)
                packages = install[0].split()[5:]
                for package in asked:
                    self.assertIn(package, packages)
                for package in not_asked:
                    self.assertNotIn(package, packages)

    def test_an_unknown_stage_is_a_usage_error_before_any_install(self):
        status, out, err, calls = self.run_script([str(ROOT / "tools" / "test"), "native", "nonesuch"], missing="*")
        self.assertEqual((status, out, calls), (2, "", ""), err)
        self.assertIn("usage: tools/test", err)

    def test_nothing_missing_asks_apt_nothing(self):
        (self.state / "installed").touch()
        step = ["bash", "-c", "source tools/env.sh && quevra_install_packages"]
        status, out, err, calls = self.run_script(step)
        self.assertEqual((status, out, err, calls), (0, "", "", ""))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
