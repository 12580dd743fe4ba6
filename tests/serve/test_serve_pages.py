"""Opens the sign-in pages from webapp/serve.py in a plain WebKit browser (WebKitGTK's MiniBrowser,
driven by WebKitWebDriver under Xvfb) and checks that each reaches its state without the bridge:
the build's client and settings load, and the page says that signing in needs Vorn.

The server serves the page folder with the test build (build/test), which the native tests
configure and build first."""

import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from webdriver import Session  # noqa: E402  (the end-to-end suite's small client)

BUILD = Path(os.environ.get("VORN_SERVE_BUILD", ROOT / "build" / "test"))
MINIBROWSER = Path("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
OUTSIDE_VORN = "Open this page in Vorn to sign in."
WAIT = 30  # seconds; only a guard against a hung page or process, never an assertion


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(read, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    value = None
    while time.monotonic() < deadline:
        value = read()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}; last value {value!r}")


def stop(proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


@pytest.fixture(scope="module")
def server():
    if not (BUILD / "generated" / "page-defines.json").is_file():
        pytest.fail(f"{BUILD} is not configured: run `cmake --preset test` first")
    proc = subprocess.Popen([sys.executable, str(ROOT / "webapp" / "serve.py"), "--build", str(BUILD), "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            start_new_session=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line) for line in proc.stdout], daemon=True).start()
    try:
        while True:
            line = lines.get(timeout=120)  # may build the bundled client first
            match = re.match(r"^Server running at (http://127\.0\.0\.1:\d+)/$", line.strip())
            if match:
                break
        yield match.group(1)
    finally:
        stop(proc)


@pytest.fixture(scope="module")
def browser(tmp_path_factory):
    if not MINIBROWSER.exists():
        pytest.fail(f"{MINIBROWSER} is missing (Debian package libwebkit2gtk-4.1-0)")
    base = tmp_path_factory.mktemp("browser")
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=[write_fd], stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_fd)
    with os.fdopen(read_fd) as display:
        number = display.readline().strip()
    port = free_port()
    env = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY")}
    env.update(DISPLAY=f":{number}", HOME=str(base), XDG_RUNTIME_DIR=str(base),
               XDG_DATA_HOME=str(base / "data"), XDG_CACHE_HOME=str(base / "cache"))
    os.chmod(base, 0o700)
    # A private session bus for the browser, ended with the driver.
    driver = subprocess.Popen(["dbus-run-session", "--", "WebKitWebDriver", f"--port={port}"],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    session = None
    try:
        url = f"http://127.0.0.1:{port}"
        session = wait_for(lambda: _try_session(url), "a WebDriver session")
        session.set_timeouts(script_ms=WAIT * 1000, page_load_ms=WAIT * 1000)
        yield session
    finally:
        if session is not None:
            try:
                session.delete()
            except Exception:  # the driver may already be gone; it is stopped below anyway
                pass
        stop(driver)
        stop(xvfb)


def _try_session(url):
    try:
        return Session(url, {"browserName": "MiniBrowser",
                             "webkitgtk:browserOptions": {"binary": str(MINIBROWSER), "args": ["--automation"]}})
    except OSError:
        return None


def page_state(browser, script):
    return browser.execute(script)


# (page, a script that reads its state, the state it must reach without the bridge)
PAGES = [
    ("/", "return [document.getElementById('status').textContent,"
          " getComputedStyle(document.querySelector('.spinner')).display,"
          " getComputedStyle(document.getElementById('retryBtn')).display];",
     [OUTSIDE_VORN, "none", "none"]),
    ("/login.html", "const b = document.getElementById('googleSignInBtn');"
                    "return [document.getElementById('statusMessage').textContent, b.disabled];",
     [OUTSIDE_VORN, True]),
    ("/auth-example.html", "const b = document.getElementById('loginBtn');"
                           "return [document.querySelector('#loggedOutView p').textContent, b.disabled,"
                           " getComputedStyle(document.getElementById('loading')).display];",
     [OUTSIDE_VORN, True, "none"]),
]


@pytest.mark.parametrize("path, script, expected", PAGES, ids=[p for p, _, _ in PAGES])
def test_sign_in_pages_say_they_need_vorn(server, browser, path, script, expected):
    browser.navigate(server + path)
    assert browser.execute("return typeof window.__NATIVE__;") == "undefined"
    deadline = time.monotonic() + WAIT
    state = page_state(browser, script)
    while state != expected and time.monotonic() < deadline:
        time.sleep(0.1)
        state = page_state(browser, script)
    assert state == expected
    # The build's client and settings loaded: the page's module ran past its imports.
    assert browser.settle("import(location.origin + '/auth.js').then(m => typeof m.supabase.auth.getSession)") == {
        "value": "function"}
