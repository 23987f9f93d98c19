"""The code of quevra.exe and quevra-run.exe asks nothing of std::filesystem,
the locale or the iostreams: any of them links libstdc++'s locale and code
conversion machinery (some 430 KB) into the executables. Reads the undefined
symbols of their objects and libraries with the target's nm.
Usage: standard_library_use.py NM FILE..."""
import re
import subprocess
import sys
import unittest

NM, FILES = sys.argv[1], sys.argv[2:]
FORBIDDEN = re.compile(r"std::(__cxx11::)?(filesystem|locale|codecvt|ios_base|basic_ios|basic_[io]stream|"
                       r"basic_[io]?stringstream|basic_[io]?fstream|wstring_convert)\b")


def undefined(path):
    done = subprocess.run([NM, "-C", "-u", path], capture_output=True, text=True, check=True)
    return {line.split(None, 1)[-1] for line in done.stdout.splitlines() if line.strip() and not line.endswith(":")}


class StandardLibraryUse(unittest.TestCase):
    def test_no_locale_machinery(self):
        for path in FILES:
            with self.subTest(file=path):
                names = undefined(path)
                # The reading works: every one of them allocates or calls the system.
                self.assertTrue(names, f"nm read no undefined symbol from {path}")
                self.assertEqual(sorted(n for n in names if FORBIDDEN.search(n)), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
