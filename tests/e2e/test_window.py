"""The window: its title, its placement on the 1920x1080 screen, its minimum size, the hand-over,
how its pages are drawn."""

import re
import subprocess

from conftest import REMOTE_URL
from harness import poll


def x_window_id(title):
    """The top-level X window whose title is `title`."""
    # GDK's hidden client leader window carries the application name, which is the title too.
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True).stdout.split()
    assert len(found) == 1, f"visible windows titled {title!r}: {found}"
    return found[0]


def x_window(title):
    """Geometry of the top-level X window whose title is `title`, as the X server sees it."""
    info = subprocess.run(["xwininfo", "-id", x_window_id(title)], capture_output=True, text=True)
    assert info.returncode == 0, f"no window titled {title!r}: {info.stderr.strip()}"
    fields = dict(re.findall(r"^\s*([A-Za-z -]+):\s+(\S+)\s*$", info.stdout, re.MULTILINE))
    return {"x": int(fields["Absolute upper-left X"]), "y": int(fields["Absolute upper-left Y"]),
            "width": int(fields["Width"]), "height": int(fields["Height"]),
            "state": fields["Map State"]}


def gray_levels(image, below):
    """The darkest and the mean gray level (0 black, 1 white) of `image` below its top rows."""
    levels = subprocess.run(["convert", image, "-crop", f"+0+{below}", "-colorspace", "Gray",
                             "-format", "%[fx:minima] %[fx:mean]", "info:"],
                            capture_output=True, text=True, check=True).stdout.split()
    return float(levels[0]), float(levels[1])


def size(rect):
    return rect["width"], rect["height"]


def test_start_page_hands_over_to_the_remote_application(session, artifacts):
    assert session.url == REMOTE_URL + "/"
    # The hand-over replaces the start page: no history entry to go back to, no page kept for it.
    assert session.execute("return history.length") == 1
    # The remote page asks the bridge for the version and a greeting and shows the answers.
    poll(lambda: session.execute("return document.body.dataset.state"), until=lambda s: s == "done")
    shown = {id: session.find(f"#{id}").text for id in ("bridge-status", "app-version", "greeting")}
    assert shown == {"bridge-status": "available", "app-version": "2.0.0",
                     "greeting": "Hello, Remote Demo! Welcome to Vorn"}
    # And the window shows it: below the menu bar, a white page with dark text on it.
    image = artifacts / "remote-page.png"
    subprocess.run(["import", "-window", x_window_id("Vorn"), image], check=True)
    darkest, mean = gray_levels(image, below=40)
    assert darkest < 0.3 and mean > 0.8, f"the page is not drawn as it should be; see {image}"


def test_window_is_titled_vorn_and_takes_three_quarters_of_the_screen_centred(session):
    expected = {"x": 240, "y": 135, "width": 1440, "height": 810}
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
        assert size(x_window("Vorn")) == expected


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
