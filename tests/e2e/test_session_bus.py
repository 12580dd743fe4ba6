"""The session bus going away under a running app: a desktop session restarting its bus, or the bus
daemon crashing. The app keeps its window and pages, takes its name back from the next bus, and a
second start never stacks a second window over the first."""

import json
import os
import subprocess
import time
import urllib.parse

import pytest

from conftest import REMOTE_URL
from harness import poll, process_gone, wait_until
from processes import stop, with_environment
from signin_support import AUTH_URL
from webdriver import WebDriverError

NOT_PASSED_ON = "the link was not passed on"


class Bus:
    """A session bus daemon of the test's own, at a fixed address, that the test can kill and start again."""

    def __init__(self, folder):
        self.address = f"unix:path={folder / 'bus'}"
        self._socket = folder / "bus"
        self._daemon = None

    def start(self):
        self._socket.unlink(missing_ok=True)
        self._daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--address={self.address}"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: self._socket.exists(), what="the bus daemon")

    def kill(self):
        self._daemon.kill()
        self._daemon.wait()

    def has_owner(self, name):
        answer = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
            env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address), capture_output=True, text=True)
        return "true" in answer.stdout

    def close(self):
        if self._daemon and self._daemon.poll() is None:
            self.kill()
        # What the bus activated (the accessibility bus, say) lives on without it.
        stop([pid for pid in with_environment("DBUS_SESSION_BUS_ADDRESS", self.address) if pid != os.getpid()])


@pytest.fixture
def bus(tmp_path):
    bus = Bus(tmp_path)
    bus.start()
    yield bus
    bus.close()


def second_start(app, bus, *links, timeout=30):
    """Starts the app again on `bus` with `links`; gives its exit status and standard error."""
    env = dict(app.desktop.env, DBUS_SESSION_BUS_ADDRESS=bus.address)
    process = subprocess.Popen([str(app.desktop.binary), *links], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        _, stderr = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()  # a second instance that kept running: a window stacked over the first
        process.communicate()
        pytest.fail("the second start did not end: it became an instance of its own")
    return process.returncode, stderr


def visible_windows(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True)
    return found.stdout.split()


# Reports what the page sees through the bridge alone (the fake browser records each address
# it is asked to open): once a second the bridge's greeting, and each `oauth-callback` payload.
# WebDriver cannot be asked once the bus is gone: WebKit's network process ends with the bus (its
# proxy settings come through dconf, which holds GLib's shared connection), WebKit starts another
# one, and the driver gives up its session on the way, although the page and the window stay.
REPORTER = """(async () => {
  const report = (kind, text) => __NATIVE__.invoke('open_oauth_url',
    {url: args[0] + '/auth/v1/authorize?' + kind + '=' + encodeURIComponent(text)});
  await __NATIVE__.event.listen('oauth-callback', event => report('link', event.payload));
  window.__beat = setInterval(() => __NATIVE__.invoke('greet', {name: 'Bus'})
    .then(text => report('greeting', text), error => report('error', String(error))), 1000);
  return true;
})()"""


class Reports:
    """What the page reported, read from the fake browser's log."""

    def __init__(self, desktop):
        self._log = desktop.browser_log

    def _all(self, kind):
        lines = self._log.read_text().splitlines() if self._log.exists() else []
        queries = [urllib.parse.urlsplit(json.loads(line)["url"]).query for line in lines if line]
        return [urllib.parse.unquote(query.split("=", 1)[1]) for query in queries
                if query.startswith(kind + "=")]

    def links(self, count):
        return poll(lambda: self._all("link"), until=lambda links: len(links) >= count)

    def new_greeting(self):
        """Waits for a greeting reported from now on and gives it."""
        seen = len(self._all("greeting"))
        return wait_until(lambda: self._all("greeting")[seen:], what="a greeting from the page")[0]

    def errors(self):
        return self._all("error")


def on_remote_page(session):
    try:
        return session.url.startswith(REMOTE_URL) and session.execute("return document.readyState") == "complete"
    except WebDriverError:  # between two pages
        return False


@pytest.fixture
def app_on_bus(launch_app, bus, monkeypatch):
    app = launch_app(env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
    wait_until(lambda: on_remote_page(app.session), what="the remote page")
    wait_until(lambda: bus.has_owner("com.vorn.app"), what="the app's name on the bus")
    reports = Reports(app.desktop)
    assert app.session.settle(REPORTER, AUTH_URL) == {"value": True}
    reports.new_greeting()
    # The driver's session goes with the network process; the app is stopped by its pid.
    monkeypatch.setattr(app.session, "delete", lambda: None)
    return app, reports


def test_the_app_outlives_its_session_bus_and_takes_its_name_back(app_on_bus, bus):
    app, reports = app_on_bus
    greeting = "Hello, Bus! Welcome to Vorn"

    bus.kill()
    time.sleep(2)
    assert not process_gone(app.pid), "the app ended with its session bus"
    assert reports.new_greeting() == greeting

    # No bus: a second start cannot reach the running app; it opens no window of its own and says
    # that its link went nowhere, without showing the link.
    status, stderr = second_start(app, bus, "vorn://oauth/callback?code=while-away")
    assert status != 0
    assert NOT_PASSED_ON in stderr
    assert "while-away" not in stderr
    assert len(visible_windows("Vorn")) == 1

    # A bus again: a second start right away reaches the running app, once.
    bus.start()
    assert second_start(app, bus, "vorn://oauth/callback?code=back") == (0, "")
    assert reports.links(1) == ["code=back"]
    assert bus.has_owner("com.vorn.app")
    assert len(visible_windows("Vorn")) == 1

    # And the next bus loss is survived the same way.
    bus.kill()
    time.sleep(2)
    assert not process_gone(app.pid)
    assert reports.new_greeting() == greeting
    bus.start()
    wait_until(lambda: bus.has_owner("com.vorn.app"), what="the app's name on the new bus")
    assert second_start(app, bus, "vorn://oauth/callback?code=again") == (0, "")
    assert reports.links(2) == ["code=back", "code=again"]
    assert reports.errors() == []
