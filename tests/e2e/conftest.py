"""Fixtures of the end-to-end tests: one WebKitWebDriver per run, one app instance per test.

`tests/e2e/run` provides the display, the session bus, the keyring and the stand-in servers, and
names the binary under test in VORN_E2E_BINARY.
"""

import os
import subprocess
import urllib.request
from pathlib import Path

import pytest

from compositor import WAYLAND, Compositor
from harness import App, Desktop, PageServer, free_port, wait_until
from window_manager import WindowManager

ARTIFACTS = Path(__file__).resolve().parent / "artifacts"
REMOTE_URL = os.environ.get("VORN_E2E_REMOTE_URL", "https://127.0.0.1:47443")
APP_ORIGIN = "vorn-app://localhost"


@pytest.fixture(scope="session")
def binary():
    path = os.environ.get("VORN_E2E_BINARY")
    if not path or not os.access(path, os.X_OK):
        pytest.fail(f"VORN_E2E_BINARY does not name an executable: {path!r} (start through tests/e2e/run)")
    return Path(path).resolve()


@pytest.fixture(scope="session")
def browser_name():
    return os.environ.get("VORN_E2E_BROWSER_NAME", "Vorn")


@pytest.fixture(scope="session")
def artifacts():
    ARTIFACTS.mkdir(exist_ok=True)
    return ARTIFACTS


@pytest.fixture(scope="session")
def webdriver_url(artifacts):
    port = free_port()
    url = f"http://127.0.0.1:{port}"
    with open(artifacts / "webkitwebdriver.log", "wb") as log:
        driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], stdin=subprocess.DEVNULL,
                                  stdout=log, stderr=subprocess.STDOUT)
    try:
        wait_until(lambda: driver.poll() is not None or _driver_ready(url), what="WebKitWebDriver")
        if driver.poll() is not None:
            pytest.fail(f"WebKitWebDriver exited with {driver.returncode}; see {artifacts}/webkitwebdriver.log")
        yield url
    finally:
        driver.terminate()
        try:
            driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            driver.kill()
            driver.wait()


def _driver_ready(url):
    try:
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(f"{url}/status", timeout=2):
            return True
    except OSError:
        return False


@pytest.fixture
def desktop(tmp_path, binary):
    """Isolated XDG folders for one test, with the fake browser and the app as URL handlers."""
    return Desktop(tmp_path / "desktop", binary)


@pytest.fixture
def launch_app(webdriver_url, browser_name, desktop):
    """Starts the app in the test's desktop; every instance is gone again when the test ends.

    Only one instance runs at a time: the app is unique on the session bus. `env` adds
    XDG_* and VORN_* variables for the app, e.g. {"VORN_FAKE_BROWSER_MODE": "allow"}.
    """
    started = []

    def launch(args=("--automation",), env=None):
        while started:
            started.pop().close()
        started.append(App(webdriver_url, browser_name, desktop, args=args, env=env))
        return started[-1]

    yield launch
    while started:
        started.pop().close()


@pytest.fixture
def app(launch_app):
    return launch_app()


def wait_for_remote_page(session):
    """Waits until the window has left the start page and the remote page has loaded: a script
    run before that is cut off by the hand-over."""
    wait_until(lambda: session.url.startswith(REMOTE_URL), what="the hand-over to the remote page")
    wait_until(lambda: session.execute("return document.readyState") == "complete",
               what="the remote page to load")
    return session


@pytest.fixture
def session(app):
    """The WebDriver session of the app, once the window has left the start page."""
    return wait_for_remote_page(app.session)


@pytest.fixture
def window_manager(tmp_path):
    """A window manager on the display for one test, for tests of focus, minimising and key presses.

    Under Wayland it is the compositor of the whole run, which offers no minimising."""
    manager = Compositor() if WAYLAND else WindowManager(tmp_path / "openbox.log")
    yield manager
    manager.close()


@pytest.fixture
def page_server():
    """Starts servers with one page each, on loopback ports of their own.

    `serve(html)` serves HTTP; `serve(html, tls=True)` serves HTTPS with the certificate of the
    remote stand-in, which the test build trusts for 127.0.0.1. `routes` are answers of their own
    for some paths (see PageServer).
    """
    servers = []
    certs = Path(os.environ.get("VORN_E2E_CERTS", ""))

    def serve(html, tls=False, routes=None):
        servers.append(PageServer(html, (certs / "cert.pem", certs / "key.pem") if tls else None,
                                  routes))
        return servers[-1]

    yield serve
    for server in servers:
        server.close()
