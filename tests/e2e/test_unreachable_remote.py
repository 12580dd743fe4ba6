"""The remote application cannot be reached: the window shows its own error page, naming the host,
and Retry or Reload loads the remote address again once it answers. An untrusted certificate is
never let through."""

import os
import subprocess
import urllib.request

import pytest

from conftest import APP_ORIGIN, REMOTE_URL
from harness import poll, wait_until
from network_portal import ENVIRONMENT, NetworkPortal
from webdriver import WebDriverError
from window_capture import capture_window, shows_dark_text

CONTROL = os.environ.get("VORN_E2E_REMOTE_CONTROL", "http://127.0.0.1:47444")
MAKE_CERT = os.path.join(os.path.dirname(__file__), "..", "servers", "make-cert")
ERROR_PAGE = f"{APP_ORIGIN}/error-page"
HOST = REMOTE_URL.split("//", 1)[1]


def set_remote(*words):
    request = urllib.request.Request(f"{CONTROL}/mode", data=" ".join(words).encode(), method="POST")
    with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(request, timeout=10) as answer:
        assert answer.status == 204


@pytest.fixture
def network_portal():
    portal = NetworkPortal()
    yield portal
    portal.close()


@pytest.fixture
def remote():
    yield set_remote
    set_remote("serve")


def untrusted_certificate(folder):
    subprocess.run([MAKE_CERT, str(folder)], check=True, capture_output=True)
    return ["wrong-certificate", str(folder / "cert.pem"), str(folder / "key.pem")]


def current_address(session):
    """The window's address, or None while the driver still waits for a page to load."""
    try:
        return session.url
    except WebDriverError as error:
        if error.error != "timeout":
            raise
        return None


def retry(session):
    """Clicks Retry; the driver may give up waiting for a load that does not answer."""
    try:
        session.find("#error-page-action").click()
    except WebDriverError as error:
        if error.error != "timeout":
            raise


def shown_error(session):
    """The heading and host the error page shows, once the window shows it."""
    # The driver answers only once a load ends, and a server that never answers is given up on
    # after 30 s: the driver is told not to wait that long for a page.
    session.set_timeouts(page_load_ms=2000)
    wait_until(lambda: current_address(session) == ERROR_PAGE, timeout=90, what="the error page")
    return session.execute("return [document.querySelector('h1').textContent,"
                           " document.querySelector('.host')?.textContent]")


def remote_page_with_bridge(session):
    return session.url.startswith(REMOTE_URL) and session.execute(
        "return document.readyState === 'complete' && typeof window.__NATIVE__?.invoke === 'function'")


# (case, the remote's mode, the heading shown)
FAILURES = [
    ("refused", lambda tmp: ["refuse"], "Unable to connect"),
    ("server error on the first load", lambda tmp: ["error-500"], "The server had a problem"),
    ("untrusted certificate", untrusted_certificate, "This connection is not secure"),
    ("no answer", lambda tmp: ["hang"], "The connection timed out"),
]


@pytest.mark.parametrize("case,mode,heading", FAILURES, ids=[c[0] for c in FAILURES])
def test_an_unreachable_remote_gets_an_error_page_and_retry_loads_it(
        launch_app, remote, tmp_path, artifacts, case, mode, heading):
    remote(*mode(tmp_path))
    session = launch_app().session
    assert shown_error(session) == [heading, HOST]
    # The window shows it, not only its own background where the start page was left unshown.
    image = artifacts / f"error-page-{case.replace(' ', '-')}.png"
    assert poll(lambda: shows_dark_text(capture_window("Vorn", image)), until=bool), \
        f"the error page is not drawn; see {image}"
    # The error page is the application's own: no page of the failed server was shown.
    assert "Internal server error" not in session.execute("return document.body.textContent")

    # Retry while the remote still fails: the error page again, a new one.
    session.execute("window.shownBefore = true")
    retry(session)
    wait_until(lambda: shown_error(session) == [heading, HOST] and
               not session.execute("return window.shownBefore === true"), timeout=90,
               what="the error page after Retry")

    remote("serve")
    session.find("#error-page-action").click()
    assert poll(lambda: remote_page_with_bridge(session), until=bool)


def test_reload_on_the_error_page_loads_the_failed_address(launch_app, remote, window_manager):
    remote("refuse")
    session = launch_app().session
    assert shown_error(session)[0] == "Unable to connect"
    window_manager.focus()

    window_manager.press("ctrl+r")  # still refused: the error page again, for the same address
    assert shown_error(session) == ["Unable to connect", HOST]
    remote("serve")
    window_manager.press("F5")
    assert poll(lambda: remote_page_with_bridge(session), until=bool)


def test_a_server_error_after_the_first_load_is_the_servers_own_page(session, remote):
    remote("error-500")
    session.execute("location.reload()")
    assert poll(lambda: session.execute("return document.body?.textContent ?? ''"),
                until=lambda text: "Internal server error" in text) == "Internal server error"
    assert session.url.startswith(REMOTE_URL)


def test_the_error_page_loads_the_remote_again_when_the_network_comes_back(launch_app, remote, network_portal):
    remote("refuse")
    session = launch_app(env=ENVIRONMENT).session
    assert shown_error(session)[0] == "Unable to connect"

    remote("serve")
    network_portal.set_available(False)
    assert shown_error(session)[0] == "Unable to connect"  # nothing is tried while offline
    network_portal.set_available(True)
    assert poll(lambda: remote_page_with_bridge(session), until=bool)


def test_a_certificate_the_build_cannot_read_is_said_once_and_trusted_for_nothing(launch_app):
    # Passes the build's own check (it looks like PEM) but holds no certificate.
    body = "bm90IGEgY2VydGlmaWNhdGU="
    app = launch_app(env={"VORN_TEST_EXTRA_CA_PEM": f"-----BEGIN CERTIFICATE-----\n{body}\n"
                                                    "-----END CERTIFICATE-----\n"})
    assert shown_error(app.session) == ["This connection is not secure", HOST]
    lines = [line for line in app.stderr.read_text().splitlines() if "VORN_EXTRA_CA" in line]
    assert len(lines) == 1, lines
    assert lines[0].startswith("VORN_EXTRA_CA: the certificate this build was given cannot be read (")
    assert lines[0].endswith("), so it is not trusted")
    assert body not in lines[0]
