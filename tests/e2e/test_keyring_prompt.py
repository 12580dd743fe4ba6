"""A keyring that asks the user to unlock it: while its prompt waits, the window says so; the
notice goes when the prompt is answered, and a cancelled prompt is not shown again in the run."""

import subprocess

import pytest

from accessibility import notice_showing
from harness import Desktop, wait_until
from secret_service import LockedSecretService
from signin_support import BusWithoutKeyring, open_page

NOTICE = ("Waiting for the keyring\u2026 Unlock it in the window that asks, or cancel there to go on "
          "without it for this run.")
STORED_KEY = "c3RvcmVkIGtleSBvZiB0aGUga2V5cmluZyB0ZXN0cyE="  # 32 bytes in base64
KEY = "__VORN_SESSION_KEY__().then(k => [k.key, k.kept])"


def accessibility_bus():
    """The address of the accessibility bus of the tests' session, where the tests read widgets."""
    answer = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                             "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                            capture_output=True, text=True, timeout=10, check=True)
    return answer.stdout.strip().removeprefix("('").removesuffix("',)")


@pytest.fixture
def keyring(tmp_path):
    bus = BusWithoutKeyring(tmp_path / "bus")
    service = LockedSecretService(bus.address, STORED_KEY,
                                  {"purpose": "session-store", "xdg:schema": "com.vorn.app.SessionKey"})
    yield bus, service
    service.close()
    bus.close()


@pytest.fixture
def desktop(tmp_path, binary, keyring):
    """The app on a bus of its own, whose Secret Service is the locked one above; its widgets stay
    on the tests' accessibility bus."""
    bus, _ = keyring
    wrapper = tmp_path / "vorn-on-keyring-bus"
    wrapper.write_text("#!/bin/sh\n"
                       f"DBUS_SESSION_BUS_ADDRESS='{bus.address}'; export DBUS_SESSION_BUS_ADDRESS\n"
                       f"AT_SPI_BUS_ADDRESS='{accessibility_bus()}'; export AT_SPI_BUS_ADDRESS\n"
                       f"exec '{binary}' \"$@\"\n")
    wrapper.chmod(0o755)
    return Desktop(tmp_path / "desktop", wrapper)


@pytest.mark.parametrize("unlock, expected", [
    (True, [STORED_KEY, True]),  # the keyring's own key
    (False, None),  # cancelled: a key of the run, never stored
    (None, None),  # never answered: given up at the time limit, the prompt withdrawn
])
def test_the_window_says_while_the_keyring_asks_and_asks_once(launch_app, desktop, keyring, unlock, expected):
    _, service = keyring
    app = launch_app()
    session = app.session
    open_page(session, "/login.html")
    session.execute(f"window.__key = {KEY}; return true")
    wait_until(lambda: service.waiting_prompts(), what="the keyring's prompt")
    # The prompt goes unanswered for a while: the window says what it waits for.
    assert wait_until(lambda: notice_showing(app.pid, NOTICE), what="the keyring notice")

    if unlock is not None:
        service.answer(unlock)
    wait_until(lambda: not notice_showing(app.pid, NOTICE), what="the keyring notice to go")
    assert service.waiting_prompts() == []
    key, kept = session.settle("window.__key")["value"]
    if expected is None:
        assert (len(key), kept) == (44, False) and key != STORED_KEY
    else:
        assert [key, kept] == expected

    # Later pages of the run use the same key and never bring the prompt back.
    open_page(session, "/login.html")
    assert session.settle(KEY) == {"value": [key, kept]}
    assert len(service.prompts) == 1, service.calls
    assert ("org.freedesktop.Secret.Collection", "CreateItem") not in service.calls
    assert not notice_showing(app.pid, NOTICE)
