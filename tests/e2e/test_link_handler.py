"""The demo's vorn: link handler, as scripts/register-link-handler writes it: a link opened by
xdg-open on a desktop it does not recognise, or by gio open, reaches the running Vorn."""

import subprocess

import pytest

from conftest import wait_for_remote_page
from harness import ROOT, poll
from signin_support import record_callbacks

# What xdg-open reads to recognise a desktop environment; without them it takes its generic way.
DESKTOP_MARKERS = ("XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                   "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DESKTOP",
                   "BROWSER")


@pytest.mark.parametrize("folder", ["plain", "with a space"])
@pytest.mark.parametrize("opener", [["xdg-open"], ["gio", "open"]], ids=["xdg-open", "gio-open"])
def test_a_link_opened_outside_a_desktop_environment_reaches_the_running_demo(
        launch_app, desktop, binary, tmp_path, folder, opener):
    program = tmp_path / folder / "vorn"
    program.parent.mkdir()
    program.symlink_to(binary)
    env = {key: value for key, value in desktop.env.items() if key not in DESKTOP_MARKERS}
    registered = subprocess.run([str(ROOT / "scripts" / "register-link-handler"), str(program)], env=env,
                                capture_output=True, text=True, timeout=60)
    assert registered.returncode == 0, registered.stderr

    session = wait_for_remote_page(launch_app().session)
    record_callbacks(session)
    link = f"vorn://oauth/callback?code={folder.replace(' ', '-')}"
    with open(desktop.base / "commands.log", "ab") as log:
        opened = subprocess.run([*opener, link], env=env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, timeout=60)
    assert opened.returncode == 0, (desktop.base / "commands.log").read_text()
    received = poll(lambda: session.execute("return window.__callbacks || []"), until=lambda got: got)
    assert received == [link.split("?", 1)[1]]
