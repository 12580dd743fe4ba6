"""The window: its title, its placement on the 1920x1080 screen, its minimum size, the hand-over,
how its pages are drawn."""

from compositor import WAYLAND
from conftest import REMOTE_URL, wait_for_remote_page
from harness import poll, remote_requests
from window_capture import capture_window, gray_levels, window_rect, x_window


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
