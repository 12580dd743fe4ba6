"""The View menu's shortcuts, typed into the window as a user types them: reload, developer tools,
and the zoom keys that the menu leaves to the page."""

from harness import poll


def css_width(session):
    """The page's width in CSS pixels, which shrinks as the page zoom grows."""
    return session.execute("return window.innerWidth")


def css_height(session):
    return session.execute("return window.innerHeight")


def test_zoom_keys_reach_the_page_and_reload_keys_reload(window_manager, session):
    window_manager.focus()
    actual = css_width(session)
    session.execute("window.__keys = []; document.addEventListener('keydown', e => {"
                    " if (e.ctrlKey && e.key.length === 1) window.__keys.push(e.key); })")
    # The zoom items keep no shortcuts: each key reaches the page, and the zoom stays as it was.
    for key, page_key in (("ctrl+plus", "+"), ("ctrl+equal", "="), ("ctrl+minus", "-"),
                          ("ctrl+KP_Add", "+"), ("ctrl+0", "0")):
        session.execute("window.__keys = []")
        window_manager.press(key)
        assert poll(lambda: session.execute("return window.__keys"), until=bool) == [page_key], key
        assert css_width(session) == actual, key

    for key in ("ctrl+r", "F5"):
        session.execute("window.__before_reload = true")
        window_manager.press(key)
        assert poll(lambda: session.execute("return window.__before_reload === undefined && "
                                            "document.readyState === 'complete'"), until=bool), key


def test_the_developer_tools_shortcut_toggles_the_inspector(window_manager, session):
    window_manager.focus()
    page_only = css_height(session)
    # The inspector opens docked in the window, below the page, which gets the less room.
    window_manager.press("ctrl+shift+i")
    assert poll(lambda: css_height(session), until=lambda h: h < page_only - 100) < page_only - 100
    window_manager.press("ctrl+shift+i")
    assert poll(lambda: css_height(session), until=lambda h: h == page_only) == page_only
