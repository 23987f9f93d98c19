#!/usr/bin/env python3
"""The hardening tests as root in a /dev of their own and under umask 077.

The tests run in a private mount namespace whose /dev is a fresh tmpfs with
new device nodes, all 0666 as a system makes them. Afterwards every node must
still be the character device it was, at 0666: a test that chmods or writes
through a link to a device changes only these copies, and fails here, instead
of leaving the machine's /dev/null 0644 for every other user. The umask is the
strictest a user may have, so that no row relies on the default one to let
the other user it runs as into its folder.

    private_dev.py HARDENING_TESTS
Exit status 77 (skipped) where there is no root or no mount namespace."""

import os
import shutil
import subprocess
import sys

# name: (major, minor), as Linux numbers them.
DEVICES = {"null": (1, 3), "zero": (1, 5), "full": (1, 7), "random": (1, 8), "urandom": (1, 9)}
SKIPPED = 77


def main() -> int:
    tests = sys.argv[1]
    if os.geteuid() != 0:
        print("skipped: a private /dev needs root")
        return SKIPPED
    unshare = shutil.which("unshare")
    if unshare is None:
        print("skipped: no unshare")
        return SKIPPED
    make = " && ".join(f"mknod -m 0666 /dev/{name} c {major} {minor}"
                       for name, (major, minor) in DEVICES.items())
    # The nodes after the tests, each as "name mode type", once the tests have ended.
    script = ("mount -t tmpfs -o mode=0755,size=1m quevra-dev /dev && " + make +
              ' && { umask 077; "$1" --gtest_brief=1; status=$?;'
              ' for d in /dev/*; do stat -c "%n %a %F" "$d"; done; exit $status; }')
    if subprocess.run([unshare, "--mount", "true"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL, check=False).returncode != 0:
        print("skipped: no private mount namespace here")
        return SKIPPED
    run = subprocess.run([unshare, "--mount", "--propagation", "private", "sh", "-c", script, "sh", tests],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False,
                         env=dict(os.environ, LC_ALL="C"))
    output = run.stdout
    nodes = {}
    for line in output.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[0].startswith("/dev/"):
            nodes[parts[0]] = (parts[1], parts[2])
    faults = []
    for name in DEVICES:
        got = nodes.get(f"/dev/{name}")
        if got != ("666", "character special file"):
            faults.append(f"/dev/{name} is now {got}, not a character device at 0666")
    if run.returncode != 0:
        faults.append(f"the hardening tests failed (status {run.returncode}) under umask 077")
    # As root every row can set its fault up: one that skips (the other user
    # cannot reach its folder) has not run.
    skipped = [line for line in output.splitlines() if line.startswith("[  SKIPPED ]")]
    if skipped:
        faults.append("rows skipped under umask 077:\n" + "\n".join(skipped))
    if faults:
        print(output)
        print("\n".join(faults))
        return 1
    print(f"the hardening tests passed under umask 077; {', '.join(DEVICES)} unchanged")
    return 0


if __name__ == "__main__":
    sys.exit(main())
