"""Quit and Close Window end every process the app started, also when the page's web process
spins in a loop or is stopped."""

import os
import signal
import subprocess
import time

import pytest

from conftest import REMOTE_URL
from harness import poll, process_gone, wait_until
from processes import descendants, stop, web_processes

SPINNING = "<title>Spinning</title><script>onload = () => setTimeout(() => { for (;;) {} }, 100)</script>"
STILL = "<title>Still</title><p>Still</p>"


def press(keys):
    """Types `keys` into the app's window, as the user would."""
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vorn$"],
                            capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", keys], check=True)


@pytest.mark.parametrize("page, fault, keys", [
    (SPINNING, None, "ctrl+q"),               # Quit while the page spins
    (STILL, signal.SIGSTOP, "ctrl+w"),        # Close Window while the web process is stopped
    (SPINNING, None, "ctrl+w"),
    (STILL, signal.SIGSTOP, "ctrl+q"),
])
def test_no_process_of_the_app_is_left_after_it_ends(launch_app, page_server, monkeypatch,
                                                      page, fault, keys):
    # The window keeps pages of other origins out of its top frame; the test build lets this one in.
    server = page_server(page)
    app = launch_app(env={"VORN_TEST_EXTRA_TOP_ORIGIN": server.origin})
    session = app.session
    wait_until(lambda: session.url.startswith(REMOTE_URL), what="the hand-over to the remote page")
    session.navigate(server.url)
    wait_until(lambda: session.url == server.url, what="the test page")
    processes = wait_until(lambda: web_processes(app.pid), what="the web process")
    if fault:
        for pid in processes:
            os.kill(pid, fault)
    else:
        time.sleep(0.5)  # the loop has begun
    started = descendants(app.pid)
    # The driver cannot end its session through a page that does not answer.
    monkeypatch.setattr(app.session, "delete", lambda: None)

    press(keys)
    wait_until(lambda: process_gone(app.pid), what="the app to end")
    # Ended at once, they are gone within moments; the few seconds allowed here are for a busy
    # machine. Left to themselves, a spinning web process lives on for about ten more seconds and
    # a stopped one for ever.
    left = poll(lambda: [pid for pid in started if not process_gone(pid)], until=lambda pids: not pids,
                timeout=5)
    stop(left)
    assert left == []
