"""Reads and presses the app's native widgets through the accessibility bus (AT-SPI), which GTK
joins on the test's session bus: what a screen reader sees, the tests see."""

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The page's part of the tree is served by the web process, which may be the one that does not
# answer: no call waits long for it.
Atspi.set_timeout(3000, 10000)


def _children(node):
    return [child for child in (node.get_child_at_index(i) for i in range(node.get_child_count()))
            if child is not None]


def _walk(node):
    yield node
    for child in _children(node):
        yield from _walk(child)


def _showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def _application(pid):
    desktop = Atspi.get_desktop(0)
    for app in _children(desktop):
        if app.get_process_id() == pid:
            app.clear_cache()  # states change without the test listening for their events
            return app
    return None


def _bars(pid):
    """The information bars of the app's windows: children of each window's main box, so the
    page's part of the tree is never visited."""
    app = _application(pid)
    if app is None:
        return []
    return [node for window in _children(app) for box in _children(window)
            for node in _children(box) if node.get_role() == Atspi.Role.INFO_BAR]


def notice_showing(pid, text):
    """The information bar of the app that shows a label with `text`, or None."""
    try:
        for bar in _bars(pid):
            if _showing(bar) and any(node.get_role() == Atspi.Role.LABEL and node.get_name() == text
                                     and _showing(node) for node in _walk(bar)):
                return bar
    except GLib.Error:
        pass  # the tree changed while it was read
    return None


def notice_texts(pid):
    """The texts of the app's showing information bars, one per bar, in the window's order."""
    try:
        return [" ".join(node.get_name() for node in _walk(bar)
                         if node.get_role() == Atspi.Role.LABEL and _showing(node))
                for bar in _bars(pid) if _showing(bar)]
    except GLib.Error:
        return None  # the tree changed while it was read


def press(container, name):
    """Presses the showing button called `name` inside `container`."""
    for node in _walk(container):
        if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == name and _showing(node):
            return Atspi.Action.do_action(node, 0)  # a GTK button's first action is "click"
    raise LookupError(f"no button {name!r}")


def page_title(pid):
    """The title of the document the app's window shows, as its accessible name; None while the
    page cannot say."""
    try:
        app = _application(pid)
        for node in _walk(app) if app is not None else ():
            if node.get_role() == Atspi.Role.DOCUMENT_WEB:
                return node.get_name()
    except GLib.Error:
        pass
    return None


def bar_named(pid, name):
    """The showing bar of the app's windows whose accessible name is `name` (a child of a
    window's main box, as the information bars are), or None."""
    try:
        app = _application(pid)
        for window in _children(app) if app is not None else ():
            for box in _children(window):
                for node in _children(box):
                    if node.get_name() == name and _showing(node):
                        return node
    except GLib.Error:
        pass  # the tree changed while it was read
    return None


def label_texts(container):
    """The texts of the showing labels inside `container`."""
    try:
        return [node.get_name() for node in _walk(container)
                if node.get_role() == Atspi.Role.LABEL and _showing(node)]
    except GLib.Error:
        return None


def press_in_app(pid, name):
    """Presses the showing button called `name` anywhere in the app, the page's included; False
    while there is none."""
    try:
        app = _application(pid)
        return app is not None and press(app, name)
    except (LookupError, GLib.Error):
        return False
