"""quevra.exe when memory runs out during Execute: a test build whose
operator new fails from the run's first large allocation on (the output
buffer; tests/win32/failing_new.cpp) shows the message in a box over the
dialog and, after OK, ends with nothing written: the old temp.txt stays byte
for byte and no temporary is left beside it."""

import re

from quevra_e2e import *  # noqa: F401,F403  the ids, the dialog and check()
import quevra_e2e as e2e

FAILING = BUILD / "mingw" / "tests" / "win32" / "quevra-failing-new.exe"
OUT_OF_MEMORY = re.search(r'kOutOfMemory = "([^"]*)"', (ROOT / "run" / "messages.h").read_text()).group(1)
OUTPUT_BUFFER = 1 << 16  # OutputFile's buffer, the first allocation of this size


def test_memory_running_out_in_execute_is_answered_in_a_box_and_ends_with_nothing_written(session, folder,
                                                                                          monkeypatch):
    old = b"old record\r\n"
    (folder / "temp.txt").write_bytes(old)
    before = sorted(p.name for p in folder.iterdir())
    monkeypatch.setattr(e2e, "QUEVRA_EXE", FAILING)
    monkeypatch.setattr(session, "env", dict(session.env, QUEVRA_FAIL_AT="0", QUEVRA_FAIL_BYTES=str(OUTPUT_BUFFER)))
    d = e2e.Dialog(session, folder)
    monkeypatch.undo()
    try:
        d.wait_texts(DEFAULTS, "the dialog starts: nothing large is allocated before Execute")
        d.click(COMMAND1)
        box = d.wait_box()
        check(box["text"] == OUT_OF_MEMORY, "message text", OUT_OF_MEMORY, box["text"])
        check(box["title"] == BOX_TITLE, "message box title", BOX_TITLE, box["title"])
        check(box["buttons"] == [IDOK], "the box offers OK only", [IDOK], box["buttons"])
        check(box["owned"], "the box is owned by the dialog")
        check(not box["dialog_enabled"], "the box is modal: the dialog is disabled while it is open")
        d.click_at(box["ok"])
        status = d.finish()
    finally:
        d.close()
    check(status == EXIT_NOTHING_WRITTEN, "exit status", EXIT_NOTHING_WRITTEN, status)
    check((folder / "temp.txt").read_bytes() == old, "the old temp.txt is kept")
    after = sorted(p.name for p in folder.iterdir())
    check(after == before, "nothing beside it", before, after)
