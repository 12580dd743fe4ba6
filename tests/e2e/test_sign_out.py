"""A sign-out sticks when the disk is full: the key that sealed the stored session is forgotten, so
the session cannot sign the pages in again after space returns and Vorn restarts; and when not even
the keyring can save that, the user is told that the sign-out will not outlast the run."""

import os
import shutil
import subprocess

import pytest

from accessibility import notice_showing
from harness import Desktop, wait_until, poll
from signin_support import (BusWithoutKeyring, binary_on_switchable_bus, deliver, open_page,
                            reset_standin, walk)
from test_data_folder import fill
from test_sign_in import RECORD, click_sign_in, login_settles, sign_out, signed_in, start, stop

NOT_KEPT = ("You are signed out, but the disk is full: Vorn could not record the sign-out, so you may "
            "be signed in again after a restart. Free some space and sign out again.")


@pytest.fixture(autouse=True)
def standin():
    reset_standin()
    yield
    reset_standin()


@pytest.fixture(params=["the full disk", "another disk"])
def keyring_storage(request):
    return request.param


@pytest.fixture
def desktop(tmp_path, binary, keyring_storage):
    """The test's desktop with its data and cache folders on a small disk of their own (tmpfs, which
    needs root), and the app on a private session bus whose keyring keeps its storage on
    `keyring_storage`."""
    if os.geteuid() != 0:
        pytest.skip("mounting a small tmpfs needs root")
    binary_wrapper, switch = binary_on_switchable_bus(tmp_path / "bus", binary)
    desktop = Desktop(tmp_path / "desktop", binary_wrapper)
    data = desktop.base / "data"
    kept = tmp_path / "data-before-mount"
    shutil.copytree(data, kept, symlinks=True)
    made = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=48m,mode=0700", "tmpfs", str(data)],
                          capture_output=True, text=True)
    if made.returncode != 0:
        pytest.skip(f"no tmpfs could be mounted: {made.stderr.strip()}")
    shutil.copytree(kept, data, symlinks=True, dirs_exist_ok=True)
    desktop.env["XDG_CACHE_HOME"] = str(data / "cache")
    desktop.cache_dir = data / "cache" / "com.vorn.app"
    desktop.disk = data

    bus = BusWithoutKeyring(tmp_path / "bus")
    home = tmp_path / "keyring-home"
    runtime = tmp_path / "keyring-runtime"
    home.mkdir()
    runtime.mkdir(mode=0o700)
    keyring_data = data / "keyring" if keyring_storage == "the full disk" else home / "data"
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address, HOME=str(home),
               XDG_RUNTIME_DIR=str(runtime), XDG_DATA_HOME=str(keyring_data))
    keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=env)
    keyring.stdin.write(b"sign-out-keyring")
    keyring.stdin.close()
    # The keys go to the login keyring, which exists once the daemon answers for it.
    wait_until(lambda: "login" in subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
         "/org/freedesktop/secrets", "--method", "org.freedesktop.DBus.Properties.Get",
         "org.freedesktop.Secret.Service", "Collections"],
        env=env, capture_output=True, text=True, timeout=10).stdout, what="the login keyring")
    switch.write_text(bus.address)
    yield desktop
    keyring.terminate()
    keyring.wait(timeout=10)
    bus.close()
    subprocess.run(["umount", "-l", str(data)], check=False)


def login_state(session):
    """What the login page shows once it has looked for a stored session. Its button shows from the
    start, so the page's own answer is awaited before the button can mean "signed out"."""
    open_page(session, "/login.html")
    stored = session.settle("import('/auth.js').then((auth) => auth.getSession()).then((s) => s !== null)")
    assert "value" in stored, stored
    if stored["value"]:
        login_settles(session, lambda v: v["card"])
        return "signed in"
    login_settles(session, lambda v: not v["card"] and v["button"] == "inline-flex" and not v["disabled"])
    return "signed out"


def test_a_sign_out_on_a_full_disk_sticks_or_the_user_is_told(launch_app, desktop, keyring_storage):
    app = start(launch_app, RECORD)
    open_page(app.session, "/login.html")
    deliver(desktop, walk(click_sign_in(app.session, desktop)))
    login_settles(app.session, signed_in)
    # The page shows the user before its sealed session is written (sealing is asynchronous).
    wait_until(lambda: app.session.execute(
        "return Object.keys(localStorage).some((key) => key.endsWith('-auth-token'))"),
        what="the sealed session in local storage")
    stop(app)
    # The session is stored: a restart is signed in.
    app = start(launch_app, RECORD)
    assert login_state(app.session) == "signed in"

    filler = fill(desktop.disk)
    sign_out(app.session)
    told = poll(lambda: notice_showing(app.pid, NOT_KEPT) is not None, until=bool, timeout=5)
    stop(app)
    filler.unlink()

    app = start(launch_app, RECORD)
    after_restart = login_state(app.session)
    if keyring_storage == "another disk":
        # The keyring saved the key's removal: signed out for good, and nothing to tell.
        assert (after_restart, told) == ("signed out", False)
    else:
        assert after_restart == "signed out" or told, "signed in again, and the user was never told"
