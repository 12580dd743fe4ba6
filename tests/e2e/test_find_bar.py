"""The find bar in the real window, driven by the keys a user types: the count, next and previous
around the end, no match, Esc giving the page back its focus, and a new page searched again."""

import accessibility
from conftest import APP_ORIGIN, REMOTE_URL
from harness import poll, wait_until

BAR = "Find in page"

# Three matches of "apple" in three elements, so the selected match can be told apart.
FRUIT = """
document.body.insertAdjacentHTML('beforeend',
  '<p id="m1">An apple</p><p id="m2">a pear, an APPLE</p><p id="m3">pineApple</p>');
window.__typed = [];
document.addEventListener('keydown', e => {
  if (!['Control', 'Shift', 'Alt'].includes(e.key)) window.__typed.push(e.key);
});
"""


def status(app):
    """The text beside the find bar's entry, or None while the bar is not showing."""
    bar = accessibility.bar_named(app.pid, BAR)
    if bar is None:
        return None
    texts = accessibility.label_texts(bar)
    return texts[0] if texts else ""


def selected_match(session):
    return session.execute("const s = getSelection(); return s.rangeCount && s.toString() ? "
                           "s.anchorNode.parentElement.id : null")


def open_and_type(window_manager, app, text):
    window_manager.press("ctrl+f")
    wait_until(lambda: status(app) is not None, what="the find bar")
    window_manager.press("ctrl+a")
    for key in text:
        window_manager.press(key)


def test_find_counts_steps_around_and_gives_the_focus_back(window_manager, app, session):
    window_manager.focus()
    session.execute(FRUIT)
    open_and_type(window_manager, app, "apple")
    assert poll(lambda: status(app), until=lambda s: s == "3 matches") == "3 matches"
    # Typing went to the bar, not to the page.
    assert session.execute("return window.__typed") == []
    assert poll(lambda: selected_match(session), until=bool) == "m1"

    steps = [  # key -> the match selected after it, wrapping around at either end
        ("Return", "m2"), ("ctrl+g", "m3"), ("F3", "m1"),
        ("shift+Return", "m3"), ("ctrl+shift+g", "m2"), ("shift+F3", "m1"),
    ]
    for key, match in steps:
        window_manager.press(key)
        assert poll(lambda: selected_match(session), until=lambda m: m == match) == match, key
    assert status(app) == "3 matches"

    accessibility.press(accessibility.bar_named(app.pid, BAR), "Next")
    assert poll(lambda: selected_match(session), until=lambda m: m == "m2") == "m2"

    window_manager.press("Escape")
    assert poll(lambda: status(app), until=lambda s: s is None) is None
    # The page has the focus again: the next key reaches it.
    window_manager.press("x")
    assert poll(lambda: session.execute("return window.__typed"), until=bool) == ["x"]


def test_a_word_without_a_match(window_manager, app, session):
    window_manager.focus()
    open_and_type(window_manager, app, "zqx")
    assert poll(lambda: status(app), until=lambda s: s == "No matches") == "No matches"
    # Clearing the entry clears the label; the close button closes the bar.
    window_manager.press("BackSpace", "BackSpace", "BackSpace")
    assert poll(lambda: status(app), until=lambda s: s == "") == ""
    accessibility.press(accessibility.bar_named(app.pid, BAR), "Close")
    assert poll(lambda: status(app), until=lambda s: s is None) is None


def test_the_bar_stays_open_and_searches_the_next_page(window_manager, app, session):
    window_manager.focus()
    # The first page has no "home"; the other page links back to it.
    open_and_type(window_manager, app, "home")
    assert poll(lambda: status(app), until=lambda s: s == "No matches") == "No matches"

    session.navigate(f"{REMOTE_URL}/other")
    assert poll(lambda: status(app), until=lambda s: s == "1 match") == "1 match"
    # Vorn's own pages are searched too: the sign-in page has no "home".
    session.navigate(f"{APP_ORIGIN}/login.html")
    assert poll(lambda: status(app), until=lambda s: s == "No matches") == "No matches"
