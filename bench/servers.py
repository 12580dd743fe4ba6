"""The benchmarks' loopback servers: the remote page over HTTPS, and the mark server that pages
report to."""

import json
import queue
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "servers"))
import remote_standin  # noqa: E402  (the demo remote page, served here with a load reporter)

MARK_PORT = 47680
REMOTE_PORT = 47643
REMOTE_URL = "https://127.0.0.1:%d" % REMOTE_PORT
APP_ORIGIN = "vorn-app://localhost"

# Reports the remote page's load, with when its fetch began, its request left (once a connection
# was ready) and its first byte came; the answer names the page to go on to, if any.
LOAD_REPORTER = """<script>
addEventListener('load', function () {
  var at = function (t) { return performance.timeOrigin + t; };
  var entry = performance.getEntriesByType('navigation')[0];
  fetch('/__mark?event=remote-load&t=' + at(performance.now()) + '&fetch=' + at(entry.fetchStart) +
        '&request=' + at(entry.requestStart) + '&response=' + at(entry.responseStart))
    .then(function (answer) { return answer.text(); })
    .then(function (next) { if (next) window.location.href = next; });
});
</script>
"""


class Board:
    """What the pages reported, and what the runner tells them to do next."""

    def __init__(self):
        self.events = queue.Queue()
        self.passed = []  # taken while waiting for another kind: reports may come in any order
        self.next_url = ""
        self.result_answer = ""
        self.on_ready = None  # called before a page's "ready" report is answered

    def record(self, kind, data):
        self.events.put((kind, data, time.time()))

    def record_mark(self, query):
        marks = {k: v[0] for k, v in parse_qs(query).items()}
        self.record(marks.get("event", ""), marks)

    def wait(self, kind, timeout, match=None):
        for event in self.passed:
            got, data, received = event
            if got == kind and (match is None or match(data)):
                self.passed.remove(event)
                return data, received
        deadline = time.time() + timeout
        while True:
            left = deadline - time.time()
            if left <= 0:
                raise TimeoutError("no %s within %.0f s (had: %s)" % (
                    kind, timeout, ", ".join(sorted({got for got, _, _ in self.passed})) or "nothing"))
            try:
                got, data, received = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if got == kind and (match is None or match(data)):
                return data, received
            self.passed.append((got, data, received))

    def clear(self):
        self.passed.clear()
        while not self.events.empty():
            self.events.get_nowait()


BOARD = Board()


class DaySteps:
    """The compressed day's next steps. A page of the day asks for its step and waits for the
    answer, so that the runner can do what it does between pages (links, minimising) first."""

    def __init__(self):
        self.steps = queue.Queue()

    def next_step(self):
        return self.steps.get(timeout=120)

    def clear(self):
        while not self.steps.empty():
            self.steps.get_nowait()

    def give(self, calls, go, url=""):
        self.steps.put(json.dumps({"calls": calls, "go": go, "url": url}))


DAY = DaySteps()
DAY_PAGE = (Path(__file__).resolve().parent / "fixtures" / "day-page.html").read_bytes()


class MarkHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def _answer(self, body):
        data = body.encode()
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/mark":
            BOARD.record_mark(parts.query)
        self._answer("")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length)
        parts = urlsplit(self.path)
        if parts.path == "/mark":  # a beacon
            BOARD.record_mark(parts.query)
            self._answer("")
            return
        body = json.loads(data or b"{}")
        if body.get("kind") == "ready" and BOARD.on_ready is not None:
            BOARD.on_ready()
        BOARD.record("result:" + str(body.get("kind")), body)
        self._answer(BOARD.result_answer if body.get("kind") == "bridge" else "")


class RemoteHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    page = remote_standin.PAGES["/"].replace("</body>", LOAD_REPORTER + "</body>").encode()

    def setup(self):
        self.request.settimeout(30)
        self.request.do_handshake()
        self.request.settimeout(None)
        super().setup()

    def handle(self):
        try:
            super().handle()
        except (OSError, ssl.SSLError):
            pass  # a connection that ended midway

    def log_message(self, format, *args):
        pass

    def _send(self, body, content_type):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/":
            BOARD.record("remote-request", {})
            self._send(self.page, "text/html; charset=utf-8")
        elif parts.path == "/demo.js":
            self._send(remote_standin.DEMO_SCRIPT.encode(), "text/javascript; charset=utf-8")
        elif parts.path == "/__mark":
            BOARD.record_mark(parts.query)
            self._send(BOARD.next_url.encode(), "text/plain")
        elif parts.path.startswith("/day/"):
            self._send(DAY_PAGE, "text/html; charset=utf-8")
        elif parts.path == "/__day":
            BOARD.record("day-page", {"path": parts.path})
            try:
                self._send(DAY.next_step().encode(), "application/json")
            except queue.Empty:
                self._send(b"{}", "application/json")
        elif parts.path in ("/__day-link", "/__day-error"):
            BOARD.record(parts.path[3:], {k: v[0] for k, v in parse_qs(parts.query).items()})
            self._send(b"", "text/plain")
        else:
            self._send(b"", "text/plain")


class TlsServer(remote_standin.TlsServer):
    """The stand-in's TLS server (answers without Nagle's delay, handshakes on each connection's
    own thread), quiet about connections that a measured program dropped."""

    def handle_error(self, request, client_address):
        pass  # a handshake that failed: the program went away


def start_servers(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    servers = [ThreadingHTTPServer(("127.0.0.1", MARK_PORT), MarkHandler),
               TlsServer(("127.0.0.1", REMOTE_PORT), RemoteHandler, context)]
    for server in servers:
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
    return servers
