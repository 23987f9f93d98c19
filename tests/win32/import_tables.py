"""The shipped executables import at link time only known DLLs: those that
Windows maps from its own folder whatever lies beside the program. Any other
DLL named in an import table is looked for in the program's folder first, so
a file of that name put there (the Downloads folder, a folder of drawings)
would run inside the process before its first line. Reads the import tables
with the target's objdump; checks the file format too, so that a tree of one
architecture is never taken for another's.
Usage: import_tables.py OBJDUMP ARCHITECTURE EXE..."""
import re
import subprocess
import sys
import unittest

ARGS = sys.argv[1:]
OBJDUMP, ARCHITECTURE, EXES = ARGS[0], ARGS[1], ARGS[2:]

# objdump's name of each architecture's executable format.
FORMATS = {
    "x86_64": "pei-x86-64",
    "x86": "pei-i386",
}

# The entries of HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs
# that Windows 7 and Windows 10 both list (the manifest's oldest and newest
# systems), lower case; ntdll, which every process has, is the loader's own.
# comctl32 (side-by-side assemblies), uxtheme and oleacc are none of them.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "imagehlp.dll",
    "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll",
    "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}


def objdump(exe):
    return subprocess.run([OBJDUMP, "-p", exe], capture_output=True, text=True, check=True).stdout


def imported_dlls(listing):
    """The DLLs the import table names."""
    return re.findall(r"^\s*DLL Name: (\S+)", listing, re.MULTILINE)


class ImportTables(unittest.TestCase):
    def test_the_architecture_is_known(self):
        self.assertIn(ARCHITECTURE, FORMATS)

    def test_each_executable_imports_known_dlls_only(self):
        for exe in EXES:
            with self.subTest(exe=exe):
                listing = objdump(exe)
                self.assertRegex(listing, rf"file format {re.escape(FORMATS.get(ARCHITECTURE, '?'))}\b")
                dlls = imported_dlls(listing)
                self.assertIn("kernel32.dll", [d.lower() for d in dlls], "no import table read")
                self.assertEqual([d for d in dlls if d.lower() not in KNOWN_DLLS], [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
