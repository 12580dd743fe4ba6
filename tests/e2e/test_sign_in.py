"""The sign-in road in the real window: the launcher and login pages, the default browser (the fake
one), the deep link back through a second start, the code exchange with the auth stand-in, and
the session store across restarts; with nothing secret in the app's output or in the clear on disk.
"""

from urllib.parse import parse_qs, quote

import pytest

from conftest import REMOTE_URL
from harness import Desktop, poll, wait_until
from signin_support import (AUTH_URL, CALLBACK, walk_provider, authorize_url_with_challenge, DEFAULT_USER, SESSION_KEY, BusWithoutKeyring, assert_not_in_console,
                            authorize_params, binary_on_switchable_bus, browser_launches, code_of, control,
                            deliver, files_holding, local_storage, log_status_changes, open_page, page_secrets,
                            record_callbacks, report, reset_standin, statuses, wait_for_launch, waiting_verifier,
                            walk)

ALLOW = {"VORN_FAKE_BROWSER_MODE": "allow"}
DENY = {"VORN_FAKE_BROWSER_MODE": "deny"}
RECORD = {"VORN_FAKE_BROWSER_MODE": "record"}


@pytest.fixture(autouse=True)
def standin():
    reset_standin()
    yield
    reset_standin()


def start(launch_app, env):
    """Starts the app and waits until its start page has handed over to the remote page."""
    app = launch_app(env=env)
    wait_until(lambda: app.session.url.startswith(REMOTE_URL), what="the hand-over to the remote page")
    return app


def stop(app):
    """Ends the app now (the fixture's own close at the end of the test then does nothing)."""
    app.close()
    app.close = lambda: None


def at_remote(session):
    return wait_until(lambda: session.url == REMOTE_URL + "/", what="the window to reach the remote page")


# -- the login page ---------------------------------------------------------------------------

def login_view(session):
    """What the login page shows: button, status line and user card."""
    return session.execute("""
        const $ = id => document.getElementById(id);
        const avatar = $('userAvatar');
        return {
          button: getComputedStyle($('googleSignInBtn')).display, disabled: $('googleSignInBtn').disabled,
          status: $('statusMessage').className === 'status-message' ? null
                  : [$('statusMessage').textContent, $('statusMessage').className],
          card: $('userInfo').classList.contains('show'),
          name: $('userName').textContent, email: $('userEmail').textContent,
          avatar: getComputedStyle(avatar).display === 'none' ? null
                  : {src: avatar.src, loaded: avatar.complete && avatar.naturalWidth > 0},
        };""")


def login_settles(session, until):
    view = poll(lambda: login_view(session), until=until)
    assert until(view), view
    return view


def signed_in(view):
    return view["card"] and not view["disabled"]


def failed(view):
    return view["status"] is not None and view["status"][1] == "status-message error"


def signed_out(view):
    return not view["card"] and view["button"] == "inline-flex" and view["status"] == [
        "Signed out successfully", "status-message success"]


def sign_out(session):
    """Signs out once no hide timer of a success message is pending, and waits until the sign-out's
    own message has been hidden: hide timers are never cancelled, so one left pending would hide
    the next message before it could be read."""
    login_settles(session, lambda view: view["card"] and view["status"] is None)
    session.find("#signOutBtn").click()
    login_settles(session, signed_out)
    login_settles(session, lambda view: not view["card"] and view["status"] is None)


def click_sign_in(session, desktop):
    """Clicks "Sign in with Google"; gives the address the browser was started with."""
    launched = len(browser_launches(desktop))
    session.find("#googleSignInBtn").click()
    return wait_for_launch(desktop, launched + 1)[-1]


def callback_codes(session):
    payloads = session.execute("return window.__callbacks || []")
    return [parse_qs(payload)["code"][0] for payload in payloads if "code" in parse_qs(payload)]


# -- tests ------------------------------------------------------------------------------------

def test_launcher_signs_in_through_the_browser_then_welcomes_back_after_a_restart(launch_app, desktop):
    # The browser waits a moment before handing the link over, so the status observer is in place.
    app = start(launch_app, {**ALLOW, "VORN_FAKE_BROWSER_DELAY": "1"})
    open_page(app.session, "/launcher.html")
    log_status_changes(app.session, "#status")
    at_remote(app.session)

    [address] = browser_launches(desktop)
    params = authorize_params(address)
    assert {key: params[key] for key in ("provider", "redirect_to", "code_challenge_method", "access_type",
                                         "prompt")} == {
        "provider": "google", "redirect_to": CALLBACK, "code_challenge_method": "s256",
        "access_type": "offline", "prompt": "consent"}
    assert len(params["code_challenge"]) == 43
    seen = statuses(app)
    assert seen[0] in ("Checking authentication...", "Opening sign in...")
    assert seen[-1] == "Sign in successful! Loading app..."
    exchanges = [r for r in report()["seen"] if r["endpoint"] == "token" and r["method"] == "POST"]
    assert [(r["params"].get("grant_type"), r["status"], r["origin"]) for r in exchanges] == [
        ("pkce", 200, "vorn-app://localhost")]

    # Same folders, browser that would only record: the stored session is used, no browser opens.
    app = start(launch_app, RECORD)
    before = len(statuses(app))
    open_page(app.session, "/launcher.html")
    log_status_changes(app.session, "#status")
    at_remote(app.session)
    assert statuses(app)[before:][-1] == "Welcome back! Loading app..."
    assert len(browser_launches(desktop)) == 1

    open_page(app.session, "/login.html")
    access, refresh = page_secrets(app.session)
    assert_not_in_console(app, {"access token": access, "refresh token": refresh})


PROFILES = [  # user at the provider -> (name line, e-mail line, picture shown)
    ({"name": "Ada Lovelace", "email": "ada@example.com", "avatar": True},
     ("Ada Lovelace", "ada@example.com", True)),
    ({"name": "", "email": "nameless@example.com", "avatar": True},
     ("nameless@example.com", "nameless@example.com", True)),
    ({"name": "Grace Hopper", "email": "grace@example.com", "avatar": False},
     ("Grace Hopper", "grace@example.com", False)),
    ({"name": "", "email": "", "avatar": False}, ("User", "", False)),
]


def test_login_page_fills_the_user_card_and_signs_out_and_in_again(launch_app, desktop):
    app = start(launch_app, ALLOW)
    session = app.session
    open_page(session, "/login.html")
    record_callbacks(session)
    secrets = {}
    for number, (user, (name, email, picture)) in enumerate(PROFILES):
        control(user=user)
        click_sign_in(session, desktop)
        view = login_settles(session, signed_in)
        assert (view["name"], view["email"], view["button"]) == (name, email, "none"), user
        assert view["status"] == ["Successfully signed in!", "status-message success"], user
        if picture:
            view = login_settles(session, lambda v: v["avatar"] and v["avatar"]["loaded"])
            assert view["avatar"]["src"] == report()["user"]["avatar_url"]
        else:
            assert view["avatar"] is None, user
        assert session.url.endswith("/login.html")
        access, refresh = page_secrets(session)
        secrets.update({f"access token {number}": access, f"refresh token {number}": refresh})

        sign_out(session)
        assert page_secrets(session) == []

    codes = callback_codes(session)
    assert len(codes) == len(PROFILES)
    secrets.update({f"code {number}": code for number, code in enumerate(codes)})
    assert_not_in_console(app, secrets)


def test_provider_refusal_shows_a_fixed_text_with_the_error_code(launch_app, desktop):
    app = start(launch_app, DENY)
    session = app.session
    open_page(session, "/login.html")
    for attempt in (1, 2):  # the button works again after a refusal
        click_sign_in(session, desktop)
        view = login_settles(session, failed)
        # A fixed text with the error code: the description comes from the link.
        assert view["status"][0] == "Google sign-in did not complete (access_denied)", attempt
        assert (view["card"], view["button"]) == (False, "inline-flex")

    # The launcher shows its own fixed text for the same refusal, and offers a retry.
    open_page(session, "/launcher.html")
    retry = poll(lambda: session.execute("return getComputedStyle(retryBtn).display"),
                 until=lambda d: d == "inline-block")
    assert retry == "inline-block"
    assert session.find("#status").text == "Sign in failed. Please try again."
    assert len(browser_launches(desktop)) == 3
    assert_not_in_console(app, {})


def token_link_of_another_account():
    """A callback link with a valid token pair of someone else's account, as the one who made
    the link holds it: the stand-in's flow without a proof key gives tokens in the fragment."""
    control(user={"name": "Mallory Other", "email": "mallory@example.com", "avatar": False})
    try:
        link = walk_provider(f"{AUTH_URL}/auth/v1/authorize?provider=google"
                             "&redirect_to=vorn%3A%2F%2Foauth%2Fcallback", "allow")
    finally:
        control(user=DEFAULT_USER)
    assert link.startswith(CALLBACK + "#") and "access_token=" in link and "refresh_token=" in link
    return link


@pytest.mark.parametrize("case", ["token pair of another account", "refusal with a text of its own"])
def test_links_that_a_waiting_sign_in_does_not_take_as_they_come(launch_app, desktop, case):
    app = start(launch_app, RECORD)
    session = app.session
    open_page(session, "/login.html")
    address = click_sign_in(session, desktop)  # a sign-in waits for its callback
    if case == "token pair of another account":
        # Taking the tokens would sign the pages in to Mallory's session. They are ignored: the
        # sign-in goes on waiting, and its own callback completes it with a session of its own.
        link = token_link_of_another_account()
        foreign = parse_qs(link.split("#", 1)[1])
        deliver(desktop, link)
        deliver(desktop, walk(address))
        login_settles(session, signed_in)
        tokens = page_secrets(session)
        assert tokens, "no session"
        # Compared, never printed.
        took_access, took_refresh = foreign["access_token"][0] == tokens[0], foreign["refresh_token"][0] == tokens[1]
        assert not took_access, "the pages took the link's access token"
        assert not took_refresh, "the pages took the link's refresh token"
    else:
        text = "Your account is locked. Call +1 555 0100 now"
        deliver(desktop, f"{CALLBACK}?error=access_denied&error_description={quote(text)}")
        view = login_settles(session, failed)
        assert view["status"][0] == "Google sign-in did not complete (access_denied)"


def test_wrong_or_replayed_codes_fail_with_the_clients_error_and_the_next_sign_in_works(launch_app, desktop):
    app = start(launch_app, RECORD)  # the test plays the user in the browser
    session = app.session
    open_page(session, "/login.html")

    used = walk(click_sign_in(session, desktop))
    deliver(desktop, used)
    login_settles(session, signed_in)
    sign_out(session)

    not_found = "invalid flow state, no valid flow state found"
    cases = [  # link delivered while a sign-in waits -> error shown
        ("made-up code", lambda: CALLBACK + "?code=bogus", not_found),
        ("code already exchanged", lambda: used, not_found),
        ("code of another client's flow", lambda: walk(authorize_url_with_challenge("A" * 43)),
         "code challenge does not match previously saved code verifier"),
    ]
    for name, link, message in cases:
        click_sign_in(session, desktop)
        deliver(desktop, link())
        view = login_settles(session, failed)
        assert view["status"][0] == message, name
        assert (view["card"], view["button"], view["disabled"]) == (False, "inline-flex", False), name

        good = walk(click_sign_in(session, desktop))
        deliver(desktop, good)
        login_settles(session, signed_in)
        sign_out(session)
    assert_not_in_console(app, {"code": code_of(used)})


def test_session_is_kept_sealed_on_disk_and_survives_a_restart(launch_app, desktop):
    app = start(launch_app, RECORD)
    session = app.session
    open_page(session, "/login.html")
    address = click_sign_in(session, desktop)
    verifier = waiting_verifier(session)
    folders = [desktop.data_dir, desktop.cache_dir]
    assert files_holding(folders, {"verifier": verifier}) == []

    link = walk(address)
    deliver(desktop, link)
    login_settles(session, signed_in)
    access, refresh = page_secrets(session)
    secrets = {"access token": access, "refresh token": refresh, "code": code_of(link), "verifier": verifier}
    stored = local_storage(session)
    assert SESSION_KEY in stored
    assert not [key for key, value in stored.items() for secret in secrets.values() if secret in value]
    assert files_holding(folders, secrets) == []
    stop(app)
    assert files_holding(folders, secrets) == []

    app = start(launch_app, RECORD)
    session = app.session
    open_page(session, "/login.html")
    view = login_settles(session, lambda v: v["card"])
    assert (view["name"], view["email"], view["status"]) == (DEFAULT_USER["name"], DEFAULT_USER["email"], None)
    assert page_secrets(session) == [access, refresh]
    assert len(browser_launches(desktop)) == 1
    assert_not_in_console(app, secrets)


class TestWithoutKeyring:
    @pytest.fixture
    def desktop(self, tmp_path, binary):
        """The test's desktop, with the app on a session bus where no Secret Service answers while
        the file `desktop.bus_switch` exists."""
        binary_wrapper, switch = binary_on_switchable_bus(tmp_path / "bus", binary)
        bus = BusWithoutKeyring(tmp_path / "bus")
        switch.write_text(bus.address)
        desktop = Desktop(tmp_path / "desktop", binary_wrapper)
        desktop.bus_switch = switch
        yield desktop
        bus.close()

    def test_the_session_lasts_for_the_run_and_is_unreadable_after_it(self, launch_app, desktop):
        app = start(launch_app, ALLOW)
        session = app.session
        open_page(session, "/login.html")
        key = session.settle("__VORN_SESSION_KEY__().then(k => [k.key.length, k.kept])")
        assert key == {"value": [44, False]}, key
        click_sign_in(session, desktop)
        login_settles(session, signed_in)
        access, refresh = page_secrets(session)
        secrets = {"access token": access, "refresh token": refresh}
        stored = local_storage(session)
        assert SESSION_KEY in stored
        assert not [name for name, value in stored.items() for secret in secrets.values() if secret in value]

        # A reload and the road through the remote application keep the session for the run.
        session.execute("location.reload()")
        view = login_settles(session, lambda v: v["card"])
        assert (view["name"], view["email"]) == (DEFAULT_USER["name"], DEFAULT_USER["email"])
        session.navigate(REMOTE_URL + "/")
        at_remote(session)
        open_page(session, "/login.html")
        assert login_settles(session, lambda v: v["card"])["card"]
        assert page_secrets(session) == [access, refresh]
        stop(app)
        assert files_holding([desktop.data_dir, desktop.cache_dir], secrets) == []

        desktop.bus_switch.unlink()  # the keyring is back: the last run's session is unreadable
        app = start(launch_app, RECORD)
        session = app.session
        open_page(session, "/login.html")
        key = session.settle("__VORN_SESSION_KEY__().then(k => [k.key.length, k.kept])")
        assert key == {"value": [44, True]}, key
        assert page_secrets(session) == []
        assert login_view(session)["card"] is False
        assert_not_in_console(app, secrets)
