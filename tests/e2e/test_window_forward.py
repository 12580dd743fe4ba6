"""A second start, with or without links, and every delivered link bring the one window forward
past the window manager's focus-stealing prevention; no second window is ever opened."""

from harness import poll
from window_manager import cover_window, launch_from_desktop


LINK = "vorn://oauth/callback?code=forward"

# (how the window is put back, how Vorn is started again)
CASES = [
    ("minimised", "second start", lambda desktop: desktop.run(desktop.binary)),
    ("covered", "second start", lambda desktop: desktop.run(desktop.binary)),
    ("covered", "second start with a link", lambda desktop: desktop.run(desktop.binary, LINK)),
    ("minimised", "link opened by the desktop", lambda desktop: desktop.run("gio", "open", LINK)),
    ("covered", "launcher with a startup id",
     lambda desktop: launch_from_desktop(desktop, desktop.entry)),
    ("minimised", "launcher with a startup id and a link",
     lambda desktop: launch_from_desktop(desktop, desktop.entry, LINK)),
]


def test_the_window_comes_forward(window_manager, launch_app, tmp_path):
    app = launch_app()
    desktop = app.desktop
    desktop.entry = desktop.base / "data" / "applications" / "com.vorn.app.desktop"
    vorn = poll(lambda: window_manager.windows("Vorn"), until=lambda found: len(found) == 1)
    assert len(vorn) == 1, vorn
    vorn = vorn[0]

    for put_back, start, run in CASES:
        window_manager.activate(vorn)
        cover = None
        if put_back == "minimised":
            window_manager.minimise(vorn)
        else:
            cover = cover_window(tmp_path / "cover.log")
            poll(lambda: window_manager.windows("Cover"), until=bool)
            assert poll(window_manager.active, until=lambda w: w not in (None, vorn)) != vorn
        try:
            assert run(desktop) == 0, start
            assert poll(lambda: window_manager.forward(vorn), until=bool), f"{put_back}, {start}"
            assert window_manager.windows("Vorn") == [vorn], f"{put_back}, {start}"
        finally:
            if cover is not None:
                cover.terminate()
                cover.wait(timeout=10)
