"""`open_oauth_url` against the desktop's real URL opener, and which page actions reach the
default browser: the fake browser of the test's desktop stands in for it and records every
address it is started with."""

import json
import subprocess

import pytest

from accessibility import notice_showing, notice_texts
from conftest import wait_for_remote_page
from harness import poll, wait_until

OPEN = "__NATIVE__.invoke('open_oauth_url', {url: args[0]})"
NO_BROWSER = ("No web browser is set up on this computer, and Vorn signs you in through one. Install a "
              "web browser or make one your default, then try again.")
URL_MISSING = ("invalid args `url` for command `open_oauth_url`: "
               "command open_oauth_url missing required key url")


def opened(desktop, count=0):
    """The addresses the fake browser was started with, once there are `count` (or the deadline passed)."""
    def read():
        if not desktop.browser_log.exists():
            return []
        return [json.loads(line)["url"] for line in desktop.browser_log.read_text().splitlines()]
    return poll(read, until=lambda urls: len(urls) >= count)


def without_browser(desktop):
    """Takes the fake browser out of the desktop, so that nothing handles http(s)."""
    (desktop.base / "data" / "applications" / "vorn-fake-browser.desktop").unlink()
    (desktop.base / "config" / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/vorn=com.vorn.app.desktop\n")


def gio_failure(desktop, address):
    """The message with which the desktop's own `gio open` fails for `address`."""
    result = subprocess.run(["gio", "open", address], env=desktop.env, capture_output=True, text=True,
                            stdin=subprocess.DEVNULL, timeout=30)
    assert result.returncode != 0, "gio open found a handler"
    return result.stderr.strip().rsplit(f"{address}: ", 1)[-1]


# (address given, address the browser is started with: the URL parser's serialisation)
ADDRESSES = [
    ("https://127.0.0.1:47480/authorize?provider=google&redirect_to=vorn%3A%2F%2Foauth%2Fcallback",
     "https://127.0.0.1:47480/authorize?provider=google&redirect_to=vorn%3A%2F%2Foauth%2Fcallback"),
    ("https://127.0.0.1:47480/authorize?q=two words&title=\"quoted\"&it='s",
     "https://127.0.0.1:47480/authorize?q=two%20words&title=%22quoted%22&it=%27s"),
    ("https://127.0.0.1:47480/authorize?arg=-rf&flag=--help", "https://127.0.0.1:47480/authorize?arg=-rf&flag=--help"),
    ("https://127.0.0.1:47480/ünïcödé?name=日本語&emoji=😀#frag",
     "https://127.0.0.1:47480/%C3%BCn%C3%AFc%C3%B6d%C3%A9?name=%E6%97%A5%E6%9C%AC%E8%AA%9E&emoji=%F0%9F%98%80#frag"),
    ("https://127.0.0.1:47480/a;b|c&d$(e)`f`", "https://127.0.0.1:47480/a;b|c&d$(e)%60f%60"),
]


def test_open_oauth_url_starts_the_default_browser_with_the_parsed_address(app, session):
    for address, _ in ADDRESSES:
        assert session.settle(OPEN, address) == {"value": None}, address
    # Each browser writes its record when it runs, so the records may come in another order.
    assert sorted(opened(app.desktop, len(ADDRESSES))) == sorted(launched for _, launched in ADDRESSES)
    assert not notice_showing(app.pid, NO_BROWSER)


def test_the_default_browser_inherits_none_of_the_switches_vorn_starts_its_toolkit_with(app, session):
    address, launched = ADDRESSES[0]
    assert session.settle(OPEN, address) == {"value": None}
    assert opened(app.desktop, 1) == [launched]
    environment = json.loads(app.desktop.browser_log.read_text().splitlines()[0])["environment"]
    assert not {"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER"} & set(environment)


def test_open_oauth_url_calls_made_together_each_open_once_and_resolve(app, session):
    addresses = [f"https://127.0.0.1:47480/authorize?call={i}" for i in range(12)]
    answers = session.settle(f"Promise.all(args[0].map(url => {OPEN.replace('args[0]', 'url')}))",
                             addresses)
    assert answers == {"value": [None] * len(addresses)}
    assert sorted(opened(app.desktop, len(addresses))) == sorted(addresses)


def test_open_oauth_url_argument_failures_start_no_browser(app, session):
    cases = [  # call -> how the promise settles
        ("__NATIVE__.invoke('open_oauth_url')", {"reason": URL_MISSING, "reason_type": "string"}),
        ("__NATIVE__.invoke('open_oauth_url', {})", {"reason": URL_MISSING, "reason_type": "string"}),
        ("__NATIVE__.invoke('open_oauth_url', {href: 'https://x.test/'})",
         {"reason": URL_MISSING, "reason_type": "string"}),
        ("__NATIVE__.invoke('open_oauth_url', null)", {"reason": URL_MISSING, "reason_type": "string"}),
        ("__NATIVE__.invoke('open_oauth_url', 'https://x.test/')",
         {"reason": URL_MISSING, "reason_type": "string"}),
    ]
    for call, expected in cases:
        assert session.settle(call) == expected, call
    for value in ("5", "null", "['https://x.test/']", "{href: 'https://x.test/'}"):
        typed = session.settle(f"__NATIVE__.invoke('open_oauth_url', {{url: {value}}})")
        assert typed["reason_type"] == "string", value
        assert typed["reason"].startswith("invalid args `url` for command `open_oauth_url`: "), value
    # The last call opens the browser; nothing before it may have.
    assert session.settle(OPEN, "https://127.0.0.1:47480/last") == {"value": None}
    assert opened(app.desktop, 1) == ["https://127.0.0.1:47480/last"]


@pytest.mark.parametrize("address", ["", "not an address"])
def test_open_oauth_url_refuses_text_that_is_no_address(app, session, address):
    assert session.settle(OPEN, address) == {
        "reason": "Failed to open browser: the address is not valid", "reason_type": "string"}
    assert opened(app.desktop) == []


def test_open_oauth_url_without_any_browser_reports_the_openers_error_and_says_so_once(launch_app, desktop):
    without_browser(desktop)
    app = launch_app()
    session = wait_for_remote_page(app.session)
    address = "https://127.0.0.1:47480/authorize?provider=google"
    expected = gio_failure(desktop, address)
    answers = session.settle(f"Promise.allSettled([{OPEN}, {OPEN}])"
                             ".then(all => all.map(a => a.reason))", address)
    assert answers == {"value": [f"Failed to open browser: {expected}"] * 2}
    assert expected
    assert opened(desktop) == []
    # The window says why, in one bar for the whole run, however often the browser is asked for.
    assert wait_until(lambda: notice_showing(app.pid, NO_BROWSER), what="the no-browser notice")
    assert session.settle(OPEN, address)["reason"] == f"Failed to open browser: {expected}"
    assert poll(lambda: notice_texts(app.pid), until=lambda texts: texts is not None).count(NO_BROWSER) == 1
    lines = [line for line in app.stderr.read_text().splitlines() if "cannot start a web browser" in line]
    assert len(lines) == 1, lines


NEW_WINDOW_PAGE = """
const args = arguments;
const link = document.createElement('a');
link.id = 'out'; link.target = '_blank'; link.href = args[0]; link.textContent = 'out';
link.style = 'display:block;font-size:40px';
const button = document.createElement('button');
button.id = 'pop'; button.textContent = 'pop'; button.style = 'display:block;font-size:40px';
button.onclick = () => { window.__popped = window.open(args[1]); };
document.body.prepend(link, button);
window.__scripted = window.open(args[1]);
return [window.__scripted === null, window.__scripted && window.__scripted.closed];
"""


def test_only_a_clicked_blank_target_link_reaches_the_browser(app, session):
    link = "https://127.0.0.1:47480/from-link?x=1"
    popup = "https://127.0.0.1:47480/from-window-open"
    page = session.url
    session.execute(NEW_WINDOW_PAGE, link, popup)
    session.find("#pop").click()  # window.open within a user gesture
    session.find("#out").click()  # a link that asks for a new window, clicked
    assert opened(app.desktop, 1) == [link]
    assert session.execute("return [window.__scripted, window.__popped === undefined ? 'no click' : "
                           "window.__popped]") == [None, None]
    assert session._get("window/handles") == [session._get("window")]
    assert session.url == page
    # A launch for the window.open calls would have been asked for before the link's.
    assert opened(app.desktop) == [link]
