"""What pages and the window survive: event handlers that throw or change the subscriptions, a
web process that dies, pages that try to read the user's files, and the application origin's
own storage across restarts."""

import os
import secrets
import signal
from pathlib import Path

import pytest

from conftest import APP_ORIGIN, REMOTE_URL, wait_for_remote_page
from harness import poll, process_gone, wait_until
from processes import descendants, mount_namespace, stop, web_processes

# Handlers in subscription order; each records "name:payload" in window.__log:
#   throws    throws on every event
#   once      unsubscribes itself on its first event
#   cutter    on its first event unsubscribes `cut` (which comes after it)
#   cut       is cut off by `cutter`
#   adder     on its first event subscribes `added`
HANDLERS = """(async () => {
  window.__log = [];
  const off = {};
  const record = (name, event) => __log.push(name + ':' + event.payload);
  const listen = (name, handler) => __NATIVE__.event.listen('oauth-callback', handler)
    .then(unlisten => { off[name] = unlisten; });
  await listen('throws', event => { record('throws', event); throw new Error('handler failed'); });
  await listen('once', event => { record('once', event); off.once(); });
  await listen('cutter', event => { record('cutter', event); if (off.cut) { off.cut(); off.cut = null; } });
  await listen('cut', event => record('cut', event));
  await listen('adder', event => {
    record('adder', event);
    if (!off.added) { off.added = 'pending'; listen('added', event => record('added', event)); }
  });
  return true;
})()"""


def test_handlers_that_throw_or_change_subscriptions_leave_the_others_running(app, session):
    desktop = app.desktop
    assert session.settle(HANDLERS) == {"value": True}
    for code in ("first", "second"):
        assert desktop.run(desktop.binary, f"vorn://oauth/callback?code={code}") == 0
        poll(lambda: session.execute("return __log"), until=lambda log: f"adder:code={code}" in log)
    log = poll(lambda: session.execute("return __log"), until=lambda log: len(log) >= 9)
    # A handler held when the event was emitted gets it even if another one unsubscribes it
    # meanwhile; one subscribed meanwhile gets the next event only.
    assert log == ["throws:code=first", "once:code=first", "cutter:code=first", "cut:code=first",
                   "adder:code=first",
                   "throws:code=second", "cutter:code=second", "adder:code=second", "added:code=second"]


def browser_launches(desktop, count):
    """How many times the fake browser was started, once it is `count` (or the deadline passed)."""
    def read():
        return len(desktop.browser_log.read_text().splitlines()) if desktop.browser_log.exists() else 0
    return poll(read, until=lambda n: n >= count, timeout=60)


def test_the_page_comes_back_when_its_web_process_dies(app, session, monkeypatch):
    desktop = app.desktop
    # The launcher asks the bridge to open the sign-in address as soon as it loads, so each load
    # of it that reaches a working bridge starts the fake browser once.
    session.navigate(f"{APP_ORIGIN}/launcher.html")
    assert browser_launches(desktop, 1) == 1
    processes = wait_until(lambda: web_processes(app.pid), what="the web process")
    for pid in processes:
        os.kill(pid, signal.SIGKILL)
    wait_until(lambda: all(process_gone(pid) for pid in processes), what="the web process to end")
    # The driver gives up its session when the page's process dies; the app itself goes on.
    monkeypatch.setattr(app.session, "delete", lambda: None)
    try:
        assert browser_launches(desktop, 2) == 2
        assert not process_gone(app.pid)
        assert set(web_processes(app.pid)).isdisjoint(processes)
    finally:
        started = descendants(app.pid)  # a killed app can leave its web process behind a while
        os.kill(app.pid, signal.SIGTERM)
        stop(started)


def renderer_switch(pid):
    """The web process's own setting of WebKit's DMA-BUF renderer switch, or None."""
    environ = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    return next((entry.split(b"=", 1)[1].decode() for entry in environ
                 if entry.startswith(b"WEBKIT_DISABLE_DMABUF_RENDERER=")), None)


def test_a_web_process_started_again_keeps_the_renderer_switch_of_nvidias_driver(launch_app, tmp_path,
                                                                                  monkeypatch):
    # A system root where NVIDIA's own driver is loaded. On a machine without a graphics device the
    # first web process gets the switch anyway, as a start switch, which is gone after the first page.
    root = tmp_path / "root"
    (root / "sys" / "module" / "nvidia").mkdir(parents=True)
    app = launch_app(env={"VORN_TEST_SYSTEM_ROOT": str(root)})
    wait_for_remote_page(app.session)
    first = wait_until(lambda: web_processes(app.pid), what="the web process")
    assert [renderer_switch(pid) for pid in first] == ["1"] * len(first)

    for pid in first:
        os.kill(pid, signal.SIGKILL)
    wait_until(lambda: all(process_gone(pid) for pid in first), what="the web process to end")
    monkeypatch.setattr(app.session, "delete", lambda: None)
    try:
        again = wait_until(lambda: [pid for pid in web_processes(app.pid) if pid not in first],
                           what="a web process started again")
        assert [renderer_switch(pid) for pid in again] == ["1"] * len(again)
    finally:
        started = descendants(app.pid)
        os.kill(app.pid, signal.SIGTERM)
        stop(started)


@pytest.fixture
def secret_file():
    """A file in the user's home that no page may read."""
    text = "private-" + secrets.token_hex(8)
    path = Path.home() / "vorn-e2e-private.txt"
    path.write_text(text)
    yield path, text
    path.unlink()


def test_the_web_process_runs_in_a_sandbox_without_the_users_home(app, session, secret_file):
    path, _ = secret_file
    processes = wait_until(lambda: web_processes(app.pid), what="the web process")
    for pid in processes:
        assert mount_namespace(pid) != mount_namespace(app.pid), "the web process shares the app's mounts"
        assert not Path(f"/proc/{pid}/root{path}").exists(), "the web process sees the user's home"


# Tries each way a page has to read a local file, and reports what each gave.
READ_FILE = """(async () => {
  const url = args[0], secret = args[1], results = {};
  try { results.fetch = (await (await fetch(url)).text()).includes(secret); }
  catch (e) { results.fetch = 'refused'; }
  results.xhr = await new Promise(resolve => {
    const xhr = new XMLHttpRequest();
    try {
      xhr.open('GET', url);
      xhr.onload = () => resolve(xhr.responseText.includes(secret));
      xhr.onerror = () => resolve('refused');
      xhr.send();
    } catch (e) { resolve('refused'); }
  });
  results.frame = await new Promise(resolve => {
    const frame = document.createElement('iframe');
    frame.src = url;
    frame.onload = () => {
      try { resolve(frame.contentDocument ? frame.contentDocument.body.innerText.includes(secret) : 'hidden'); }
      catch (e) { resolve('hidden'); }
    };
    document.body.appendChild(frame);
    setTimeout(() => resolve('not loaded'), 3000);
  });
  return results;
})()"""


@pytest.mark.parametrize("page", ["application origin", "remote origin"])
def test_pages_cannot_read_the_users_files(session, secret_file, page):
    path, text = secret_file
    url = {"application origin": f"{APP_ORIGIN}/login.html", "remote origin": f"{REMOTE_URL}/other"}[page]
    session.navigate(url)
    wait_until(lambda: session.execute("return document.readyState") == "complete", what=url)
    results = session.settle(READ_FILE, path.as_uri(), text)["value"]
    assert all(result is not True for result in results.values()), results

    # Nor by sending the window there.
    session.execute("location.href = arguments[0]", path.as_uri())
    wait_until(lambda: session.execute("return document.readyState") == "complete", what="the page")
    assert session.url.startswith(url)
    assert text not in session.execute("return document.documentElement.outerHTML")


def test_the_application_origin_is_secure_and_keeps_its_storage_across_restarts(launch_app):
    page = f"{APP_ORIGIN}/login.html"
    value = secrets.token_hex(16)
    session = launch_app().session
    session.navigate(page)
    checked = session.settle("""(async () => {
      const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode('abc'));
      localStorage.setItem('vorn-e2e', args[0]);
      return [isSecureContext, Array.from(new Uint8Array(digest).slice(0, 4))];
    })()""", value)
    assert checked == {"value": [True, [0xba, 0x78, 0x16, 0xbf]]}

    session = launch_app().session  # the same desktop, so the same storage folders
    session.navigate(page)
    assert session.execute("return localStorage.getItem('vorn-e2e')") == value
