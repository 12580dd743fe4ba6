"""What Wayland leaves to the compositor: a second start keeps the one window and asks for it to be
activated with the activation token that it was handed, or with one of its own when it was handed
none; the compositor decides whether the focus moves. Run by `tests/e2e/run --wayland`."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

from compositor import WAYLAND, activation_requests, cover_window, node, rect
from conftest import wait_for_remote_page
from harness import poll

pytestmark = pytest.mark.skipif(not WAYLAND, reason="needs the Wayland compositor of tests/e2e/run --wayland")

LAUNCHER = Path(__file__).resolve().parent / "wayland_launcher.py"
LINK = "vorn://oauth/callback?code=activation"


def activations(app):
    return activation_requests(app.stderr)


def second_start(desktop, *args, token=None):
    env = dict(desktop.env)
    for name in ("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
        env.pop(name, None)
    if token is not None:
        env["XDG_ACTIVATION_TOKEN"] = token
    return subprocess.run([str(desktop.binary), *args], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60).returncode


@pytest.fixture
def covered_vorn(launch_app, window_manager, tmp_path):
    """Vorn with its protocol traced, and a function that puts another window over it with the focus."""
    app = launch_app(env={"WAYLAND_DEBUG": "1"})
    vorn = window_manager.focus()
    covers = []

    def cover():
        if not covers:
            covers.append(cover_window(tmp_path / "cover.log"))
        window_manager.activate(window_manager.focus("Cover"))

    yield app, vorn, cover
    for process in covers:
        process.terminate()
        process.wait(timeout=10)


# (case, arguments of the second start, the token it is handed)
STARTS = [
    ("second start", (), "vorn-test-token-1"),
    ("second start with a link", (LINK,), "vorn-test-token-2"),
    ("second start from a terminal, with no token", (), None),
    ("link from a terminal, with no token", (LINK,), None),
]


def test_a_second_start_asks_for_activation_with_the_token_it_was_handed(covered_vorn, window_manager):
    app, vorn, cover = covered_vorn
    for case, args, token in STARTS:
        cover()
        asked = len(activations(app))
        assert second_start(app.desktop, *args, token=token) == 0, case
        tokens = poll(lambda: activations(app)[asked:], until=bool)
        assert len(tokens) == 1, (case, tokens)
        if token is not None:
            assert tokens == [token], case
        else:
            # GTK asks the compositor for a token of its own and activates with that.
            assert tokens[0] and not tokens[0].startswith("vorn-test-token"), case
        assert window_manager.windows("Vorn") == [vorn], case
        # What sway does: a token it did not make, or one Vorn made while another window had the
        # focus, moves nothing; the focus stays with the other window.
        assert poll(window_manager.active, until=lambda w: w == vorn, timeout=2) != vorn, case


def test_a_token_from_a_launcher_with_the_focus_brings_the_window_forward(covered_vorn, window_manager):
    app, vorn, cover = covered_vorn
    entry = app.desktop.base / "data" / "applications" / "com.vorn.app.desktop"
    for args in ((), (LINK,)):
        cover()
        asked = len(activations(app))
        launcher = subprocess.Popen([sys.executable, str(LAUNCHER), str(entry), *args], env=app.desktop.env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        try:
            window_manager.focus("Launcher")
            # The key press gives the launcher the input serial that its token is bound to.
            window_manager.press("Return")
            launcher.wait(timeout=30)
        finally:
            if launcher.poll() is None:
                launcher.kill()
                launcher.wait()
        tokens = poll(lambda: activations(app)[asked:], until=bool)
        assert len(tokens) == 1, (args, tokens)
        assert poll(lambda: window_manager.forward(vorn), until=bool), args
        assert window_manager.windows("Vorn") == [vorn], args


def display_socket():
    return Path(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"])


def test_a_display_socket_named_by_a_path_outside_the_runtime_folder_reaches_the_web_process(
        launch_app, tmp_path):
    (tmp_path / "display").mkdir()
    elsewhere = tmp_path / "display" / "wayland-elsewhere"
    os.link(display_socket(), elsewhere)  # the same socket, under a name of its own
    app = launch_app(env={"WAYLAND_DISPLAY": str(elsewhere)})
    session = wait_for_remote_page(app.session)
    assert session.execute("return document.body.dataset.state") is not None


def test_a_display_socket_the_sandbox_never_lets_in_refuses_the_start_with_one_line(desktop):
    # The same socket again, reached through /proc, which no web process sandbox lets in.
    env = {**desktop.env, "WAYLAND_DISPLAY": f"/proc/self/root{display_socket()}"}
    started = subprocess.run([str(desktop.binary)], env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=60)
    assert started.returncode == 1
    lines = started.stderr.splitlines()
    assert len(lines) == 1 and "WAYLAND_DISPLAY" in lines[0] and "XDG_RUNTIME_DIR" in lines[0], lines


# (case, what the output is set to, its size in logical pixels)
SMALL_OUTPUTS = [
    ("scale 2 on 1920x1080", ("scale", "2"), (960, 540)),
    ("an 800x600 output", ("resolution", "800x600"), (800, 600)),
]


@pytest.mark.parametrize("case, setting, size", SMALL_OUTPUTS, ids=[c[0] for c in SMALL_OUTPUTS])
def test_the_window_and_its_menu_bar_fit_a_small_output(launch_app, window_manager, case, setting, size):
    subprocess.run(["swaymsg", "output", "HEADLESS-1", *setting], check=True, capture_output=True, timeout=30)
    try:
        launch_app()
        vorn = window_manager.focus()

        # The window's own content, menu bar included: sway draws a border of its own around it,
        # which no client is told of, so that border may reach past the output's edge.
        def placed():
            return rect(vorn) if node(vorn) else None

        inside = lambda box: box is not None and box["x"] >= 0 and box["y"] >= 0 \
            and box["width"] <= size[0] and box["height"] <= size[1]
        box = poll(placed, until=inside, timeout=15)
        assert inside(box), f"the window's content spans {box} on a {size[0]}x{size[1]} output"
    finally:
        subprocess.run(["swaymsg", "output", "HEADLESS-1", "scale", "1", "resolution", "1920x1080"],
                       check=True, capture_output=True, timeout=30)
