"""The whole dialog's screenshots (build/shots/dialog-96.png, dialog-120.png,
dialog-144.png, dialog-192.png) with the captions' size in them, its layout
and the diagram's accessible box at those DPIs, and at 192 dpi its size at
every start. Each DPI has a Wine prefix of its own; these run after the
cases, and `--cases-only` leaves them out."""

import shutil

import pytest

from quevra_e2e import *  # noqa: F401,F403  the ids, the dialog and check()

pytestmark = pytest.mark.shots


def ready_dialog(session, folder):
    """The dialog started with the pointer off it (a button under it would be
    drawn hot), the focus in its first field."""
    corner = (session.offset[0] + DESKTOP_SIZE[0] - 1, session.offset[1] + DESKTOP_SIZE[1] - 1)
    session.xdotool("mousemove", *corner)
    dialog = Dialog(session, folder)
    dialog.wait_focus(TEXT1, "the dialog is ready")
    return dialog


@pytest.fixture
def shown(session, folder):
    dialog = ready_dialog(session, folder)
    yield dialog
    dialog.close()


def test_screenshot_at_96_dpi(session, shown):
    """The screenshot at 96 dpi, and the captions' size in it."""
    screenshot(session, shown, SHOTS / "dialog-96.png")
    check_caption_sizes(shown, 96, SHOTS / "dialog-96.png")


# 125 %, 150 % and 200 %: at 120 and 144 dpi a box's edge may fall on half a
# pixel, which the exe rounds.
@pytest.mark.parametrize("dpi", [120, 144, 192], ids=["120 dpi", "144 dpi", "192 dpi"])
def test_layout_client_area_and_controls_scale_with_the_dpi(session, shown, dpi):
    """The screenshot at the DPI, the captions' size in it, the layout and
    the diagram's accessible box at the DPI."""
    screenshot(session, shown, SHOTS / f"dialog-{dpi}.png")
    check_layout(shown, dpi)
    check_caption_sizes(shown, dpi, SHOTS / f"dialog-{dpi}.png")
    check_diagram_box(shown, dpi)


@pytest.mark.parametrize("dpi", [192], ids=["192 dpi"])
def test_ten_starts_give_the_client_area_at_each(session, dpi):
    """The client area at every start, not only at most: each start sizes the
    window afresh."""
    count = 10
    want = tuple(px(t, dpi) for t in CLIENT_TWIPS)
    sizes = []
    for _ in range(count):
        folder = make_folder()
        dialog = None
        try:
            dialog = Dialog(session, folder)
            dialog.wait_focus(TEXT1, "the dialog is ready")
            # Asked again once the dialog is ready: a size that changes after
            # the window appears counts too.
            _, window = session.driver("wait-window", 1000)
            for w in (dialog.window, window):
                client = w["client"]
                sizes.append((client[2] - client[0], client[3] - client[1]))
        finally:
            if dialog:
                dialog.close()
            shutil.rmtree(folder, ignore_errors=True)
    wrong = [size for size in sizes if size != want]
    check(not wrong, f"client sizes over {count} starts", [want] * 2 * count, sizes)
