"""The project's shell scripts, held to three rules:

  strict       every bash script that runs on its own starts with
               `set -euo pipefail`; one that is sourced (`# shellcheck
               shell=bash`, no shebang) sets no options: its caller's apply
  shellcheck   `shellcheck -S warning` finds nothing in any of them
  help         every script under tools/ (and tests/release/package_e2e)
               answers -h and --help at once: status 0, its usage on standard
               output naming the script, and no apt-get, dpkg or cmake run
               (stand-ins first on PATH record any call)
  one-build    only tools/env.sh (quevra_build) configures and builds a
               preset: no other script or test calls `cmake --preset` or
               `cmake --build --preset`

The scripts are found, not listed: every file under tools/, tests/ and .ci/
whose first line is a bash shebang, or that declares `# shellcheck
shell=bash` in its first lines.

Usage: scripts_test.py SOURCE_DIR strict|shellcheck|help|one-build
"""

import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

FOLDERS = ("tools", "tests", ".ci")
SHEBANG = re.compile(r"^#!\s*(/usr/bin/env\s+bash|/bin/bash|/usr/bin/bash)\b")
SOURCED = re.compile(r"^#\s*shellcheck\s+shell=bash\b", re.M)
PRESET_BUILD = re.compile(r"\bcmake\s+(--build\s+)?--preset\b|\[\s*[\"']cmake[\"']\s*,\s*([\"']--build[\"']\s*,\s*)?[\"']--preset[\"']")
BUILD_FUNCTION = Path("tools/env.sh")


def text_files(root):
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.is_file() and "__pycache__" not in path.parts:
                try:
                    yield path, path.read_text(encoding="utf-8")
                except UnicodeDecodeError:
                    continue  # binary


def bash_scripts(root):
    """(path, text, sourced) of every bash script."""
    for path, text in text_files(root):
        first = text.split("\n", 1)[0]
        if SHEBANG.match(first):
            yield path, text, False
        elif not first.startswith("#!") and SOURCED.search("\n".join(text.splitlines()[:5])):
            yield path, text, True


def first_command(text):
    for line in text.splitlines():
        stripped = line.strip()
        if stripped and not stripped.startswith("#"):
            return stripped
    return None


def strict(root):
    problems = []
    for path, text, sourced in bash_scripts(root):
        name = path.relative_to(root)
        if sourced:
            setting = [line for line in text.splitlines() if re.match(r"\s*set\s+[-+][euo]", line)]
            if setting:
                problems.append(f"{name}: sourced, yet sets its caller's options: {setting[0].strip()}")
        elif first_command(text) != "set -euo pipefail":
            problems.append(f"{name}: its first command is {first_command(text)!r}, not 'set -euo pipefail'")
    return problems


def shellcheck(root):
    problems = []
    for path, _, _ in bash_scripts(root):
        result = subprocess.run(["shellcheck", "-S", "warning", "-x", "--shell=bash", str(path)], cwd=path.parent,
                                capture_output=True, text=True)
        if result.returncode != 0:
            problems.append(f"{path.relative_to(root)}:\n{result.stdout}{result.stderr}")
    return problems


def one_build(root):
    problems = []
    for path, text in text_files(root):
        if path.relative_to(root) == BUILD_FUNCTION or path.resolve() == Path(__file__).resolve():
            continue
        for number, line in enumerate(text.splitlines(), 1):
            if PRESET_BUILD.search(line) and not line.lstrip().startswith("#"):
                problems.append(f"{path.relative_to(root)}:{number}: builds a preset itself: {line.strip()}")
    return problems


HELP_EXTRA = (Path("tests/release/package_e2e"),)
RECORDER = "#!/bin/sh\necho \"$(basename \"$0\") $*\" >>\"$FAKE_CALLS\"\nexit 1\n"


def help_scripts(root):
    for path in sorted((root / "tools").rglob("*")):
        if path.is_file() and "__pycache__" not in path.parts and os.access(path, os.X_OK):
            yield path
    for extra in HELP_EXTRA:
        yield root / extra


def answers_help(root):
    problems = []
    with tempfile.TemporaryDirectory() as work:
        fake = Path(work) / "bin"
        fake.mkdir()
        for name in ("apt-get", "dpkg", "dpkg-query", "sudo", "cmake", "ctest", "wine", "wineserver"):
            (fake / name).write_text(RECORDER)
            (fake / name).chmod(0o755)
        calls = Path(work) / "calls"
        env = dict(os.environ, PATH=f"{fake}:{os.environ['PATH']}", FAKE_CALLS=str(calls))
        for path in help_scripts(root):
            name = path.relative_to(root)
            for option in ("--help", "-h"):
                calls.unlink(missing_ok=True)
                try:
                    done = subprocess.run([str(path), option], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                          capture_output=True, text=True, timeout=5)
                except subprocess.TimeoutExpired:
                    problems.append(f"{name} {option}: no answer within 5 s")
                    continue
                ran = calls.read_text() if calls.exists() else ""
                if done.returncode != 0:
                    problems.append(f"{name} {option}: status {done.returncode}: {done.stderr.strip()[:200]}")
                if path.name not in done.stdout:
                    problems.append(f"{name} {option}: no usage naming it on standard output")
                if ran:
                    problems.append(f"{name} {option}: ran {ran.strip()}")
    return problems


CHECKS = {"strict": strict, "shellcheck": shellcheck, "help": answers_help, "one-build": one_build}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CHECKS:
        sys.exit(__doc__.rsplit("Usage: ", 1)[1].strip())
    root = Path(sys.argv[1]).resolve()
    scripts = [path.relative_to(root) for path, _, _ in bash_scripts(root)]
    if not scripts:
        sys.exit(f"no bash scripts found under {root}")
    problems = CHECKS[sys.argv[2]](root)
    for problem in problems:
        print(problem)
    print(f"{sys.argv[2]}: {len(scripts)} scripts, {len(problems)} problems")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
