"""The window's top frame shows only the application's pages and the remote application's: a
document of any other origin that reaches it, however it got there, is replaced by the remote
application's page; a remote page that keeps sending the window away ends on the error page; a
redirect of the top frame that the web view does not follow shows the error page, never the web
view's own text."""

import pytest

from accessibility import page_title
from conftest import APP_ORIGIN, REMOTE_URL
from harness import poll, remote_requests, wait_until
from test_unreachable_remote import ERROR_PAGE, current_address, remote, remote_page_with_bridge  # noqa: F401

RELOADS_ALLOWED = 3
HOME = REMOTE_URL + "/"
# A third-party frame of the remote page whose link sends the whole window to about:blank.
BLANK_LINK_FRAME = '<!DOCTYPE html><a id="go" target="_top" href="about:blank">go</a>'

# (case, how the remote page's window goes to about:blank: by a script the remote page runs, or
# "frame click" for a user's click in a third-party frame)
LEAVINGS = [
    ("link clicked in a third-party frame", "frame click"),
    ("location set by script", "location.href = 'about:blank'"),
    ("window opened in its own place by script", "open('about:blank', '_top')"),
    ("meta refresh", "document.head.insertAdjacentHTML('beforeend', "
                     "'<meta http-equiv=\"refresh\" content=\"0; url=about:blank\">')"),
]


def loads_of_home():
    return remote_requests(REMOTE_URL).count("/")


def error_page_text(session):
    """The error page's heading and host, once the window shows it."""
    wait_until(lambda: current_address(session) == ERROR_PAGE, timeout=60, what="the error page")
    return session.execute("return [document.querySelector('h1').textContent,"
                           " document.querySelector('.host')?.textContent ?? null, document.body.textContent]")


@pytest.mark.parametrize("case,how", LEAVINGS, ids=[c[0] for c in LEAVINGS])
def test_a_document_of_neither_origin_in_the_top_frame_is_replaced_by_the_remote_page(
        session, page_server, case, how):
    loads = loads_of_home()
    session.execute("window.__before = true")
    if how == "frame click":
        framed = page_server(BLANK_LINK_FRAME, tls=True)  # a frame of an https page is https too
        session.execute("""const frame = document.createElement('iframe'); frame.id = 'framed';
                           frame.src = arguments[0]; document.body.append(frame);""", framed.url)
        session.switch_to_frame(session.find("#framed"))
        wait_until(lambda: session.execute("return !!document.getElementById('go')"), what="the frame's link")
        session.find("#go").click()
        session.switch_to_top()
    else:
        session.execute(how)
    assert poll(lambda: current_address(session), until=lambda url: url == HOME) == HOME
    assert poll(lambda: remote_page_with_bridge(session), until=bool)
    assert session.execute("return window.__before === undefined")
    assert loads_of_home() == loads + 1


def test_a_remote_page_that_keeps_leaving_ends_on_the_error_page_and_reload_loads_it(
        app, session, remote, window_manager):
    before = loads_of_home()
    remote("leave-window")
    session.execute("location.reload()")
    # The driver is left alone while the window goes to and fro: the reload and the budget's
    # loads, and none after the error page.
    assert poll(lambda: loads_of_home() - before, until=lambda n: n > 1 + RELOADS_ALLOWED,
                timeout=10) == 1 + RELOADS_ALLOWED
    assert poll(lambda: page_title(app.pid), until=lambda title: title == "Page not shown") == "Page not shown"
    assert error_page_text(session)[:2] == ["This page cannot be shown here", None]

    remote("serve")
    window_manager.focus()
    window_manager.press("ctrl+r")
    assert poll(lambda: remote_page_with_bridge(session), until=bool)
    assert session.url == HOME


# WebKit's own texts for the refusals below, which named the wrong cause under the redirect's target.
WEBKIT_TEXTS = ["Not allowed to use restricted network port", "Redirection to URL with a scheme that is not HTTP(S)"]
REFUSED = ("This page cannot be shown here", None)
# (where the remote origin redirects its top frame, the error page's heading and host, where its
# button goes)
REFUSED_REDIRECTS = [
    (f"{APP_ORIGIN}/launcher.html", REFUSED, HOME),
    ("data:text/html,<p>elsewhere</p>", REFUSED, HOME),
    ("about:blank", REFUSED, HOME),
    # A port that web browsers never connect to (one of another kind of service).
    ("https://127.0.0.1:6000/", ("This address cannot be reached", "127.0.0.1:6000"), ERROR_PAGE),
]


@pytest.mark.parametrize("target,shown,retried", REFUSED_REDIRECTS, ids=[c[0] for c in REFUSED_REDIRECTS])
def test_a_redirect_of_the_top_frame_that_is_not_followed_shows_the_error_page(session, target, shown, retried):
    session.execute("location.href = arguments[0]", f"{REMOTE_URL}/redirect?to={target}")
    heading, host, text = error_page_text(session)
    assert (heading, host) == shown
    assert not [t for t in WEBKIT_TEXTS if t in text]
    session.execute("window.__before = true")
    session.find("#error-page-action").click()
    assert poll(lambda: current_address(session) == retried and
                session.execute("return window.__before === undefined"), until=bool)
