"""Printing the page: Ctrl+P, the context menu's Print... and the page's window.print() each reach
the print dialog, whose step the test build answers by printing to a PDF file."""

import subprocess

import pytest

import accessibility
from conftest import wait_for_remote_page
from harness import wait_until
from page_pointer import PagePointer
from processes import stop, web_processes

HEADING = "Vorn demo remote application"


def pdf_text(path):
    return subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True,
                          timeout=60).stdout


def printed(pdf):
    """Waits for the dialog step and the PDF it prints, and gives the PDF's text."""
    log = pdf.with_name(pdf.name + ".log")
    wait_until(lambda: log.exists() and log.read_text() == "print dialog\n", what="the print dialog")
    return wait_until(lambda: pdf.exists() and HEADING in pdf_text(pdf) and pdf_text(pdf),
                      what="the printed page")


def with_keys(session, window_manager, window, menus):
    window_manager.press("ctrl+p")


def from_the_context_menu(session, window_manager, window, menus):
    PagePointer(session, window).right_click("h1")
    # The test build writes the menu down once it shows.
    assert wait_until(lambda: menus.exists() and menus.read_text(), what="the menu").startswith(
        "Reload\tPrint…")
    window_manager.press("Down", "Down", "Return")


@pytest.mark.parametrize("ask", [with_keys, from_the_context_menu])
def test_the_shell_prints_the_page_through_the_dialog(tmp_path, launch_app, window_manager, ask):
    pdf = tmp_path / "page.pdf"
    menus = tmp_path / "menus.log"
    app = launch_app(env={"VORN_TEST_PRINT_TO_PDF": str(pdf),
                          "VORN_TEST_CONTEXT_MENU_LOG": str(menus)})
    session = wait_for_remote_page(app.session)
    window = window_manager.focus()
    session.execute("document.querySelector('dl').textContent = 'Printed after a change'")
    ask(session, window_manager, window, menus)
    text = printed(pdf)
    assert "Printed after a change" in text
    assert "Native bridge" not in text  # the page as it stands, not as it was served


def test_the_pages_own_print_call_reaches_the_dialog(tmp_path, desktop, window_manager):
    # WebKit ignores window.print() in a view that WebDriver controls, so this app runs on its
    # own and the page's button is pressed through the accessibility bus.
    pdf = tmp_path / "page.pdf"
    env = {**desktop.env, "VORN_TEST_PRINT_TO_PDF": str(pdf)}
    app = subprocess.Popen([str(desktop.binary)], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: accessibility.press_in_app(app.pid, "Print this page"),
                   what="the page's print button")
        assert HEADING in printed(pdf)
    finally:
        # Quit as a user does, so that the web process ends with the app and nothing of this
        # instance is left for the next test's.
        pages = web_processes(app.pid)
        window_manager.focus()
        window_manager.press("ctrl+q")
        try:
            app.wait(timeout=30)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        stop(pages)
