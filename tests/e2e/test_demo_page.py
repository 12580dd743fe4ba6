"""The demo page of the test build with app.js: the shell's real answers behind its buttons."""

from harness import poll
from signin_support import console, open_page, send_keys

ENTER = "\ue007"


def shown(session, css):
    return poll(lambda: session.find(css).text, until=bool)


def test_buttons_show_the_shells_answers(app, session):
    open_page(session, "/demo.html")
    greetings = [  # typed name -> greeting shown
        ("Ada", "Hello, Ada! Welcome to Vorn"),
        ("", "Hello, ! Welcome to Vorn"),
        ("<b>x</b>", "Hello, <b>x</b>! Welcome to Vorn"),  # shown as text, not markup
    ]
    for name, expected in greetings:
        session.execute("document.getElementById('nameInput').value = arguments[0];"
                        "document.getElementById('greetResult').textContent = '';", name)
        session.find("#greetBtn").click()
        assert shown(session, "#greetResult") == expected, name
    assert session.execute("return document.querySelector('#greetResult b')") is None

    session.find("#versionBtn").click()
    assert shown(session, "#versionResult") == "Version: 2.0.0"


def test_enter_in_the_name_field_greets(app, session):
    open_page(session, "/demo.html")
    send_keys(session, "#nameInput", "Grace" + ENTER)
    assert shown(session, "#greetResult") == "Hello, Grace! Welcome to Vorn"


def test_notification_is_refused_by_the_shell_and_only_logged(app, session):
    open_page(session, "/demo.html")
    before = session.execute("return document.body.innerHTML")
    session.find("#notifyBtn").click()
    logged = poll(lambda: console(app), until=lambda text: "Notification error:" in text)
    line = next(line for line in logged.splitlines() if "Notification error:" in line)
    assert line.endswith("Notification error: Command send_notification not found")
    assert "Notification sent!" not in logged
    assert session.execute("return document.body.innerHTML") == before
