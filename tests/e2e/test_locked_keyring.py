"""A keyring that stays locked: the pages get a key of the run and the keyring's data is left alone."""

import os
import subprocess

import pytest

from harness import Desktop, wait_until
from signin_support import BusWithoutKeyring, binary_on_switchable_bus, local_storage, open_page


@pytest.fixture
def desktop(tmp_path, binary):
    """The app on a private session bus whose Secret Service holds a locked login keyring."""
    binary_wrapper, switch = binary_on_switchable_bus(tmp_path / "bus", binary)
    bus = BusWithoutKeyring(tmp_path / "bus")
    home = tmp_path / "keyring-home"
    runtime = tmp_path / "keyring-runtime"
    home.mkdir()
    runtime.mkdir(mode=0o700)
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address, HOME=str(home),
               XDG_RUNTIME_DIR=str(runtime), XDG_DATA_HOME=str(home / "data"))
    keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=env)
    keyring.stdin.write(b"locked-keyring")
    keyring.stdin.close()

    def gdbus(*call):
        return subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                               "--object-path", "/org/freedesktop/secrets", *call], env=env,
                              capture_output=True, text=True, timeout=10)

    # The login keyring exists once the daemon answers for it; then it is locked again.
    wait_until(lambda: "login" in gdbus("--method", "org.freedesktop.DBus.Properties.Get",
                                        "org.freedesktop.Secret.Service", "Collections").stdout,
               what="the login keyring")
    locked = gdbus("--method", "org.freedesktop.Secret.Service.Lock",
                   "['/org/freedesktop/secrets/collection/login']")
    assert locked.returncode == 0, locked.stderr
    switch.write_text(bus.address)
    desktop = Desktop(tmp_path / "desktop", binary_wrapper)
    yield desktop
    keyring.terminate()
    keyring.wait(timeout=10)
    bus.close()


def test_a_locked_keyring_gives_a_key_of_the_run(launch_app, desktop):
    app = launch_app()
    session = app.session
    open_page(session, "/login.html")
    # A keyring that would have to ask for its password is given up, at the latest when the
    # shell stops waiting for it; the pages then seal with a key that is never stored.
    key = session.settle("__VORN_SESSION_KEY__().then(k => [k.key.length, k.kept])")
    assert key == {"value": [44, False]}, key
    stored = session.settle("""(async () => {
        const { createSessionStore } = await import('/session-store.js');
        await createSessionStore().setItem('sb-127-auth-token', 'sealed for the run');
        return await createSessionStore().getItem('sb-127-auth-token');
    })()""")
    assert stored == {"value": "sealed for the run"}, stored
    sealed = local_storage(session)["sb-127-auth-token"]
    assert "sealed for the run" not in sealed
