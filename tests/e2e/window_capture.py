"""The application's window as the display server shows it: found by its title, captured to an image."""

import re
import subprocess

import compositor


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


def window_rect(title):
    """Place and size of the top-level window titled `title`, as the display server has them."""
    if compositor.WAYLAND:
        return compositor.rect(compositor.Compositor.window(title))
    found = x_window(title)
    return {key: found[key] for key in ("x", "y", "width", "height")}


def capture_window(title, image):
    """Captures the top-level window titled `title` into the file `image`, and returns its path."""
    if compositor.WAYLAND:
        return compositor.capture(compositor.Compositor.window(title), image)
    subprocess.run(["import", "-window", x_window_id(title), str(image)], check=True)
    return image


def shows_dark_text(image, below=40):
    """Whether `image` shows dark text below its top rows (the menu bar): a page is drawn there,
    not the window's bare background."""
    darkest, _ = gray_levels(image, below)
    return darkest < 0.3
