"""A page whose web process dies on every load, or is ended for using too much memory: the window
reloads it a few times, then shows the error page, whose button loads the failed page again."""

import os
import signal
import subprocess

from accessibility import page_title
from conftest import REMOTE_URL
from harness import poll, process_gone, remote_requests, wait_until
from processes import descendants, stop, web_processes

# The remote page "/other" loads "/demo.js" once its document is in place: each request for the
# script is one load of the page in its web process, which the test then kills.
CRASHING_PAGE = "/other"
LOADED_MARK = "/demo.js"
RELOADS_ALLOWED = 3


def loads_of_crashing_page():
    return remote_requests(REMOTE_URL).count(LOADED_MARK)


def kill_web_processes(app):
    processes = wait_until(lambda: web_processes(app.pid), what="the web process")
    for pid in processes:
        os.kill(pid, signal.SIGKILL)
    wait_until(lambda: all(process_gone(pid) for pid in processes), what="the web process to end")


def crash_every_load(app, seen, limit):
    """Kills the web process after each load of the page until no load follows within a few
    seconds (or `limit` loads were seen); gives the number of loads."""
    while seen < limit:
        now = poll(loads_of_crashing_page, until=lambda n: n > seen, timeout=8)
        if now == seen:
            break
        seen = now
        kill_web_processes(app)
    return seen


def end_app_and_its_processes(app):
    # A killed app can leave its web process behind for a while; the next test starts clean.
    started = descendants(app.pid)
    os.kill(app.pid, signal.SIGTERM)
    stop(started)


def press_in_window(key):
    # No window manager runs: the keyboard goes to the window under the pointer.
    subprocess.run(["xdotool", "mousemove", "960", "540"], check=True)
    subprocess.run(["xdotool", "key", key], check=True)


def test_a_page_that_kills_its_process_on_every_load_ends_on_the_error_page(app, session, monkeypatch,
                                                                              artifacts):
    # The driver drops its session whenever the page's process dies; the app goes on.
    monkeypatch.setattr(app.session, "delete", lambda: None)
    before = loads_of_crashing_page()
    session.navigate(REMOTE_URL + CRASHING_PAGE)
    try:
        loads = crash_every_load(app, before, before + 3 * RELOADS_ALLOWED) - before
        assert loads == 1 + RELOADS_ALLOWED, "the window went on reloading the crashing page"
        assert not process_gone(app.pid)

        # The error page's button has the focus; pressing it loads the failed page once more,
        # and since the budget is spent, its next crash shows the error page again at once.
        press_in_window("Return")
        assert crash_every_load(app, before + loads, before + loads + 4) == before + loads + 1
        # The View menu's Reload on the error page loads the failed page too, not the error page.
        press_in_window("ctrl+r")
        assert crash_every_load(app, before + loads + 1, before + loads + 5) == before + loads + 2
        subprocess.run(["import", "-window", "root", str(artifacts / "crash-error-page.png")], check=False)
    finally:
        end_app_and_its_processes(app)


# Allocates and keeps 16 MB every 50 ms, from shortly after the page has loaded.
HUNGRY_PAGE = """<title>Hungry</title><script>
const kept = [];
onload = () => setTimeout(() => setInterval(() => kept.push(new Uint8Array(16 << 20).fill(7)), 50), 200);
</script>"""
TEST_MEMORY_LIMIT_MB = "400"


def test_a_page_that_allocates_without_bound_is_ended_and_stops_at_the_memory_error_page(
        launch_app, page_server, monkeypatch):
    # The window keeps pages of other origins out of its top frame; the test build lets this one in.
    server = page_server(HUNGRY_PAGE)
    app = launch_app(env={"VORN_TEST_EXTRA_TOP_ORIGIN": server.origin,
                          "VORN_TEST_MEMORY_LIMIT_MB": TEST_MEMORY_LIMIT_MB})
    monkeypatch.setattr(app.session, "delete", lambda: None)
    try:
        wait_until(lambda: app.session.url.startswith(REMOTE_URL), what="the hand-over to the remote page")
        app.session.navigate(server.url)
        wait_until(lambda: page_title(app.pid) == "Page used too much memory", timeout=90,
                   what="the memory error page")
        assert not process_gone(app.pid)
        # The first load and the budget's reloads, and no load after the error page.
        loads = poll(lambda: len(server.requests), until=lambda n: n > 1 + RELOADS_ALLOWED, timeout=5)
        assert loads == 1 + RELOADS_ALLOWED
    finally:
        end_app_and_its_processes(app)
