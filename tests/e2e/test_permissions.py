"""Permission requests of the remote application: a native prompt (answered here by the test build's
hook) for notifications and location; nothing asked for foreign frames or other pages; the
notification answer kept across a restart; notifications shown on the desktop under Vorn's name."""

import pytest

from compositor import WAYLAND, activation_requests, cover_window
from conftest import REMOTE_URL
from harness import poll, wait_until
from notification_server import NotificationServer

HOST = REMOTE_URL.split("://", 1)[1]

# What the page asks for -> the prompt's question, and how the request settles when allowed and
# when denied. The test machine has no location service, so an allowed location request fails for
# want of a position rather than for want of permission.
REQUESTS = [
    ("Notification.requestPermission()", f"Allow {HOST} to show notifications?", "granted", "denied"),
    ("new Promise(r => navigator.geolocation.getCurrentPosition(() => r('position'), e => r(e.code)))",
     f"Allow {HOST} to know your location?", 2, 1),
]

# A page of another origin, framed by the remote page, that asks for the same things.
FOREIGN_FRAME = """<!DOCTYPE html><script>
Promise.all([
  Notification.requestPermission(),
  new Promise(r => navigator.geolocation.getCurrentPosition(() => r('position'), e => r(e.code))),
]).then(answers => parent.postMessage(JSON.stringify(answers), '*'));
</script>"""


def start(launch_app, tmp_path, answer, env=None):
    log = tmp_path / "prompts.log"
    app = launch_app(env={"VORN_TEST_PERMISSION_ANSWER": answer, "VORN_TEST_PERMISSION_LOG": str(log),
                          **(env or {})})
    wait_until(lambda: app.session.url == REMOTE_URL + "/", what="the remote page")
    wait_until(lambda: app.session.execute("return document.readyState") == "complete", what="its load")
    return app, log


def stop(app):
    """Ends the app now (the fixture's own close at the end of the test then does nothing)."""
    app.close()
    app.close = lambda: None


def ask(session, script):
    """Runs `script` from a click on a button of the page, as a user's request, and gives how its
    promise settled: WebKit lets a page prompt for notifications from a user gesture only."""
    session.execute("""const button = document.createElement('button');
        button.id = 'vorn-test-ask';
        button.textContent = 'Ask';
        const script = arguments[0];
        button.addEventListener('click', () => {
            window.__asked = null;
            Promise.resolve(eval(script)).then(value => { window.__asked = {value}; },
                                               reason => { window.__asked = {reason: String(reason)}; });
        });
        document.body.appendChild(button);""", script)
    session.find("#vorn-test-ask").click()
    settled = poll(lambda: session.execute("return window.__asked"), until=bool)
    session.execute("document.getElementById('vorn-test-ask').remove()")
    return settled


def prompts(log):
    return log.read_text().splitlines() if log.exists() else []


@pytest.mark.parametrize("answer", ["allow", "deny"])
def test_remote_requests_are_put_to_the_user(launch_app, tmp_path, answer):
    app, log = start(launch_app, tmp_path, answer)
    for script, question, allowed, denied in REQUESTS:
        asked = len(prompts(log))
        settled = ask(app.session, script)
        assert settled == {"value": allowed if answer == "allow" else denied}, (script, settled)
        assert prompts(log)[asked:] == [question], script


def test_foreign_frames_and_the_embedded_pages_are_denied_unasked(launch_app, tmp_path, page_server):
    app, log = start(launch_app, tmp_path, "allow")
    foreign = page_server(FOREIGN_FRAME, tls=True)
    answers = app.session.settle("""new Promise(resolve => {
        addEventListener('message', event => resolve(JSON.parse(event.data)));
        const frame = document.createElement('iframe');
        frame.src = args[0];
        document.body.appendChild(frame);
    })""", foreign.url)
    assert answers == {"value": ["denied", 1]}, answers

    app.session.navigate("vorn-app://localhost/login.html")
    wait_until(lambda: app.session.execute("return document.readyState") == "complete", what="the page")
    for script, _, _, denied in REQUESTS:
        assert ask(app.session, script) == {"value": denied}, script
    assert prompts(log) == []


def test_the_notification_answer_is_kept_across_a_restart(launch_app, tmp_path):
    for answer, expected in (("allow", "granted"), ("deny", "denied")):
        app, log = start(launch_app, tmp_path, answer)
        assert ask(app.session, "Notification.requestPermission()") == {"value": expected}
        stop(app)
        log.unlink()

        # The opposite answer would be given now, but nobody is asked again.
        app, log = start(launch_app, tmp_path, "deny" if answer == "allow" else "allow")
        if expected == "granted":  # WebKit shows a remembered refusal as "default" until asked
            assert app.session.execute("return Notification.permission") == expected
        assert ask(app.session, "Notification.requestPermission()") == {"value": expected}
        assert prompts(log) == []
        stop(app)
        (app.desktop.data_dir / "notification-permissions.json").unlink()


@pytest.fixture
def notification_server():
    server = NotificationServer()
    yield server
    server.close()


def test_notifications_appear_on_the_desktop_and_activating_one_brings_vorn_forward(
        launch_app, tmp_path, notification_server, window_manager):
    app, _ = start(launch_app, tmp_path, "allow", env={"WAYLAND_DEBUG": "1"} if WAYLAND else None)
    session = app.session
    assert ask(session, "Notification.requestPermission()") == {"value": "granted"}
    session.execute("""window.__clicks = [];
        const shown = new Notification('Build finished', {body: 'All 12 checks passed'});
        shown.onclick = () => __clicks.push('clicked');""")
    shown = poll(notification_server.notifications, until=bool)
    assert len(shown) == 1, shown
    note = shown[0]
    assert (note["summary"], note["body"]) == ("Build finished", "All 12 checks passed")
    assert note["app_name"] == "Vorn"
    assert note["icon"] == "com.vorn.app" or note["hints"].get("image-path") == "com.vorn.app", note
    assert "default" in note["actions"]

    vorn = window_manager.window("Vorn")
    if not WAYLAND:
        window_manager.minimise(vorn)
        notification_server.activate(note["id"])
        assert poll(lambda: window_manager.forward(vorn), until=bool)
        assert poll(lambda: session.execute("return __clicks"), until=bool) == ["clicked"]
        return
    # Wayland has no minimising from outside: another window takes the focus instead.
    cover = cover_window(tmp_path / "cover.log")
    try:
        window_manager.focus("Cover")
        asked = len(activation_requests(app.stderr))
        notification_server.activate(note["id"])
        assert poll(lambda: session.execute("return __clicks"), until=bool) == ["clicked"]
        # Vorn asks for its window, with a token of its own as the notification brought none; sway
        # moves no focus for a token made while another window had it.
        assert len(poll(lambda: activation_requests(app.stderr)[asked:], until=bool)) == 1
        assert window_manager.active() != vorn
    finally:
        cover.terminate()
        cover.wait(timeout=10)
