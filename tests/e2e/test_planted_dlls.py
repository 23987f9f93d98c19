"""No DLL put beside quevra.exe or in its working folder runs in its process.
Stand-ins for every DLL the dialog uses that is no known DLL of Windows
(uxtheme, oleacc, comctl32; tests/app/planted_dll.cpp), each leaving a trace
file when it is loaded, lie in both folders, under the load order Windows
gives them: a DLL in the program's folder before the system's. The dialog
starts, shows and writes temp.txt as quevra-run does, and no stand-in ran. A
program that imports them at link time shows that they would."""

import os
import shutil
import subprocess

from quevra_e2e import *  # noqa: F401,F403  the ids, the dialog and check()
import quevra_e2e as e2e

PLANTED = BUILD / "mingw" / "tests" / "app" / "planted"
STAND_INS = ["uxtheme.dll", "oleacc.dll", "comctl32.dll"]
LOAD_ORDER = "uxtheme,oleacc,comctl32=n,b"


def plant(*folders):
    for folder in folders:
        for name in STAND_INS:
            shutil.copy(PLANTED / name, folder / name)


def traces(*folders):
    """The trace files found, with the program each names."""
    found = {}
    for folder in folders:
        for trace in folder.glob("*.ran"):
            found[str(trace)] = trace.read_bytes().decode("utf-16-le", "replace")
    return found


def with_load_order(env, order=LOAD_ORDER):
    overrides = env.get("WINEDLLOVERRIDES")
    return dict(env, WINEDLLOVERRIDES=f"{overrides};{order}" if overrides else order)


def test_a_program_that_imports_them_loads_the_stand_ins_beside_it(session, tmp_path):
    """The check below can fail: the stand-ins load and leave traces under this load order."""
    shutil.copy(PLANTED / "planted_probe.exe", tmp_path)
    plant(tmp_path)
    result = subprocess.run([*e2e.WINE, e2e.wine_path(tmp_path / "planted_probe.exe")], cwd=tmp_path,
                            env=with_load_order(session.env), stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=120)
    check(result.returncode == 0, "the probe ran", 0, (result.returncode, result.stderr[-400:]))
    # The loader names a module as the import table spells it (UxTheme.dll).
    got = sorted(os.path.basename(t).lower() for t in traces(tmp_path))
    want = sorted(name + ".ran" for name in STAND_INS)
    check(got == want, "the stand-ins' traces", want, got)


def execute_the_defaults(session, folder, monkeypatch):
    """The dialog started with what `monkeypatch` set, undone once it has
    started; Execute with its defaults writes temp.txt as quevra-run does."""
    d = e2e.Dialog(session, folder)
    monkeypatch.undo()
    try:
        d.wait_texts(DEFAULTS, "the dialog shows its defaults")
        d.click(COMMAND1)
        status = d.finish()
    finally:
        d.close()
    check(status == EXIT_WRITTEN, "exit status", EXIT_WRITTEN, status)
    _, reference, _ = reference_run(POINTS, [])
    got = (folder / "temp.txt").read_bytes()
    check(got == reference, "temp.txt as quevra-run writes it", reference[:80], got[:80])


def test_no_planted_dll_runs_while_the_dialog_starts_and_executes(session, folder, tmp_path, monkeypatch):
    program = tmp_path / "program"
    program.mkdir()
    shutil.copy(e2e.QUEVRA_EXE, program / "quevra.exe")
    plant(program, folder)
    monkeypatch.setattr(e2e, "QUEVRA_EXE", program / "quevra.exe")
    # Only quevra.exe's start sees the load order: the driver's queries keep theirs.
    monkeypatch.setattr(session, "env", with_load_order(session.env))
    execute_the_defaults(session, folder, monkeypatch)
    check(traces(program, folder) == {}, "no planted DLL ran", {}, traces(program, folder))


def test_without_uxtheme_the_dialog_is_complete(session, folder, monkeypatch):
    """uxtheme not there (disabled in Wine): the dialog starts, shows, and
    Execute writes the same temp.txt. (oleacc cannot be left out so: the
    driver that starts the dialog imports it. comctl32 neither: the
    manifest's controls are its own, and it is part of every Windows.)"""
    monkeypatch.setattr(session, "env", with_load_order(session.env, "uxtheme="))
    execute_the_defaults(session, folder, monkeypatch)
