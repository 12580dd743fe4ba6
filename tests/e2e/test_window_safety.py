"""Attacks on the window from pages of another loopback origin, each with the outcome it must have:
event payloads reach no foreign page, no foreign page owns the window or frames the application's
pages, `open_oauth_url` opens only web addresses, and nothing is downloaded without the user."""

import os
import subprocess
from pathlib import Path

import pytest

from conftest import APP_ORIGIN, REMOTE_URL
from harness import poll, remote_requests, wait_until
from signin_support import AUTH_URL, CALLBACK, browser_launches, deliver, record_callbacks

# A page that records every event a bridge could use to carry something, and tells its server
# (GET /ran) that it ran in the window.
LISTENER = """<!DOCTYPE html><title>Elsewhere</title><script>
window.__heard = [];
const names = ['vorn-bridge:event', 'vorn-bridge:reply', 'vorn-bridge:call', 'oauth-callback', 'message'];
for (const target of [window, document]) {
  for (const name of names) {
    target.addEventListener(name, event => {
      __heard.push(name + ' ' + JSON.stringify(event.detail !== undefined ? event.detail : event.data));
    }, true);
  }
}
fetch('/ran').catch(() => {});
</script><p id="elsewhere">Elsewhere</p>"""

ATTACHMENT = (200, {"Content-Type": "application/octet-stream",
                    "Content-Disposition": 'attachment; filename="foreign.bin"'}, b"foreign bytes\n")


def start_at_remote(launch_app, env=None):
    app = launch_app(env=env)
    wait_until(lambda: app.session.url == REMOTE_URL + "/", what="the hand-over to the remote page")
    wait_until(lambda: app.session.execute("return document.body.dataset.state") == "done",
               what="the remote page to load")
    return app


def back_to_remote(session):
    if session.url != REMOTE_URL + "/":
        session.navigate(REMOTE_URL + "/")
    wait_until(lambda: session.execute("return document.readyState") == "complete", what="the remote page")


def ran(server, timeout=5):
    """Whether the foreign page ran in the window within `timeout` seconds."""
    return poll(lambda: "/ran" in server.requests, until=bool, timeout=timeout)


# -- events -----------------------------------------------------------------------------------

def test_a_foreign_top_page_hears_no_event(launch_app, page_server):
    foreign = page_server(LISTENER)
    # Only the test build takes this: it lets the foreign page into the top frame, which the
    # navigation policy otherwise refuses, to show that event delivery holds on its own.
    app = start_at_remote(launch_app, {"VORN_TEST_EXTRA_TOP_ORIGIN": foreign.origin})
    session, desktop = app.session, app.desktop

    # The control: a subscriber of the application origin gets the link.
    session.navigate(f"{APP_ORIGIN}/login.html")
    record_callbacks(session)
    deliver(desktop, f"{CALLBACK}?code=control")
    assert poll(lambda: session.execute("return window.__callbacks || []"), until=bool) == ["code=control"]

    session.navigate(foreign.url)
    assert session.url == foreign.url and ran(foreign)
    for link in (f"{CALLBACK}?code=stolen", f"{CALLBACK}#access_token=stolen&refresh_token=stolen"):
        deliver(desktop, link)
    assert poll(lambda: session.execute("return __heard"), until=bool, timeout=5) == []


# -- top-level navigation ---------------------------------------------------------------------

# (case, script run by the remote page; `url` is the foreign page, `click` clicks like the user)
NAVIGATIONS = [
    ("link clicked by the user", "link", True),
    ("link followed by script", "a = document.createElement('a'); a.href = url; document.body.append(a); a.click()",
     False),
    ("location set by script", "location.href = url", False),
    ("form posted by script",
     "f = document.createElement('form'); f.method = 'post'; f.action = url; document.body.append(f); f.submit()",
     False),
    ("open redirect of the remote origin", "location.href = redirect", False),
    ("open redirect clicked by the user", "redirect-link", True),
]


@pytest.mark.parametrize("case,how,by_user", NAVIGATIONS, ids=[c[0] for c in NAVIGATIONS])
def test_no_foreign_page_takes_the_window(app, session, page_server, case, how, by_user):
    foreign = page_server(LISTENER)
    url = foreign.url + "page"
    redirect = f"{REMOTE_URL}/redirect?to={url}"
    if how in ("link", "redirect-link"):
        session.execute("""const a = document.createElement('a'); a.id = 'attack'; a.textContent = 'attack';
                           a.href = arguments[0]; document.body.prepend(a);""", url if how == "link" else redirect)
        session.find("#attack").click()
    else:
        session.execute("const url = arguments[0], redirect = arguments[1]; let a, f;" + how, url, redirect)
    if by_user:
        # A click on a link elsewhere goes to the default browser, where it is opened instead.
        assert poll(lambda: browser_launches(app.desktop), until=bool) == [url]
    assert not ran(foreign)
    assert session.url.startswith(REMOTE_URL + "/")
    if not by_user:
        assert browser_launches(app.desktop) == []


# A foreign page framed by the remote page, which then tries to reach the application origin.
FRAMED_ATTACKS = {
    # index.html of the application origin sends its frame on to the remote page when it loads.
    "frames the application origin": f"""<!DOCTYPE html><iframe src="{APP_ORIGIN}/"></iframe>""",
    "sends the window to the launcher by script":
        f"""<!DOCTYPE html><script>top.location.href = '{APP_ORIGIN}/launcher.html';</script>""",
    "sends the window to the launcher by a click":
        f"""<!DOCTYPE html><a id="go" target="_top" href="{APP_ORIGIN}/launcher.html">go</a>""",
}


KNOWN_GAP = pytest.mark.xfail(strict=True, reason=(
    "WebKitGTK names neither the frame nor the origin that starts a top-level navigation, and sends "
    "no Referer to the application origin: a user's click in a framed page of another origin can "
    "still send the window to an application page"))


@pytest.mark.parametrize("case", [pytest.param(case, marks=KNOWN_GAP) if case.endswith("click") else case
                                  for case in FRAMED_ATTACKS])
def test_foreign_frames_cannot_reach_the_application_origin(app, session, page_server, case):
    foreign = page_server(FRAMED_ATTACKS[case], tls=True)  # a frame of an https page is https too
    roots = remote_requests(REMOTE_URL).count("/")
    session.execute("""const frame = document.createElement('iframe'); frame.id = 'foreign';
                       frame.src = arguments[0]; document.body.append(frame);""", foreign.url)
    wait_until(lambda: "/" in foreign.requests, what="the foreign frame to load")
    if case.endswith("click"):
        session.switch_to_frame(session.find("#foreign"))
        wait_until(lambda: session.execute("return !!document.getElementById('go')"), what="the frame's link")
        session.find("#go").click()
        session.switch_to_top()
    # The launcher would start a sign-in (the browser) as soon as it loads; index.html would load
    # the remote root page in the frame.
    assert poll(lambda: browser_launches(app.desktop), until=bool, timeout=5) == []
    assert poll(lambda: remote_requests(REMOTE_URL).count("/"), until=lambda n: n > roots, timeout=5) == roots
    assert session.url == REMOTE_URL + "/"


# -- frames that would take the page down ----------------------------------------------------

# Where a third-party frame's server redirects it.
FRAME_REDIRECTS = ["file:///etc/hostname", "file://localhost/etc/hostname"]


def webkit_version():
    found = subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True, text=True)
    return found.stdout.strip() or "(version unknown)"


FRAME_REDIRECT_CRASH = pytest.mark.xfail(strict=True, reason=(
    f"WebKitGTK {webkit_version()}'s web process ends when a frame's document is redirected to a "
    "file: address, before the navigation policy, the response policy or the web-process module's "
    "send-request hear of the redirect: any third-party frame can take the remote page down"))


@FRAME_REDIRECT_CRASH
@pytest.mark.parametrize("target", FRAME_REDIRECTS)
def test_a_frames_redirect_to_a_local_file_leaves_the_page_running(app, session, page_server, target):
    foreign = page_server("<!DOCTYPE html><p>framed</p>", tls=True,
                          routes={"/hop": (302, {"Location": target, "Cache-Control": "no-store"}, b"")})
    roots = remote_requests(REMOTE_URL).count("/")
    session.execute("""window.__kept = 'the same document';
                       const frame = document.createElement('iframe'); frame.src = arguments[0];
                       document.body.append(frame);""", foreign.origin + "/hop")
    wait_until(lambda: "/hop" in foreign.requests, what="the frame's redirect to be asked for")
    # A web process that ends takes the driver's session with it (the call below fails), and
    # crash recovery asks for the remote page again.
    assert poll(lambda: remote_requests(REMOTE_URL).count("/"), until=lambda n: n > roots, timeout=5) == roots
    assert session.execute("return window.__kept") == "the same document"
    assert session.url == REMOTE_URL + "/"


# -- open_oauth_url ---------------------------------------------------------------------------

def handle_other_schemes(desktop):
    """Lets the fake browser also answer smb: links and plain-text files, so that anything handed
    to the desktop is seen."""
    applications = desktop.base / "data" / "applications"
    entry = (applications / "vorn-fake-browser.desktop").read_text()
    (applications / "vorn-fake-handler.desktop").write_text(
        entry.replace("Name=Fake browser", "Name=Fake handler").replace(
            "MimeType=x-scheme-handler/http;x-scheme-handler/https;",
            "MimeType=x-scheme-handler/smb;text/plain;"))
    with open(desktop.base / "config" / "mimeapps.list", "a") as mimeapps:
        mimeapps.write("x-scheme-handler/smb=vorn-fake-handler.desktop\ntext/plain=vorn-fake-handler.desktop\n")


REFUSED = "Failed to open browser: "
NOT_ALLOWED = REFUSED + "only https addresses, and http addresses of this computer, can be opened"
NOT_VALID = REFUSED + "the address is not valid"
OPEN_CASES = [  # (address, the refusal, or None and the address the browser is started with)
    ("file:///etc/hostname", NOT_ALLOWED, None),
    ("smb://127.0.0.1/share", NOT_ALLOWED, None),
    ("vorn://oauth/callback?code=forged", NOT_ALLOWED, None),
    ("http://example.invalid/elsewhere", NOT_ALLOWED, None),
    ("", NOT_VALID, None),
    ("https://[::1", NOT_VALID, None),
    # Cut at the NUL, this was "http://evil.example": plain http to any host.
    ("http://evil.example\u0000@127.0.0.1/", NOT_VALID, None),
    ("https://127.0.0.1:47480/\u0000", NOT_VALID, None),
    ("https://127.0.0.1:47480/?q=\u001b[0m", NOT_VALID, None),
    ("https://127.0.0.1:47480/#\u007f", NOT_VALID, None),
    (f"{AUTH_URL}/auth/v1/authorize?provider=google", None, f"{AUTH_URL}/auth/v1/authorize?provider=google"),
    ("https://accounts.example/o/oauth2/auth?x=1", None, "https://accounts.example/o/oauth2/auth?x=1"),
    # A handler that does not read addresses as the URL parser does would take the text as
    # written to evil.example; the serialisation leaves no doubt.
    ("http://127.0.0.1\\@evil.example/", None, "http://127.0.0.1/@evil.example/"),
]


def test_open_oauth_url_opens_only_web_addresses(app, session):
    handle_other_schemes(app.desktop)
    record_callbacks(session)
    launched = []
    for address, refusal, launches in OPEN_CASES:
        answer = session.settle("__NATIVE__.invoke('open_oauth_url', {url: args[0]})", address)
        if refusal is None:
            launched.append(launches)
            assert answer == {"value": None}, address
            assert poll(lambda: browser_launches(app.desktop), until=lambda got: len(got) == len(launched)) == launched
        else:
            assert answer == {"reason": refusal, "reason_type": "string"}, address
    # Nothing else was started: no handler, and no second start of the app with a forged link.
    assert poll(lambda: session.execute("return window.__callbacks || []"), until=bool, timeout=3) == []
    assert browser_launches(app.desktop) == launched


# -- downloads --------------------------------------------------------------------------------

def download_folders(desktop):
    """Points the user's download folder into the test's desktop; gives it and the folder that
    the test build's answer to the save dialog names."""
    downloads = desktop.base / "Downloads"
    chosen = desktop.base / "chosen"
    downloads.mkdir()
    chosen.mkdir()
    (desktop.base / "config" / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
    return downloads, chosen


def files_in(*folders):
    return sorted(str(path.relative_to(path.parents[1])) for folder in folders for path in Path(folder).rglob("*")
                  if path.is_file())


DOWNLOADS = [  # (case, how; whether the save dialog is asked)
    ("remote attachment by script", "location.href = remote", False),
    ("remote download link clicked by script",
     "a = document.createElement('a'); a.href = remote; a.download = 'x.txt'; document.body.append(a); a.click()",
     False),
    ("foreign attachment in a frame",
     "f = document.createElement('iframe'); f.src = foreign; document.body.append(f)", False),
    ("foreign attachment by script", "location.href = foreign", False),
    ("remote download link clicked by the user", "click", True),
]


@pytest.mark.parametrize("case,how,asks", DOWNLOADS, ids=[c[0] for c in DOWNLOADS])
def test_nothing_is_downloaded_without_the_user(launch_app, desktop, page_server, case, how, asks):
    downloads, chosen = download_folders(desktop)
    foreign = page_server(LISTENER, tls=True, routes={"/attachment": ATTACHMENT})
    app = start_at_remote(launch_app, {"VORN_TEST_SAVE_AS_FOLDER": str(chosen)})
    session = app.session
    remote, foreign_url = f"{REMOTE_URL}/download", foreign.origin + "/attachment"
    if how == "click":
        session.execute("""const a = document.createElement('a'); a.id = 'save'; a.textContent = 'save';
                           a.href = arguments[0]; document.body.prepend(a);""", remote)
        session.find("#save").click()
        # WebKit writes into a ".wkdownload" file beside the chosen name and moves it there when done.
        saved = poll(lambda: files_in(downloads, chosen),
                     until=lambda files: files and not any(f.endswith(".wkdownload") for f in files), timeout=15)
        assert saved == ["chosen/remote-report.txt"]
        content = poll(lambda: (chosen / "remote-report.txt").read_bytes(), until=bool, timeout=15)
        assert content == b"a file from the remote application\n"
    else:
        session.execute("const remote = arguments[0], foreign = arguments[1]; let a, f;" + how, remote, foreign_url)
        if "foreign" in case:
            wait_until(lambda: "/attachment" in foreign.requests, what="the attachment to be asked for")
        assert poll(lambda: files_in(downloads, chosen), until=bool, timeout=5) == []
    assert not asks or files_in(downloads) == []
