"""A data folder that cannot be written: Vorn says so once, in the window and on stderr, and runs
with nothing kept, pages working as before."""

import os
import subprocess

import pytest

from accessibility import notice_showing
from conftest import APP_ORIGIN, REMOTE_URL, wait_for_remote_page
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


# -- a full disk ------------------------------------------------------------------------------

DISK_FULL_NOTICE = ("The disk of Vorn's data folder is full: changes made now are not being kept. "
                    "Free some space to keep them.")


@pytest.fixture
def small_disk(tmp_path):
    """A small file system of its own (tmpfs, which needs root) for the data and cache folders."""
    mount_point = tmp_path / "disk"
    mount_point.mkdir()
    if os.geteuid() != 0:
        pytest.skip("mounting a small tmpfs needs root")
    made = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=48m,mode=0700", "tmpfs", str(mount_point)],
                          capture_output=True, text=True)
    if made.returncode != 0:
        pytest.skip(f"no tmpfs could be mounted: {made.stderr.strip()}")
    yield mount_point
    subprocess.run(["umount", "-l", str(mount_point)], check=False)


def fill(disk):
    """Takes every free block of `disk` (inodes stay free), and gives the filler's path."""
    filler = disk / "filler"
    fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        for size in (1 << 20, 4096):
            try:
                while True:
                    os.write(fd, b"\0" * size)
            except OSError:
                pass
    finally:
        os.close(fd)
    return filler


def stored(session, origin_url):
    session.navigate(origin_url)
    return session.execute("return localStorage.getItem('kept')")


def test_a_full_disk_at_start_keeps_the_stored_data_as_it_was(launch_app, small_disk):
    env = {"XDG_DATA_HOME": str(small_disk / "data"), "XDG_CACHE_HOME": str(small_disk / "cache")}
    app = launch_app(env=env)
    wait_for_remote_page(app.session)
    app.session.execute("localStorage.setItem('kept', 'the session')")
    assert stored(app.session, f"{APP_ORIGIN}/launcher.html") is None
    app.session.execute("localStorage.setItem('kept', 'the app session')")
    app.close()

    filler = fill(small_disk)
    app = launch_app(env=env)
    wait_for_remote_page(app.session)
    assert wait_until(lambda: notice_showing(app.pid, NOTICE), what="the notice")
    assert STDERR_LINE in app.stderr.read_text()
    app.close()

    filler.unlink()
    app = launch_app(env=env)
    session = wait_for_remote_page(app.session)
    assert session.execute("return localStorage.getItem('kept')") == "the session"
    assert stored(session, f"{APP_ORIGIN}/launcher.html") == "the app session"
    assert not notice_showing(app.pid, NOTICE)


def test_a_disk_that_fills_while_running_is_told_at_the_next_page_load(launch_app, small_disk):
    env = {"XDG_DATA_HOME": str(small_disk / "data"), "XDG_CACHE_HOME": str(small_disk / "cache")}
    app = launch_app(env=env)
    session = wait_for_remote_page(app.session)
    assert not notice_showing(app.pid, DISK_FULL_NOTICE)
    fill(small_disk)
    session.execute("location.reload()")
    assert wait_until(lambda: notice_showing(app.pid, DISK_FULL_NOTICE), what="the full-disk notice")
    assert not notice_showing(app.pid, NOTICE)
