"""Quit and Close Window end every process the app started, also when the page's web process
spins in a loop or is stopped."""

import os
import signal
import subprocess
import time

import pytest

from conftest import APP_ORIGIN, REMOTE_URL
from harness import poll, process_gone, wait_until
from processes import descendants, stop, web_processes
from webdriver import WebDriverError

SPINNING = "<title>Spinning</title><script>onload = () => setTimeout(() => { for (;;) {} }, 100)</script>"
STILL = "<title>Still</title><p>Still</p>"


def press(keys):
    """Types `keys` into the app's window, as the user would."""
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vorn$"],
                            capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", keys], check=True)


def start_on_a_faulty_page(launch_app, page_server, monkeypatch, page, fault, before_leaving=None):
    """Vorn on `page`, its web process stopped by `fault` or left spinning; gives the app and
    every process it had started."""
    # The window keeps pages of other origins out of its top frame; the test build lets this one in.
    server = page_server(page)
    app = launch_app(env={"VORN_TEST_EXTRA_TOP_ORIGIN": server.origin})
    session = app.session
    wait_until(lambda: session.url.startswith(REMOTE_URL), what="the hand-over to the remote page")
    if before_leaving:
        session.execute(before_leaving)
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
    return app, started


def assert_nothing_left(app, started):
    wait_until(lambda: process_gone(app.pid), what="the app to end")
    # Ended at once, they are gone within moments; the few seconds allowed here are for a busy
    # machine. Left to themselves, a spinning web process lives on for about ten more seconds and
    # a stopped one for ever.
    left = poll(lambda: [pid for pid in started if not process_gone(pid)], until=lambda pids: not pids,
                timeout=5)
    stop(left)
    assert left == []


@pytest.mark.parametrize("page, fault, keys", [
    (SPINNING, None, "ctrl+q"),               # Quit while the page spins
    (STILL, signal.SIGSTOP, "ctrl+w"),        # Close Window while the web process is stopped
    (SPINNING, None, "ctrl+w"),
    (STILL, signal.SIGSTOP, "ctrl+q"),
])
def test_no_process_of_the_app_is_left_after_it_ends(launch_app, page_server, monkeypatch,
                                                      page, fault, keys):
    app, started = start_on_a_faulty_page(launch_app, page_server, monkeypatch, page, fault)
    press(keys)
    assert_nothing_left(app, started)


@pytest.mark.parametrize("number", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP],
                         ids=["SIGTERM", "SIGINT", "SIGHUP"])
@pytest.mark.parametrize("page, fault", [(SPINNING, None), (STILL, signal.SIGSTOP)],
                         ids=["spinning", "stopped"])
def test_a_signal_to_end_is_a_quit_that_leaves_nothing_behind(launch_app, page_server, monkeypatch,
                                                              page, fault, number):
    app, started = start_on_a_faulty_page(launch_app, page_server, monkeypatch, page, fault,
                                          before_leaving="localStorage.setItem('kept', 'across the signal')")
    os.kill(app.pid, number)
    assert_nothing_left(app, started)
    # Ended as by Quit, the stored data is kept. The driver's session of the ended app goes first.
    monkeypatch.undo()
    try:
        app.session.delete()
    except WebDriverError:
        pass
    monkeypatch.setattr(app.session, "delete", lambda: None)
    again = launch_app().session
    wait_until(lambda: again.url.startswith(REMOTE_URL), what="the remote page after the restart")
    assert again.execute("return localStorage.getItem('kept')") == "across the signal"


BROWSER_CALLS = 200
# Ended promptly, the app is gone within a second; the bound allows for a loaded machine (left
# to drain its queue, it took over a minute).
PROMPT_EXIT_SECONDS = 15


@pytest.mark.parametrize("keys", ["ctrl+q", "ctrl+w"])
def test_quit_and_close_drop_queued_browser_launches(launch_app, desktop, monkeypatch, keys):
    app = launch_app(env={"VORN_FAKE_BROWSER_MODE": "record"})
    session = app.session
    wait_until(lambda: session.url.startswith(APP_ORIGIN) or session.url.startswith(REMOTE_URL),
               what="a page")
    session.navigate(f"{APP_ORIGIN}/login.html")
    wait_until(lambda: session.execute("return typeof __NATIVE__?.invoke") == "function",
               what="the bridge")
    session.execute(f"""
      for (let i = 0; i < {BROWSER_CALLS}; i++) {{
        __NATIVE__.invoke('open_oauth_url', {{url: 'http://127.0.0.1:9/' + i}}).catch(() => {{}});
      }}""")
    # A few launches have begun, most are still queued.
    wait_until(lambda: desktop.browser_log.exists(), what="the first browser start")
    monkeypatch.setattr(app.session, "delete", lambda: None)
    press(keys)
    closed = time.monotonic()
    wait_until(lambda: process_gone(app.pid), timeout=60, what="the app to end")
    took = time.monotonic() - closed
    launched_at_close = len(desktop.browser_log.read_text().splitlines())
    # The browsers started just before the close have written their line within moments.
    time.sleep(2)
    launched = len(desktop.browser_log.read_text().splitlines())
    assert took < PROMPT_EXIT_SECONDS, f"the app took {took:.1f} s to end"
    assert launched < BROWSER_CALLS / 2, f"{launched} browsers of {BROWSER_CALLS} were started"
    assert launched - launched_at_close <= 8, "browsers were started after the window had gone"
