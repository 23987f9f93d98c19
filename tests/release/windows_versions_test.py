"""The oldest Windows the release states, Windows 7 SP1, held over the import
tables: every function that quevra.exe and quevra-run.exe import by name must
be one that Windows 7 has, else Windows refuses to start the program ("the
procedure entry point ... could not be located") before a line of it runs.

Usage: windows_versions_test.py OBJDUMP x64|x86 EXE...

The table below is the functions Windows 7 has of each DLL the programs may
import, as far as the programs need them; a function not in it fails the test
until its "Minimum supported client" has been looked up and found to be
Windows 7 or older. Source: the function's page in Microsoft's Win32 API
reference (learn.microsoft.com, "Requirements"); for msvcrt.dll, the C
runtime of Windows itself, its exports since Windows XP. Functions newer than
Windows 7 that the dialog uses (GetDpiForWindow, AdjustWindowRectExForDpi:
Windows 10 1607) are looked up at run time and stay out of the table."""
import re
import subprocess
import sys
import unittest

OBJDUMP, ARCH, EXES = sys.argv[1], sys.argv[2], sys.argv[3:]

# Each one of Windows 2000, XP or Vista, so all on Windows 7 SP1: Vista's are
# kernel32's first four lines.
WINDOWS_7 = {
    "kernel32.dll": """
        AcquireSRWLockExclusive ReleaseSRWLockExclusive AcquireSRWLockShared ReleaseSRWLockShared
        InitializeSRWLock SetFileInformationByHandle GetFileInformationByHandleEx GetTickCount64
        CompareStringOrdinal GetFinalPathNameByHandleW
        InitializeConditionVariable SleepConditionVariableSRW WakeConditionVariable WakeAllConditionVariable
        CloseHandle CreateFileW CreateSemaphoreW CreateThread DeleteCriticalSection DeleteFileW
        EnterCriticalSection FindClose FindFirstFileExW FindNextFileW FormatMessageW FreeLibrary
        GetConsoleMode GetCurrentProcess GetCurrentProcessId GetCurrentThreadId GetExitCodeProcess
        GetFileAttributesW GetFileInformationByHandle GetFileSizeEx GetFileType GetFullPathNameW
        GetLastError GetModuleFileNameW GetModuleHandleA GetModuleHandleW GetProcAddress
        GetCommandLineW GetProcessAffinityMask GetSystemDirectoryW
        GetProcessHeap GetStartupInfoW GetStdHandle GetSystemTimeAsFileTime HeapAlloc HeapFree
        InitializeCriticalSection
        LeaveCriticalSection LoadLibraryA LoadLibraryExW LoadLibraryW LocalFree MoveFileExW MulDiv
        MultiByteToWideChar OpenProcess QueryPerformanceCounter RaiseException ReadFile
        ReleaseSemaphore RtlCaptureContext SetFilePointerEx SetLastError SetUnhandledExceptionFilter Sleep
        SwitchToThread TerminateProcess TlsAlloc TlsFree TlsGetValue TlsSetValue VirtualAlloc VirtualFree
        VirtualProtect VirtualQuery WaitForSingleObject WideCharToMultiByte WriteConsoleW WriteFile
    """,
    "user32.dll": """
        AdjustWindowRectEx BeginPaint CreateWindowExW GetActiveWindow DefWindowProcW DestroyIcon DestroyWindow
        DispatchMessageW EnableWindow EndPaint FillRect GetClientRect GetDC GetDlgItem GetFocus
        GetMessageW GetSysColor GetSysColorBrush GetSystemMetrics GetWindowLongW GetWindowTextLengthW
        GetWindowTextW InvalidateRect IsChild IsDialogMessageW IsWindowEnabled LoadCursorW LoadImageW
        MessageBoxW PostQuitMessage RegisterClassExW ReleaseDC SendMessageW SetFocus SetWindowLongW
        SetWindowPos SetWindowTextW ShowWindow SystemParametersInfoW TranslateMessage UpdateWindow
    """,
    "gdi32.dll": """
        CreateFontIndirectW CreatePen CreateSolidBrush DeleteObject Ellipse ExtCreatePen GetDeviceCaps
        GetStockObject GetTextExtentPoint32W GetTextMetricsW LineTo MoveToEx Rectangle RestoreDC SaveDC
        SelectObject SetBkMode SetPixelV
    """,
    "comctl32.dll": "InitCommonControlsEx",
    "imm32.dll": "ImmAssociateContextEx",
    "uxtheme.dll": "SetWindowTheme",
    "oleacc.dll": "CreateStdAccessibleObject LresultFromObject",
    "ole32.dll": "CoInitializeEx CoUninitialize",
    "oleaut32.dll": "SysAllocString SysFreeString VariantInit",
    "msvcrt.dll": """
        __doserrno __iob_func __p__commode __p__fmode __p__wcmdln __set_app_type __setusermatherr
        __wgetmainargs __winitenv _amsg_exit _cexit _commode _errno _exit _fileno _fmode _initterm _iob
        _onexit _setmode _wcmdln abort atan calloc exit ferror fflush fprintf fputc fputs free fwrite
        malloc memchr memcmp memcpy memmove memset realloc signal strcmp strlen strncmp vfprintf wcslen
    """,
}
# What only 64-bit Windows exports: kernel32's unwinding functions, and
# user32's pointer-sized window data (macros for the Long ones on 32-bit).
WINDOWS_7_X64 = {
    "kernel32.dll": "RtlLookupFunctionEntry RtlUnwindEx RtlVirtualUnwind __C_specific_handler",
    "user32.dll": "GetWindowLongPtrW SetWindowLongPtrW",
}


def known(arch):
    table = {dll: set(names.split()) for dll, names in WINDOWS_7.items()}
    if arch == "x64":
        for dll, names in WINDOWS_7_X64.items():
            table[dll] |= set(names.split())
    return table


def imports(exe):
    """{dll (lower case): [function...]} from objdump's import tables; an
    import by ordinal is listed as "#N"."""
    listing = subprocess.run([OBJDUMP, "-p", exe], capture_output=True, text=True, check=True).stdout
    tables, dll = {}, None
    for line in listing.splitlines():
        if m := re.match(r"\s*DLL Name: (\S+)", line):
            dll = m.group(1).lower()
            tables.setdefault(dll, [])
        elif dll and (m := re.match(r"\s+[0-9a-f]+\s+(\d+)\s+(\S+)\s*$", line)):
            tables[dll].append(m.group(2))
        elif dll and (m := re.match(r"\s+[0-9a-f]+\s+<none>\s+([0-9a-f]+)", line)):
            tables[dll].append("#" + m.group(1))
        elif not line.strip():
            pass
        elif line.startswith(("The Function Table", "PE File Base", "There is")):
            dll = None
    return tables


class ImportsOnWindows7(unittest.TestCase):
    def test_every_imported_function_is_on_windows_7(self):
        table = known(ARCH)
        for exe in EXES:
            tables = imports(exe)
            with self.subTest(exe=exe):
                # kernel32 and msvcrt at least: a listing read wrong must not pass.
                self.assertIn("kernel32.dll", tables, "no import table read")
                self.assertGreater(len(tables["kernel32.dll"]), 10, "no import table read")
                for dll, functions in sorted(tables.items()):
                    self.assertIn(dll, table, f"{dll}: a DLL not known on Windows 7")
                    missing = sorted(set(functions) - table[dll])
                    self.assertEqual(missing, [], f"{dll}: not known on Windows 7 (or imported by ordinal)")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
