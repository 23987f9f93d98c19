"""The fixtures of the end-to-end tests: the programs built once, one private
Xvfb display, the Wine sessions on it, and for each case a fresh working
folder with quevra.exe running in it.

Without a display or a build every case fails: this suite never skips.
`--cases-only` leaves out the tests marked `shots` (the screenshots of the
whole dialog, the layout at 120, 144 and 192 dpi and the starts at 192 dpi)."""

import shutil
import signal
import subprocess

import pytest

import quevra_e2e as e2e


def pytest_addoption(parser):
    parser.addoption("--cases-only", action="store_true",
                     help="leave out the screenshots of the whole dialog and the other DPIs")


def pytest_configure(config):
    # A TERM (tools/test ending) ends the run as Ctrl-C does: the fixtures'
    # teardown still stops the sessions and the display.
    def interrupt(*_):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, interrupt)


def pytest_collection_modifyitems(config, items):
    if config.getoption("--cases-only"):
        kept = [item for item in items if not item.get_closest_marker("shots")]
        config.hook.pytest_deselected(items=[item for item in items if item.get_closest_marker("shots")])
        items[:] = kept
    # The shots last, in their order: each DPI's session is started once.
    items.sort(key=lambda item: item.get_closest_marker("shots") is not None)


@pytest.fixture(scope="session")
def driver():
    """quevra-run, quevra.exe and the driver built; the driver's path."""
    return e2e.build()


@pytest.fixture(scope="session")
def display():
    try:
        xvfb, number = e2e.start_xvfb()
    except (OSError, RuntimeError) as error:
        raise e2e.Failure(f"no display: {error}")
    yield number
    xvfb.terminate()
    try:
        xvfb.wait(timeout=10)
    except subprocess.TimeoutExpired:
        xvfb.kill()


@pytest.fixture(scope="session")
def sessions(display, driver):
    all_sessions = e2e.Sessions(display, driver)
    yield all_sessions
    all_sessions.stop()


@pytest.fixture
def dpi():
    """The DPI of the session a case runs in; a test parametrizes it to change it."""
    return 96


@pytest.fixture
def session(sessions, dpi):
    return sessions.get(dpi)


@pytest.fixture
def points():
    """What the case's jwc_temp.txt holds; a test parametrizes it to change it."""
    return e2e.POINTS


@pytest.fixture
def folder_name():
    """The working folder's own name (None: any fresh one); a test parametrizes it to change it."""
    return None


@pytest.fixture
def folder(points, folder_name):
    """A fresh working folder with jwc_temp.txt holding `points`."""
    path = e2e.make_folder(points, folder_name)
    yield path
    shutil.rmtree(path if folder_name is None else path.parent, ignore_errors=True)


@pytest.fixture
def d(session, folder):
    """quevra.exe started in the case's folder, its dialog up."""
    dialog = e2e.Dialog(session, folder)
    yield dialog
    dialog.close()
