"""The View menu's shortcuts, typed into the window as a user types them: zoom and reload."""

from harness import poll


def css_width(session):
    """The page's width in CSS pixels, which shrinks as the page zoom grows."""
    return session.execute("return window.innerWidth")


def css_height(session):
    return session.execute("return window.innerHeight")


def test_zoom_and_reload_shortcuts(window_manager, session):
    window_manager.focus()
    actual = css_width(session)

    steps = [  # keys -> zoom level they lead to
        (["ctrl+plus"], 1.1),
        (["ctrl+equal"], 1.25),
        (["ctrl+0"], 1.0),
        (["ctrl+minus", "ctrl+minus"], 0.8),
        (["ctrl+KP_Add"], 0.9),
        (["ctrl+0"], 1.0),
    ]
    for keys, level in steps:
        window_manager.press(*keys)
        expected = round(actual / level)
        width = poll(lambda: css_width(session), until=lambda w: abs(w - expected) <= 1)
        assert abs(width - expected) <= 1, (keys, level, width, expected)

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
