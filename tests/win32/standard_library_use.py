"""The code of quevra.exe and quevra-run.exe asks nothing of std::filesystem,
the locale or the iostreams: any of them links libstdc++'s locale and code
conversion machinery (some 430 KB) into the executables. Nor of a thread
library: no thread_local (libgcc's emulation), no guarded static locals, no
pthread call, no std::thread; the toolchain's winpthread is 26 KB. Nor of the
exception runtime: they are built without exceptions. Reads the
undefined symbols of their objects and libraries with the target's nm, and
the linker's maps of the executables for the library members they hold.
Usage: standard_library_use.py NM [--map MAP]... FILE..."""
import re
import subprocess
import sys
import unittest

ARGS = sys.argv[1:]
NM = ARGS.pop(0)
MAPS = [ARGS[i + 1] for i, a in enumerate(ARGS) if a == "--map"]
OWN_START = [ARGS[i + 1] for i, a in enumerate(ARGS) if a == "--own-start"]
ARGS = [a for i, a in enumerate(ARGS) if a != "--own-start" and (i == 0 or ARGS[i - 1] != "--own-start")]
# A target's objects come as one argument, separated by semicolons.
FILES = [f for i, a in enumerate(ARGS) if a != "--map" and (i == 0 or ARGS[i - 1] != "--map") for f in a.split(";")]
FORBIDDEN = re.compile(r"std::(__cxx11::)?(filesystem|locale|codecvt|ios_base|basic_ios|basic_[io]stream|"
                       r"basic_[io]?stringstream|basic_[io]?fstream|wstring_convert)\b")
THREADS = re.compile(r"^(pthread_\w+|__emutls_\w+|__cxa_guard_\w+|_beginthreadex)$|std::(thread|jthread|mutex)\b")
# Library members the executables do without: the thread library; the
# exception runtime and the unwinder, as they are built without exceptions;
# and the objects that our own throw functions, operator new and decimal
# reader keep out (libstdc++'s throw, and bring the copy-on-write string and
# std::random_device).
MEMBERS = re.compile(r"^\s*\S*(libwinpthread|libpthread|libgcc_eh)\S*\.a\(|"
                     r"libstdc\+\+\.a\((functexcept|functional|cow-stdexcept|stdexcept|cow-string-inst|random|"
                     r"floating_from_chars|guard|eh_\w+|new_op|new_opnt|vterminate|cp-demangle)\.o\)")


def undefined(path):
    done = subprocess.run([NM, "-C", "-u", path], capture_output=True, text=True, check=True)
    return {line.split(None, 1)[-1] for line in done.stdout.splitlines() if line.strip() and not line.endswith(":")}


def linked_members(path):
    """The archive members a map lists as included, one per line at its left edge."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    included = text.split("Archive member included", 1)[-1].split("\nDiscarded input sections", 1)[0]
    return [line.strip() for line in included.splitlines() if line and not line[0].isspace()]


class StandardLibraryUse(unittest.TestCase):
    def test_no_locale_machinery(self):
        for path in FILES:
            with self.subTest(file=path):
                names = undefined(path)
                # The reading works: every one of them allocates or calls the system.
                self.assertTrue(names, f"nm read no undefined symbol from {path}")
                self.assertEqual(sorted(n for n in names if FORBIDDEN.search(n)), [])

    def test_no_thread_library(self):
        for path in FILES:
            with self.subTest(file=path):
                self.assertEqual(sorted(n for n in undefined(path) if THREADS.search(n)), [])

    def test_linked_members(self):
        self.assertTrue(MAPS, "no linker map given")
        for path in MAPS:
            with self.subTest(map=path):
                members = linked_members(path)
                # The reading works: every executable imports from kernel32.
                self.assertTrue(any("libkernel32.a(" in m for m in members), f"no members read from {path}")
                self.assertEqual([m for m in members if MEMBERS.search(m)], [])


    def test_nothing_for_the_start_up_code_they_do_without(self):
        """Our entry points run no static constructor and apply no
        pseudo-relocation (a data import mingw's start-up would patch):
        the executables they start must need neither."""
        self.assertTrue(OWN_START, "no linker map given")
        for path in OWN_START:
            with self.subTest(map=path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                self.assertRegex(text, r"__rt_psrelocs_size = ", "no pseudo-relocation list in the map")
                self.assertRegex(text, r"0x0+\s+__rt_psrelocs_size = ")
                self.assertIn("__CTOR_LIST__ = .", text, "no constructor list in the map")
                self.assertEqual(re.findall(r"^ \.ctors\S*\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+(\S+)", text, re.MULTILINE), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
