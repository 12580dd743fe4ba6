"""A page that does not answer: the window says so with Wait and Reload, and the notice goes away
when the page answers again."""

import subprocess

from accessibility import notice_showing, page_title, press
from compositor import WAYLAND, Compositor
from conftest import REMOTE_URL
from harness import wait_until

NOTICE = "The page is not responding"
# WebKit finds a web process unresponsive some seconds after it stops answering (after input it
# does not take, for instance); the deadlines only keep a broken run from hanging.
NOTICE_DEADLINE = 60

SPINNING = "<title>Spinning</title><script>onload = () => setTimeout(() => { for (;;) {} }, 100)</script>"
SPINNING_FOR_A_WHILE = ("<title>Slow</title><script>onload = () => setTimeout(() => {"
                        " const end = Date.now() + 20000; while (Date.now() < end) {} }, 100)</script>")
STILL = "<title>Still</title><p>Still</p>"


def type_over_the_page(key):
    """A key typed into the window with the pointer over the page (its only window has the focus)."""
    if WAYLAND:
        Compositor.press(key)
    else:
        subprocess.run(["xdotool", "mousemove", "960", "540", "key", key], check=True)


def nudge():
    """Input over the page, which a stuck web process never takes."""
    type_over_the_page("shift")


def notice(app):
    nudge()
    return notice_showing(app.pid, NOTICE)


def open_page(launch_app, page_server, monkeypatch, html):
    # The window keeps pages of other origins out of its top frame; the test build lets this one in.
    server = page_server(html)
    app = launch_app(env={"VORN_TEST_EXTRA_TOP_ORIGIN": server.origin})
    wait_until(lambda: app.session.url.startswith(REMOTE_URL), what="the hand-over to the remote page")
    app.session.navigate(server.url)
    wait_until(lambda: app.session.url == server.url, what="the test page")
    # The driver cannot end its session through a page that does not answer.
    monkeypatch.setattr(app.session, "delete", lambda: None)
    return app, server


def test_wait_then_reload_ends_the_stuck_page_and_loads_it_again(launch_app, page_server, monkeypatch):
    app, server = open_page(launch_app, page_server, monkeypatch, SPINNING)
    bar = wait_until(lambda: notice(app), timeout=NOTICE_DEADLINE, what="the notice")

    # Wait hides the notice; the page still does not answer, so it comes back.
    press(bar, "Wait")
    wait_until(lambda: not notice_showing(app.pid, NOTICE), what="the notice to go")
    bar = wait_until(lambda: notice(app), timeout=NOTICE_DEADLINE, what="the notice again")

    server.html = STILL
    loads = len(server.requests)
    press(bar, "Reload")
    wait_until(lambda: len(server.requests) > loads, what="the page to load again")
    wait_until(lambda: not notice_showing(app.pid, NOTICE), what="the notice to go")
    wait_until(lambda: page_title(app.pid) == "Still", what="the fixed page")


def test_reload_from_the_view_menu_ends_the_stuck_page_and_loads_it_again(launch_app, page_server, monkeypatch):
    app, server = open_page(launch_app, page_server, monkeypatch, SPINNING)
    wait_until(lambda: notice(app), timeout=NOTICE_DEADLINE, what="the notice")

    server.html = STILL
    loads = len(server.requests)
    type_over_the_page("F5")
    wait_until(lambda: len(server.requests) > loads, what="the page to load again")
    wait_until(lambda: page_title(app.pid) == "Still", what="the fixed page")
    wait_until(lambda: not notice_showing(app.pid, NOTICE), what="the notice to go")


def test_the_notice_goes_away_when_the_page_answers_again(launch_app, page_server, monkeypatch):
    app, server = open_page(launch_app, page_server, monkeypatch, SPINNING_FOR_A_WHILE)
    wait_until(lambda: notice(app), timeout=NOTICE_DEADLINE, what="the notice")
    loads = len(server.requests)
    wait_until(lambda: not notice(app), timeout=NOTICE_DEADLINE, what="the notice to go by itself")
    assert len(server.requests) == loads, "the page was loaded again"
