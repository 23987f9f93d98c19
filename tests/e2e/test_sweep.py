"""The dialog's opening removes what killed runs left, and nothing else: a
link named like a leftover, pointing out of the folder, stays, and so does
the file it points to. Wine marks no Unix link as a reparse point, so only
the final path of what was opened tells the link from a leftover."""

import os
import shutil

from quevra_e2e import *  # noqa: F401,F403  the ids, the dialog and check()


def test_the_opening_keeps_a_link_named_like_a_leftover(session, folder):
    outside = folder.parent / (folder.name + "-outside")
    outside.mkdir()
    try:
        (outside / "thesis.doc").write_bytes(b"a user's file")
        os.symlink(outside / "thesis.doc", folder / "temp.txt.quevra-1.tmp")
        (folder / "temp.txt.quevra-0.tmp").write_bytes(b"left over")
        d = Dialog(session, folder)
        try:
            check((folder / "temp.txt.quevra-0.tmp").exists() is False, "the leftover beside the link",
                  "removed", "kept")
            d.click(COMMAND2)
            status = d.finish()
        finally:
            d.close()
        check(status == EXIT_NOTHING_WRITTEN, "exit status", EXIT_NOTHING_WRITTEN, status)
        check((folder / "temp.txt.quevra-1.tmp").is_symlink(), "the link", "kept", "removed")
        got = (outside / "thesis.doc").read_bytes() if (outside / "thesis.doc").exists() else None
        check(got == b"a user's file", "the file the link points to", b"a user's file", got)
    finally:
        shutil.rmtree(outside, ignore_errors=True)
