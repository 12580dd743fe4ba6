"""Helpers of the sign-in tests: the auth stand-in's control, the fake browser's record, walking a
sign-in address by hand, reading the page's session, and checks that no secret leaks to the
console or to disk.

Secrets read here (tokens, codes, verifiers) are only ever compared, never printed: assertion
messages name what leaked, not its value.
"""

import json
import os
import subprocess
import sys
import urllib.request
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

from conftest import APP_ORIGIN
from harness import ROOT, poll, wait_until
from webdriver import ELEMENT_KEY

sys.path.insert(0, str(ROOT / "tests" / "servers"))
from fake_browser import walk_provider  # noqa: E402

AUTH_URL = os.environ.get("VORN_E2E_AUTH_URL", "http://127.0.0.1:47480")
CALLBACK = "vorn://oauth/callback"
# The legacy slot in which the client keeps the verifier of the latest sign-in address.
VERIFIER_KEY = "sb-127-auth-token-code-verifier"
SESSION_KEY = "sb-127-auth-token"
DEFAULT_USER = {"name": "Test User", "email": "test.user@example.com", "avatar": True}

_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


# -- auth stand-in ----------------------------------------------------------------------------

def control(**fields):
    """Changes the auth stand-in's behaviour (see tests/servers/README.md) and gives its report."""
    request = urllib.request.Request(f"{AUTH_URL}/__control", data=json.dumps(fields).encode(),
                                     method="POST", headers={"Content-Type": "application/json"})
    with _opener.open(request, timeout=10) as response:
        return json.load(response)


def report():
    with _opener.open(f"{AUTH_URL}/__control", timeout=10) as response:
        return json.load(response)


def reset_standin():
    control(mode="normal", user=DEFAULT_USER, reset_seen=True)


# -- fake browser -----------------------------------------------------------------------------

def browser_launches(desktop):
    """The addresses the desktop's default browser was started with, in order."""
    if not desktop.browser_log.exists():
        return []
    return [json.loads(line)["url"] for line in desktop.browser_log.read_text().splitlines() if line]


def wait_for_launch(desktop, count):
    """The browser's addresses once it has been started `count` times."""
    launches = poll(lambda: browser_launches(desktop), until=lambda got: len(got) >= count)
    assert len(launches) >= count, f"the browser was started {len(launches)} times, not {count}"
    return launches


def authorize_params(url):
    parts = urlsplit(url)
    assert f"{parts.scheme}://{parts.netloc}{parts.path}" == f"{AUTH_URL}/auth/v1/authorize"
    return {key: values[0] for key, values in parse_qs(parts.query, keep_blank_values=True).items()}


def walk(url, decision="allow"):
    """Answers the provider's consent page for `url` like a user would; gives the callback link."""
    link = walk_provider(url, decision)
    assert link.startswith(CALLBACK + "?")
    return link


def authorize_url_with_challenge(challenge):
    """A sign-in address as another client would make it, with a proof key this app never made."""
    return (f"{AUTH_URL}/auth/v1/authorize?provider=google&redirect_to=vorn%3A%2F%2Foauth%2Fcallback"
            f"&code_challenge={challenge}&code_challenge_method=s256")


def code_of(link):
    return parse_qs(urlsplit(link).query)["code"][0]


def deliver(desktop, link):
    """Hands `link` to the running app by a second start, as the desktop does."""
    assert desktop.run(desktop.binary, link) == 0


# -- pages ------------------------------------------------------------------------------------

def open_page(session, path):
    session.navigate(APP_ORIGIN + path)
    poll(lambda: session.execute("return document.readyState"), until=lambda s: s == "complete")
    assert session.url == APP_ORIGIN + path


def log_status_changes(session, css):
    """Writes every text that the element `css` shows from now on to the console as
    `status: TEXT`, starting with the current one, so that texts shown only briefly before a
    navigation can be checked in the app's output."""
    session.execute("""
        const element = document.querySelector(arguments[0]);
        console.log('status: ' + element.textContent);
        new MutationObserver(() => console.log('status: ' + element.textContent))
          .observe(element, {childList: true, characterData: true, subtree: true});""", css)


def statuses(app):
    return [line.split("status: ", 1)[1] for line in console(app).splitlines() if "status: " in line]


def send_keys(session, css, text):
    """Types `text` into the element `css` (WebDriver key codes allowed, e.g. "\\ue007" for Enter)."""
    answer = session._post("element", {"using": "css selector", "value": css})
    session._post(f"element/{answer[ELEMENT_KEY]}/value", {"text": text})


def record_callbacks(session):
    """Has the page keep every `oauth-callback` payload in `window.__callbacks`."""
    assert session.settle("""__NATIVE__.event.listen('oauth-callback',
        event => (window.__callbacks = window.__callbacks || []).push(event.payload)).then(() => true)"""
                          ) == {"value": True}


def page_secrets(session):
    """The access and refresh tokens of the page's current session (empty when there is none)."""
    answer = session.settle("""import('/auth.js').then(auth => auth.supabase.auth.getSession())
        .then(({data}) => data.session ? [data.session.access_token, data.session.refresh_token] : [])""")
    return answer["value"]


def waiting_verifier(session):
    """The proof-key verifier of the page's latest sign-in address, from the session store."""
    answer = session.settle(f"""import('/session-store.js')
        .then(store => store.sessionStore.getItem('{VERIFIER_KEY}'))""")
    stored = answer["value"]
    assert stored, "no verifier is stored while a sign-in waits"
    return json.loads(stored).split("/")[0]


def local_storage(session):
    return session.execute("return Object.fromEntries(Object.entries(localStorage))")


# -- leaks ------------------------------------------------------------------------------------

def console(app):
    """What the app wrote (web view console lines included) and what second starts wrote."""
    paths = [app.stdout, app.stderr, app.desktop.base / "commands.log"]
    return "".join(path.read_text(errors="replace") for path in paths if path.exists())


def assert_not_in_console(app, secrets):
    """No secret, and no callback link or payload at all, in the output of the app."""
    text = console(app)
    for name, value in secrets.items():
        assert value and value not in text, f"the {name} is in the app's output"
    for marker in (CALLBACK + "?", "code=", "access_token", "refresh_token"):
        assert marker not in text, f"{marker!r} is in the app's output"


def files_holding(folders, secrets):
    """(file, secret name, encoding) for every secret found in a file under `folders`."""
    found = []
    patterns = {(name, encoding): value.encode(encoding)
                for name, value in secrets.items() for encoding in ("utf-8", "utf-16-le")}
    for folder in folders:
        for path in Path(folder).rglob("*"):
            if not path.is_file() or path.is_symlink():
                continue
            data = path.read_bytes()
            found += [(str(path.relative_to(folder)), name, encoding)
                      for (name, encoding), pattern in patterns.items() if pattern in data]
    return found


# -- a session bus without a keyring ----------------------------------------------------------

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class BusWithoutKeyring:
    """A private session bus with no services to activate: no Secret Service answers on it."""

    def __init__(self, folder):
        folder = Path(folder)
        folder.mkdir(parents=True, exist_ok=True)
        socket = folder / "bus"
        config = folder / "bus.conf"
        config.write_text(BUS_CONFIG.format(socket=socket))
        self.address = f"unix:path={socket}"
        self._daemon = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_until(lambda: socket.exists(), what="the private bus")

    def close(self):
        self._daemon.terminate()
        self._daemon.wait(timeout=10)


def binary_on_switchable_bus(folder, binary):
    """A stand-in for the app's binary that runs it on the bus named in `folder`/bus-address while
    that file exists, and on the ordinary session bus otherwise. Second starts go through it too,
    so they find the running instance on the same bus."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    switch = folder / "bus-address"
    wrapper = folder / "vorn-on-bus"
    wrapper.write_text(
        "#!/bin/sh\n"
        f"if [ -f '{switch}' ]; then\n"
        f"  DBUS_SESSION_BUS_ADDRESS=\"$(cat '{switch}')\"; export DBUS_SESSION_BUS_ADDRESS\n"
        "fi\n"
        f"exec '{binary}' \"$@\"\n")
    wrapper.chmod(0o755)
    return wrapper, switch
