"""Pieces of the end-to-end harness: waiting, free ports, isolated desktop folders, app processes."""

import http.server
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.request
from pathlib import Path

from webdriver import Session

ROOT = Path(__file__).resolve().parents[2]
FAKE_BROWSER = ROOT / "tests" / "servers" / "fake_browser.py"


def wait_until(condition, timeout=30.0, interval=0.1, what="condition"):
    """Polls `condition` until it gives a truthy value and returns that value.

    The deadline only keeps a broken run from hanging; it says nothing about speed.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"gave up waiting for {what} after {timeout} s")
        time.sleep(interval)


def poll(read, until, timeout=30.0, interval=0.1):
    """Reads a value until `until(value)` holds or the deadline passes, and gives the last one.

    For assertions on a state that settles: the caller asserts on what it gets back.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = read()
        if until(value) or time.monotonic() > deadline:
            return value
        time.sleep(interval)


def remote_requests(origin):
    """The paths the remote stand-in at `origin` was asked for so far."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                         urllib.request.HTTPSHandler(context=context))
    with opener.open(f"{origin}/__control", timeout=10) as answer:
        return json.load(answer)["seen"]


def free_port(host="127.0.0.1"):
    with socket.socket() as probe:
        probe.bind((host, 0))
        return probe.getsockname()[1]


def process_gone(pid):
    """True once `pid` has exited (a zombie waiting to be reaped counts as gone)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        return True


def stop_process(pid, grace=20.0):
    """Waits for `pid` to exit on its own, then terminates it, then kills it."""
    for sig in (None, signal.SIGTERM, signal.SIGKILL):
        if sig is not None:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                return
        try:
            wait_until(lambda: process_gone(pid), timeout=grace, what=f"process {pid} to exit")
            return
        except TimeoutError:
            grace = 5.0


class Desktop:
    """Isolated XDG folders under `base`: the fake browser handles http(s), the app handles vorn:."""

    def __init__(self, base, binary):
        self.base = Path(base)
        self.binary = Path(binary)
        dirs = {name: self.base / name for name in ("config", "data", "cache", "config-dirs", "data-dirs")}
        for path in dirs.values():
            path.mkdir(parents=True, exist_ok=True)
        self.browser_log = self.base / "browser.log"
        # No system application may answer for a URL scheme, so the system's data folders are
        # replaced by one that shows only what GTK cannot start without: the MIME database (for
        # its own images) and the icon themes. WebKit's sandboxed web process sees none of this
        # folder, so the settings schemas are named by their real path.
        system_data = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
        found = {}
        for name in ("mime", "icons", "glib-2.0/schemas"):
            found[name] = next((Path(d, name) for d in system_data.split(":") if Path(d, name).is_dir()), None)
        for name in ("mime", "icons"):
            if found[name]:
                (dirs["data-dirs"] / name).symlink_to(found[name])
        self.env = dict(os.environ)
        if found["glib-2.0/schemas"]:
            self.env["GSETTINGS_SCHEMA_DIR"] = str(found["glib-2.0/schemas"])
        self.env.update(
            XDG_CONFIG_HOME=str(dirs["config"]),
            XDG_DATA_HOME=str(dirs["data"]),
            XDG_CACHE_HOME=str(dirs["cache"]),
            XDG_CONFIG_DIRS=str(dirs["config-dirs"]),
            XDG_DATA_DIRS=str(dirs["data-dirs"]),
            VORN_FAKE_BROWSER_LOG=str(self.browser_log),
            VORN_FAKE_BROWSER_MODE="record",
        )
        self.data_dir = dirs["data"] / "com.vorn.app"
        self.cache_dir = dirs["cache"] / "com.vorn.app"
        applications = dirs["data"] / "applications"
        applications.mkdir()
        (applications / "com.vorn.app.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Vorn\n"
            f"Exec={self.binary} %u\nMimeType=x-scheme-handler/vorn;\nNoDisplay=true\nStartupNotify=true\n")
        (applications / "vorn-fake-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Fake browser\n"
            f"Exec={sys.executable} {FAKE_BROWSER} %u\n"
            "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n")
        (dirs["config"] / "mimeapps.list").write_text(
            "[Default Applications]\n"
            "x-scheme-handler/http=vorn-fake-browser.desktop\n"
            "x-scheme-handler/https=vorn-fake-browser.desktop\n"
            "x-scheme-handler/vorn=com.vorn.app.desktop\n")

    def run(self, *command, timeout=30.0):
        """Runs a command in this desktop (e.g. a second app start or `gio open`) and waits for it."""
        with open(self.base / "commands.log", "ab") as log:
            return subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                  stderr=subprocess.STDOUT, timeout=timeout).returncode


class App:
    """The application started by WebKitWebDriver inside a `Desktop`, with its own output files.

    `--automation` has the app wait for the driver to ask for its window.
    The driver starts whatever binary the capabilities name and passes its own environment on,
    so the app is started through a small wrapper that sets the desktop's environment, records
    the pid (to make sure the instance is gone before the next one starts) and keeps its output.
    """

    def __init__(self, driver_url, browser_name, desktop, args=("--automation",), env=None):
        self.desktop = desktop
        self.stdout = desktop.base / "app-stdout.log"
        self.stderr = desktop.base / "app-stderr.log"
        self._pid_file = desktop.base / "app.pid"
        wrapper = desktop.base / "start-app"
        exports = "".join(f"export {k}={_shell_quote(v)}\n"
                          for k, v in {**desktop.env, **(env or {})}.items()
                          if k.startswith(("XDG_", "VORN_", "GSETTINGS_", "DBUS_SESSION_BUS_", "GIO_USE_"))
                          or k in ("GTK_USE_PORTAL", "LANG", "LANGUAGE", "WAYLAND_DEBUG",
                                    "WAYLAND_DISPLAY", "DISPLAY", "GDK_SCALE"))
        wrapper.write_text(
            "#!/bin/sh\n"
            f"echo $$ > {_shell_quote(str(self._pid_file))}\n"
            f"{exports}"
            f"exec {_shell_quote(str(desktop.binary))} \"$@\""
            f" >>{_shell_quote(str(self.stdout))} 2>>{_shell_quote(str(self.stderr))}\n")
        wrapper.chmod(0o755)
        capabilities = {
            "browserName": browser_name,
            "webkitgtk:browserOptions": {"binary": str(wrapper), "args": list(args)},
        }
        try:
            self.session = Session(driver_url, capabilities)
        except Exception:
            self._stop_process()
            raise
        self.session.set_timeouts(script_ms=30000)

    @property
    def pid(self):
        try:
            return int(self._pid_file.read_text())
        except (FileNotFoundError, ValueError):
            return None

    def output(self):
        return self.stdout.read_text(errors="replace") if self.stdout.exists() else ""

    def close(self):
        try:
            self.session.delete()
        finally:
            self._stop_process()

    def _stop_process(self):
        if self.pid is not None:
            stop_process(self.pid)


def _shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


class PageServer:
    """An HTTP server on a loopback port of its own, answering every GET with one page.

    With `tls` = (cert, key) it serves HTTPS. `html` can be changed while it runs; `requests`
    lists the paths asked for, in order. `routes` maps a path (query included) to an answer
    (status, headers, body) given instead of the page, e.g. a redirect or an attachment; a header
    value may name `{origin}`, this server's origin.
    """

    def __init__(self, html, tls=None, routes=None):
        self.html = html
        self.requests = []
        routes = dict(routes or {})
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                status, headers, content = routes.get(self.path, (
                    200, {"Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store"},
                    server.html))
                content = content.encode() if isinstance(content, str) else content
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value.replace("{origin}", server.origin))
                self.send_header("Content-Length", str(len(content)))
                self.end_headers()
                self.wfile.write(content)

            do_POST = do_GET

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        scheme = "http"
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self._server.socket = context.wrap_socket(self._server.socket, server_side=True)
            scheme = "https"
        self.origin = f"{scheme}://127.0.0.1:{self._server.server_address[1]}"
        self.url = self.origin + "/"
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()
