"""Live pages in a development build: the pages come from the page folder at request time, by the
rules of the embedded table, and the window reloads when they change.

Runs against a build with VORN_LIVE_PAGES (`cmake --preset test-live`, then
`tests/e2e/run build/test-live -- tests/e2e/test_live_pages.py`); skipped for other builds. The
app serves a copy of the page folder, so the tests never touch the sources.
"""

import os
import shutil
import time
from pathlib import Path

import pytest

from conftest import APP_ORIGIN, REMOTE_URL
from harness import poll, wait_until
from window_capture import capture_window, shows_dark_text

ROOT = Path(__file__).resolve().parents[2]


def _live_pages_build():
    cache = Path(os.environ.get("VORN_E2E_BUILD_DIR", "")) / "CMakeCache.txt"
    return cache.is_file() and "VORN_LIVE_PAGES:BOOL=ON" in cache.read_text(errors="replace")


pytestmark = pytest.mark.skipif(not _live_pages_build(), reason="not a build with live pages")

LIVE_PAGE = """<!DOCTYPE html>
<title>live</title>
<p id="text">{text}</p>
<script>
  sessionStorage.loads = String(Number(sessionStorage.loads || 0) + 1);
  window.sameDocument = true;
</script>
"""


@pytest.fixture
def pages(tmp_path):
    """A copy of the page folder with a page of the test, beside files it must never serve."""
    folder = tmp_path / "pages"
    shutil.copytree(ROOT / "webapp", folder, symlinks=True)
    (folder / "live.html").write_text(LIVE_PAGE.format(text="first"))
    (tmp_path / "secret.txt").write_text("secret beside the page folder")
    (tmp_path / "outside").mkdir()
    (tmp_path / "outside" / "secret.txt").write_text("secret in another folder")
    (folder / "leak.txt").symlink_to(tmp_path / "secret.txt")
    (folder / "leak-relative.txt").symlink_to(Path("..") / "secret.txt")
    (folder / "leak-folder").symlink_to(tmp_path / "outside")
    return folder


@pytest.fixture
def session(launch_app, pages):
    app = launch_app(env={"VORN_TEST_PAGE_FOLDER": str(pages)})
    wait_until(lambda: app.session.url.startswith(REMOTE_URL), what="the hand-over to the remote page")
    return app.session


def open_live_page(session):
    session.navigate(APP_ORIGIN + "/live.html")
    poll(lambda: session.execute("return document.readyState"), until=lambda s: s == "complete")
    return session.execute("return Number(sessionStorage.loads)")


def shown_text(session):
    try:
        return session.execute("const p = document.getElementById('text'); return p && p.textContent")
    except Exception:  # the page is being replaced
        return None


def replace_like_an_editor(path, text):
    """Writes a temporary file and renames it over the page, as most editors save."""
    temporary = path.with_name(path.name + ".swp")
    temporary.write_text(text)
    temporary.replace(path)


def loads(session):
    """How often the live page has loaded in this window; None while it is being replaced."""
    try:
        return session.execute("return Number(sessionStorage.loads)")
    except Exception:
        return None


def test_an_edited_page_shows_without_a_restart(session, pages):
    first_loads = open_live_page(session)
    assert shown_text(session) == "first"

    (pages / "live.html").write_text(LIVE_PAGE.format(text="second"))
    assert poll(lambda: shown_text(session), until=lambda t: t == "second") == "second"
    replace_like_an_editor(pages / "live.html", LIVE_PAGE.format(text="third"))
    assert poll(lambda: shown_text(session), until=lambda t: t == "third") == "third"
    # Each save gives several file events and one reload.
    time.sleep(1.0)
    assert poll(lambda: loads(session), until=lambda n: n is not None) == first_loads + 2
    assert session.url == APP_ORIGIN + "/live.html"

    # A folder made later is watched too.
    (pages / "more").mkdir()
    time.sleep(1.0)
    before = poll(lambda: loads(session), until=lambda n: n is not None)
    (pages / "more" / "style.css").write_text("p { color: green; }")
    assert poll(lambda: loads(session), until=lambda n: n == before + 1) == before + 1


def test_a_start_page_of_the_folder_that_does_not_hand_over_is_shown(launch_app, pages, artifacts):
    # The window keeps its page unshown while the start page hands over; one that stays is seen.
    (pages / "index.html").write_text('<!DOCTYPE html><title>stays</title>'
                                      '<h1 style="color: #000; font-size: 64px">Staying here</h1>')
    session = launch_app(env={"VORN_TEST_PAGE_FOLDER": str(pages)}).session
    assert poll(lambda: session.execute("return document.title"), until=lambda t: t == "stays")
    image = artifacts / "staying-start-page.png"
    assert poll(lambda: shows_dark_text(capture_window("Vorn", image)), until=bool), \
        f"the start page is not drawn; see {image}"
    assert session.url == APP_ORIGIN + "/"


def test_a_remote_page_is_not_reloaded(session, pages):
    session.execute("window.sameDocument = true")
    (pages / "live.html").write_text(LIVE_PAGE.format(text="changed"))
    time.sleep(1.5)  # ten times the quiet period that the reload waits for
    assert session.url.startswith(REMOTE_URL)
    assert session.execute("return window.sameDocument === true")


def fetch(session, path):
    return session.execute_async(
        "const done = arguments[arguments.length - 1];"
        "fetch(arguments[0]).then(async r => done({status: r.status,"
        " type: r.headers.get('Content-Type'), body: await r.text()}),"
        " e => done({error: String(e)}));", path)


def test_requests_are_answered_by_the_embedded_tables_rules(session, pages):
    open_live_page(session)
    start_page = (pages / "index.html").read_text().replace("@VORN_REMOTE_URL@", REMOTE_URL)
    cases = [  # path -> type and body of the answer, None for the start page
        ("/live", "text/html", (pages / "live.html").read_text()),
        ("/app.js?v=1", "text/javascript", (pages / "app.js").read_text()),
        ("/examples%2Fexternal-url.html", "text/html", None),  # checked below: placeholder replaced
        ("/missing.js", "text/html", start_page),
        # Outside the page folder: answered as a missing asset is, with the start page.
        ("/..%2Fsecret.txt", "text/html", start_page),
        ("/examples/..%2F..%2Fsecret.txt", "text/html", start_page),
        ("/leak.txt", "text/html", start_page),
        ("/leak-relative.txt", "text/html", start_page),
        ("/leak-folder/secret.txt", "text/html", start_page),
    ]
    for path, content_type, body in cases:
        answer = fetch(session, path)
        assert answer.get("status") == 200, path
        assert answer["type"] == content_type, path
        if body is not None:
            assert answer["body"] == body, path
        assert "secret" not in answer["body"], path
    external = fetch(session, "/examples%2Fexternal-url.html")["body"]
    assert REMOTE_URL in external and "@VORN_REMOTE_URL@" not in external

    # The build's generated files and extra assets come from where the build writes them.
    client = fetch(session, "/vendor/supabase.js")
    assert client["type"] == "text/javascript" and "createClient" in client["body"]
    settings = fetch(session, "/supabase-config.js")
    assert "http://127.0.0.1:47480" in settings["body"]
    fixture = fetch(session, "/demo.html")
    assert fixture["body"] == (ROOT / "tests" / "fixtures" / "webapp" / "demo.html").read_text()
