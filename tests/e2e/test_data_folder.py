"""A data folder that cannot be written: Vorn says so once, in the window and on stderr, and runs
with nothing kept, pages working as before."""

import pytest

from accessibility import notice_showing
from conftest import REMOTE_URL
from harness import process_gone, wait_until

NOTICE = ("Vorn cannot write to its data folder, so nothing is kept after this run: you will need "
          "to sign in again next time.")
STDERR_LINE = "Vorn cannot write to its data folder"


# Tests run as root, for whom permission bits do not stop a write: a plain file stands where the
# folder, or one of its parents, should be.
@pytest.mark.parametrize("blocked", ["folder", "parent"])
def test_an_unwritable_data_folder_is_reported_once_and_the_app_still_works(launch_app, desktop, blocked):
    env = {}
    if blocked == "folder":
        desktop.data_dir.write_text("in the way")
        in_the_way = desktop.data_dir
    else:
        in_the_way = desktop.base / "not-a-folder"
        in_the_way.write_text("in the way")
        env["XDG_DATA_HOME"] = str(in_the_way / "data")
    app = launch_app(env=env)
    session = app.session
    wait_until(lambda: session.url.startswith(REMOTE_URL), what="the hand-over to the remote page")
    wait_until(lambda: session.execute("return document.readyState") == "complete",
               what="the remote page to load")

    assert wait_until(lambda: notice_showing(app.pid, NOTICE), what="the notice")
    lines = [line for line in app.stderr.read_text().splitlines() if STDERR_LINE in line]
    assert len(lines) == 1
    # Storage works for the run, the bridge answers, and nothing was put in place of the file.
    assert session.execute("localStorage.setItem('kept', 'for now'); return localStorage.getItem('kept')") \
        == "for now"
    assert session.execute("return typeof __NATIVE__.invoke") == "function"
    assert in_the_way.is_file() and in_the_way.read_text() == "in the way"
    assert not process_gone(app.pid)


def test_a_writable_data_folder_gives_no_notice(app, session):
    assert STDERR_LINE not in app.stderr.read_text()
    assert not notice_showing(app.pid, NOTICE)
    assert app.desktop.data_dir.is_dir()
