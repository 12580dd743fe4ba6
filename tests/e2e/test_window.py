"""The window: its title, its placement on the 1920x1080 screen, its minimum size, the hand-over,
how its pages are drawn."""

import subprocess

import pytest

from compositor import WAYLAND
from conftest import REMOTE_URL, wait_for_remote_page
from harness import poll, remote_requests, wait_until
from window_capture import capture_window, gray_levels, window_rect, x_window
from window_manager import WindowManager


def size(rect):
    return rect["width"], rect["height"]


def test_start_page_hands_over_to_the_remote_application(launch_app, artifacts):
    roots = remote_requests(REMOTE_URL).count("/")
    session = wait_for_remote_page(launch_app().session)
    assert session.url == REMOTE_URL + "/"
    # The hand-over replaces the start page: no history entry to go back to, no page kept for it.
    assert session.execute("return history.length") == 1
    # The connection opened ahead of the hand-over asks for nothing: the page is asked for once.
    assert remote_requests(REMOTE_URL).count("/") == roots + 1
    # The remote page asks the bridge for the version and a greeting and shows the answers.
    poll(lambda: session.execute("return document.body.dataset.state"), until=lambda s: s == "done")
    shown = {id: session.find(f"#{id}").text for id in ("bridge-status", "app-version", "greeting")}
    assert shown == {"bridge-status": "available", "app-version": "2.0.0",
                     "greeting": "Hello, Remote Demo! Welcome to Vorn"}
    # And the window shows it: below the menu bar, a white page with dark text on it.
    image = capture_window("Vorn", artifacts / "remote-page.png")
    darkest, mean = gray_levels(image, below=40)
    assert darkest < 0.3 and mean > 0.8, f"the page is not drawn as it should be; see {image}"


def test_window_is_titled_vorn_and_takes_three_quarters_of_the_screen_centred(session):
    expected = {"x": 240, "y": 135, "width": 1440, "height": 810}
    if WAYLAND:
        # A Wayland client cannot place its window: Vorn asks for the size alone (GTK gives its own
        # place as 0,0), and the compositor places it. sway centres a floating window, its border
        # included, which leaves the window a pixel or two off the output's centre.
        asked = poll(lambda: session.window_rect, until=lambda r: size(r) == size(expected))
        assert size(asked) == size(expected)
        # The title is the window's own, not the page's.
        placed = window_rect("Vorn")
        assert size(placed) == size(expected), placed
        assert abs(placed["x"] - expected["x"]) <= 4 and abs(placed["y"] - expected["y"]) <= 4, placed
        return
    rect = poll(lambda: session.window_rect, until=lambda r: r == expected)
    assert rect == expected
    # The title is the window's own, not the page's.
    assert x_window("Vorn") == {**expected, "state": "IsViewable"}


def test_window_cannot_be_made_smaller_than_800_by_600(session):
    cases = [  # requested size -> size the window ends at
        ((500, 400), (800, 600)),
        ((900, 700), (900, 700)),
        ((800, 600), (800, 600)),
        ((700, 900), (800, 900)),
        ((1000, 300), (1000, 600)),
    ]
    for requested, expected in cases:
        session.set_window_rect(width=requested[0], height=requested[1])
        ended = poll(lambda: size(session.window_rect), until=lambda s: s == expected)
        assert ended == expected, f"asked for {requested}"
        assert size(poll(lambda: window_rect("Vorn"), until=lambda r: size(r) == expected)) == expected


# Draws red with WebGL and reads one pixel back.
WEBGL_RED = """const gl = document.createElement('canvas').getContext('webgl');
if (!gl) return null;
gl.clearColor(1, 0, 0, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
const pixel = new Uint8Array(4);
gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
return Array.from(pixel);"""


def test_pages_can_draw_with_webgl(session):
    # Also where the window draws its pages on the CPU, for want of a graphics device.
    assert session.execute(WEBGL_RED) == [255, 0, 0, 255]


@pytest.fixture
def screen(tmp_path):
    """Starts an X screen of the size asked for, and gives its display name."""
    started = []

    def start(size):
        log = tmp_path / "xvfb.log"
        with open(tmp_path / "display", "w") as display, open(log, "w") as out:
            started.append(subprocess.Popen(
                ["Xvfb", "-displayfd", str(display.fileno()), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
                pass_fds=(display.fileno(),), stdout=out, stderr=subprocess.STDOUT))
        number = wait_until(lambda: (tmp_path / "display").read_text().strip(), what="the X screen")
        return f":{number}"

    yield start
    for process in started:
        process.terminate()
        process.wait(timeout=10)


def frame_extents(window):
    """Left, right, top and bottom of the window manager's frame around `window`."""
    text = subprocess.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"],
                          capture_output=True, text=True).stdout
    numbers = [int(part) for part in text.split("=")[-1].split(",")] if "=" in text else []
    return numbers if len(numbers) == 4 else None


# (case, the screen's size, GDK_SCALE, the screen's size in pixels)
SMALL_SCREENS = [
    ("scale 2 on 1920x1080", None, "2", (1920, 1080)),
    ("an 800x600 screen", "800x600", None, (800, 600)),
]


@pytest.mark.skipif(WAYLAND, reason="starts an X screen and a window manager of its own")
@pytest.mark.parametrize("case, size, scale, pixels", SMALL_SCREENS, ids=[c[0] for c in SMALL_SCREENS])
def test_frame_title_and_menu_bar_fit_a_small_screen(launch_app, screen, monkeypatch, tmp_path,
                                                     case, size, scale, pixels):
    env = {}
    if size:
        env["DISPLAY"] = screen(size)
        monkeypatch.setenv("DISPLAY", env["DISPLAY"])
    if scale:
        env["GDK_SCALE"] = scale
    manager = WindowManager(tmp_path / "openbox.log")
    try:
        launch_app(env=env)
        window = manager.focus()

        def placed():
            extents = frame_extents(window)
            if extents is None:
                return None
            rect = x_window("Vorn")
            left, right, top, bottom = extents
            return (rect["x"] - left, rect["y"] - top,
                    rect["x"] + rect["width"] + right, rect["y"] + rect["height"] + bottom)

        inside = lambda box: box is not None and box[0] >= 0 and box[1] >= 0 \
            and box[2] <= pixels[0] and box[3] <= pixels[1]
        box = poll(placed, until=inside, timeout=15)
        assert inside(box), f"the framed window spans {box} on a {pixels[0]}x{pixels[1]} screen"
    finally:
        manager.close()
