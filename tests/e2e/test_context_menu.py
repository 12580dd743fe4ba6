"""Vorn's own context menu, right-clicked with the real pointer: the exact entries for each kind
of spot on the page (as the test build writes them down), Open Link in Browser reaching the
browser, a page's own contextmenu handler winning, and the spelling entries of a misspelt word."""

import subprocess

import pytest

from conftest import wait_for_remote_page
from harness import poll, wait_until
from page_pointer import PagePointer
from signin_support import wait_for_launch
from window_manager import WindowManager

LINK = "http://127.0.0.1:9/from-the-menu"
IMAGE = ("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='40' height='40'%3E"
         "%3Crect width='40' height='40' fill='teal'/%3E%3C/svg%3E")

SPOTS = f"""
document.body.insertAdjacentHTML('afterbegin', `
  <p id="plain">Plain text of the page</p>
  <p><a id="link" href="{LINK}">a link to elsewhere</a></p>
  <p><img id="image" src="{IMAGE}" width="40" height="40" alt="a square"></p>
  <p id="selected">Some selected words</p>
  <p><textarea id="field" rows="2" cols="30" spellcheck="true"></textarea></p>
  <p id="own">A spot with a menu of its own</p>`);
window.__own_menus = 0;
document.getElementById('own').addEventListener('contextmenu', e => {{
  e.preventDefault();
  window.__own_menus += 1;
}});
"""

CLOSED = "(closed)"
EDITING = ["Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete", "-", "Select All"]
INSPECT = ["-", "Inspect Element"]  # test builds have the developer tools


class Menus:
    """Right-clicks spots of the page and reads back the menu that was built for each."""

    def __init__(self, app, session, log):
        self.app = app
        self.session = session
        self.log = log
        session.execute(SPOTS)
        # No window manager: keys go to the window under the pointer, which stays on the page.
        window = wait_until(lambda: WindowManager.windows("Vorn"), what="the window")[0]
        self.pointer = PagePointer(session, window)

    @staticmethod
    def press(*keys):
        WindowManager.press(*keys)

    def _log(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def lines(self):
        """The menus shown so far, one line of tab-separated entries each."""
        return [line for line in self._log() if line != CLOSED]

    def closed(self):
        return self._log().count(CLOSED)

    def open(self, css, at=None):
        before = len(self.lines())
        self.pointer.right_click(css, at)
        lines = poll(self.lines, until=lambda got: len(got) > before)
        assert len(lines) == before + 1, f"no menu, or more than one, for {css}"
        return lines[-1].split("\t")

    def close(self):
        before = self.closed()
        # The menu is up when its line is written; Esc is pressed again should one be lost.
        wait_until(lambda: self.closed() > before or self.press("Escape"),
                   interval=0.5, what="the menu to close")


@pytest.fixture
def start(tmp_path, launch_app):
    def start_in(lang):
        log = tmp_path / "menus.log"
        app = launch_app(env={"VORN_TEST_CONTEXT_MENU_LOG": str(log), "LANG": lang, "LANGUAGE": ""})
        return Menus(app, wait_for_remote_page(app.session), log)
    return start_in


@pytest.fixture
def menus(start):
    return start("en_US.UTF-8")


def select(session, css):
    session.execute("getSelection().selectAllChildren(document.querySelector(arguments[0]))", css)


def test_the_entries_by_what_is_under_the_pointer(menus):
    cases = [  # spot, prepared how, the exact entries
        ("#plain", None, ["Reload", "Print…"] + INSPECT),
        ("#link", None, ["Open Link in Browser", "Copy Link Address"] + INSPECT),
        ("#image", None, ["Copy Image", "Copy Image Address"] + INSPECT),
        ("#selected", select, ["Copy"] + INSPECT),
        ("#field", None, EDITING + INSPECT),
    ]
    for css, prepare, entries in cases:
        if prepare:
            prepare(menus.session, css)
        assert menus.open(css) == entries, css
        menus.close()
        menus.session.execute("getSelection().removeAllRanges()")


def test_open_link_in_browser_starts_the_browser(menus):
    assert menus.open("#link")[0] == "Open Link in Browser"
    before = menus.closed()
    menus.press("Down", "Return")
    assert wait_for_launch(menus.app.desktop, 1) == [LINK]
    assert menus.closed() == before + 1


def test_a_pages_own_menu_wins(menus):
    before = len(menus.lines())
    menus.pointer.right_click("#own")
    assert poll(lambda: menus.session.execute("return window.__own_menus"), until=bool) == 1
    # The next menu is the plain spot's: none was built for the page's own.
    assert menus.open("#plain")[:2] == ["Reload", "Print…"]
    assert len(menus.lines()) == before + 1
    menus.close()


@pytest.mark.parametrize("lang, dictionary", [("en_US.UTF-8", True), ("xx_YY.UTF-8", False)])
def test_a_misspelt_word_gets_the_spelling_entries_first(start, lang, dictionary):
    menus = start(lang)
    menus.pointer.click("#field")
    assert subprocess.run(["xdotool", "type", "--delay", "30", "Ths is wrng "],
                          timeout=60).returncode == 0
    assert poll(lambda: menus.session.execute("return document.getElementById('field').value"),
                until=lambda v: v == "Ths is wrng ") == "Ths is wrng "
    entries = menus.open("#field", at=(14, 10))  # on the first word
    menus.close()
    tail = EDITING + INSPECT
    assert entries[-len(tail):] == tail
    if not dictionary:
        # No dictionary for the locale: nothing is marked, and the menu is the field's alone.
        assert entries == tail
        return
    spelling = entries[:-len(tail)]
    assert spelling[-4:] == ["-", "Ignore Spelling", "Learn Spelling", "-"], entries
    suggestions = spelling[:-4]
    assert "This" in suggestions, entries
