"""tools/junit-count against JUnit XML as ctest and pytest write it: each row
a set of files and the totals "PASSED FAILED SKIPPED" they must give.

Usage: junit_count_test.py SOURCE_DIR WORK_DIR
"""

import subprocess
import sys
from pathlib import Path

CTEST = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="x" tests="6" failures="2" disabled="1" skipped="2">
  <testcase name="ok" status="run"><system-out/></testcase>
  <testcase name="bad" status="fail"><failure message=""/></testcase>
  <testcase name="skip" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/></testcase>
  <testcase name="skip_regex" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/></testcase>
  <testcase name="missing" status="notrun"><skipped message="Unable to find executable"/></testcase>
  <testcase name="disabled" status="disabled"><system-out>Disabled</system-out></testcase>
  <testcase name="timeout" status="fail"><failure message=""/></testcase>
</testsuite>
"""
PYTEST = """<?xml version="1.0" encoding="utf-8"?><testsuites><testsuite name="pytest" errors="1" failures="1"
 skipped="1" tests="5"><testcase classname="t" name="a"/><testcase classname="t" name="b"><failure message="x"/>
</testcase><testcase classname="t" name="c"><error message="fixture"/></testcase><testcase classname="t" name="d">
<skipped type="pytest.skip" message="no"/></testcase><testcase classname="t" name="e"/></testsuite></testsuites>
"""
EMPTY = """<?xml version="1.0" encoding="UTF-8"?><testsuite name="x" tests="0"></testsuite>"""
BROKEN = """<?xml version="1.0"?><testsuite><testcase name="a">"""

ROWS = [
    ("ctest: failures, not run and timeouts failed; skip codes and disabled skipped", ["ctest"], "1 3 3"),
    ("pytest: failures and errors failed", ["pytest"], "2 2 1"),
    ("files add up", ["ctest", "pytest"], "3 5 4"),
    ("a file without test cases is a failure", ["empty"], "0 1 0"),
    ("a missing file is a failure", ["missing"], "0 1 0"),
    ("a broken file is a failure", ["broken", "pytest"], "2 3 1"),
]


def main():
    source, work = Path(sys.argv[1]), Path(sys.argv[2])
    work.mkdir(parents=True, exist_ok=True)
    for name, text in (("ctest", CTEST), ("pytest", PYTEST), ("empty", EMPTY), ("broken", BROKEN)):
        (work / f"{name}.xml").write_text(text)
    failed = 0
    for what, files, want in ROWS:
        result = subprocess.run([sys.executable, str(source / "tools" / "junit-count"),
                                 *(str(work / f"{f}.xml") for f in files)], capture_output=True, text=True)
        got = result.stdout.strip()
        ok = result.returncode == 0 and got == want
        failed += not ok
        print(f"{'PASS' if ok else 'FAIL'}  {what}: {got!r}" + ("" if ok else f", expected {want!r}"))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
