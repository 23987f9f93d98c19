#!/usr/bin/env python3
"""Every #include of every source file, held against the rooms' table.

The rules are read from docs/architecture.md, the page a newcomer reads, so the
page and the build cannot tell different stories. Its table "The rooms" names
in its first column the room (a folder, or several) and in its last column what
the room's files may include besides their own room's headers and the C++
standard library:

  `run/`                  every header of that room (not of a room below it)
  `run/messages.h`        that header
  `<windows.h>`           that system header
  `quevra_version.h`      a file the build makes (a quoted include found in no folder)
  ... only in `file.cpp`  the entries before it, up to the last semicolon, for
                          those files of the room alone
  every room, any header  anything (the tests, benchmarks and fuzz targets)

A file in no room, an include that names no file, or one the table does not
allow is reported with its line, and so is an entry of the table that no file
needs, so that the page says what the code does. So are a room of the table
that is no folder, and a top folder that the README's layout does not list (or
one it lists that is not there). The exit status is 1 if there is any.

  room_includes.py [SOURCE_ROOT]     (default: the checkout this script is in)
"""
import os
import re
import sys
from pathlib import Path

ROOT = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parents[2]).resolve()
PAGE = ROOT / "docs" / "architecture.md"
SOURCES = {".cpp", ".h", ".inc", ".rc"}

# The C++20 standard library, with the C library's <cxxx> forms: every room may
# use it ("plain C++20"). The C library's <xxx.h> forms are not on the list, so
# that a POSIX or Windows header is never taken for a standard one.
STANDARD = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
locale map memory memory_resource mutex new numbers numeric optional ostream queue random ranges
ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef
cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
TICKED = re.compile(r"`([^`]+)`")


class Rule:
    """What one room's files may include."""

    def __init__(self):
        self.anything = False
        self.entries = []  # (allowed include, files it is limited to or None)
        self.used = set()  # the entries some include needed

    def allows(self, target, file_name):
        if self.anything:
            return True
        for entry in self.entries:
            allowed, only = entry
            if ((target == allowed or (allowed.endswith("/") and target.startswith(allowed)))
                    and (only is None or file_name in only)):
                self.used.add(entry[0])
                return True
        return False


def read_table():
    """{room: Rule} from the table under '## The rooms'."""
    text = PAGE.read_text(encoding="utf-8")
    section = text.split("## The rooms", 1)[1].split("\n## ", 1)[0]
    rows = [line for line in section.splitlines() if line.startswith("|")]
    header = [cell.strip() for cell in rows[0].strip("|").split("|")]
    if header[0] != "room" or header[-1] != "may include":
        sys.exit(f"{PAGE}: the rooms' table has no 'room' and 'may include' columns")
    rules = {}
    for row in rows[2:]:
        cells = [cell.strip() for cell in row.strip("|").split("|")]
        rule = Rule()
        rule.anything = "every room" in cells[-1] and "any header" in cells[-1]
        for clause in cells[-1].split(";"):
            allowed, _, only = clause.partition("only in")
            files = set(TICKED.findall(only)) if only else None
            rule.entries += [(entry, files) for entry in TICKED.findall(allowed)]
        for room in TICKED.findall(cells[0]):
            rules[room] = rule
    return rules


def room_of(path, rooms):
    """The deepest room holding `path` (relative, with '/'), or None."""
    holding = [room for room in rooms if path.startswith(room)]
    return max(holding, key=len) if holding else None


def resolve(name, including):
    """A quoted include as the compiler finds it: beside the file, then from the root."""
    for base in (including.parent, ROOT):
        candidate = (base / name).resolve()
        if candidate.is_file() and ROOT in candidate.parents:
            return candidate.relative_to(ROOT).as_posix()
    return None


def source_files():
    """Every C++ and resource file of the checkout, build folders left out."""
    found = []
    for folder, subfolders, names in os.walk(ROOT):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith(".") and d != "build")
        found += [Path(folder) / name for name in sorted(names) if Path(name).suffix in SOURCES]
    return found


def check(rules):
    rooms = list(rules)
    faults = []
    files = source_files()
    for path in files:
        relative = path.relative_to(ROOT).as_posix()
        own = room_of(relative, rooms)
        if own is None:
            faults.append(f"{relative}: in no room of {PAGE.relative_to(ROOT)}")
            continue
        rule = rules[own]
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            where = f"{relative}:{number}: {quote}{name}{'>' if quote == '<' else quote}"
            if quote == "<":
                if name in STANDARD or rule.allows(f"<{name}>", path.name):
                    continue
                faults.append(f"{where}: a system header {own} may not include")
                continue
            target = resolve(name, path)
            if target is None:
                if not rule.allows(name, path.name):
                    faults.append(f"{where}: no such file, and not one the build makes for {own}")
                continue
            target_room = room_of(target, rooms)
            if target_room == own or rule.allows(target, path.name):
                continue
            faults.append(f"{where}: {own} may not include {target} (room {target_room})")
    # The page stays exact the other way too: nothing allowed that no file uses.
    for room, rule in rules.items():
        for allowed, _ in rule.entries:
            if allowed not in rule.used:
                faults.append(f"{PAGE.relative_to(ROOT)}: {room} may include {allowed},"
                              " but none of its files does")
    return files, faults


IGNORED_FOLDERS = {"build", "dist", "__pycache__"}  # what builds and packages leave


def check_folders(rules):
    """The rooms are folders, and README.md's layout lists the top folders as they are."""
    faults = [f"{PAGE.relative_to(ROOT)}: the room {room} is no folder"
              for room in rules if not (ROOT / room).is_dir()]
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    layout = readme.split("\n## Layout", 1)[1].split("```", 2)[1]
    listed = {line.split()[0].rstrip("/") for line in layout.splitlines()[1:] if line.strip()}
    present = {p.name for p in ROOT.iterdir()
               if p.is_dir() and not p.name.startswith(".") and p.name not in IGNORED_FOLDERS}
    faults += [f"README.md layout: {name}/ is not listed" for name in sorted(present - listed)]
    faults += [f"README.md layout: {name}/ is no folder" for name in sorted(listed - present)]
    return faults


def main():
    rules = read_table()
    files, faults = check(rules)
    faults += check_folders(rules)
    for fault in faults:
        print(fault)
    print(f"{len(files)} files of {len(rules)} rooms checked against {PAGE.relative_to(ROOT)}:"
          f" {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
