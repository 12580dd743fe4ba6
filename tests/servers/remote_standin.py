#!/usr/bin/python3
"""The demo remote web application, served over HTTPS on a loopback address.

  GET /           "Vorn demo remote application": shows whether the page bridge
                  exists and what `get_app_version` and `greet` answer, with a button
                  that calls window.print()
  GET /other      a second page, for navigation tests
  GET /demo.js    the script both pages run
  GET /redirect?to=URL   302 to URL (an open redirect, as attackers find them)
  GET /download   a small file sent as an attachment
  GET /__control  the paths requested so far (JSON), for tests

With --control-port, a plain HTTP listener on that loopback port lets tests make the remote
application unreachable: POST /mode with one of
  serve                       normal service
  refuse                      nothing listens on the port: connections are refused
  error-500                   every page answers 500
  hang                        connections are taken but never answered
  trickle-headers             each page's answer, headers first, comes at one byte a second
  leave-window                every page sends its window to about:blank as it loads
  wrong-certificate CERT KEY  the handshake offers this certificate (one the app does not trust)
Changing the mode closes every open connection, so no client keeps using one from before.

Only "ready" is written to stdout.
"""

import argparse
import ipaddress
import json
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

from serve_until_stopped import serve_until_stopped

APP_ORIGIN = "vorn-app://localhost"
GREET_NAME = "Remote Demo"

PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>{title}</title>
<style>
body {{ font-family: sans-serif; max-width: 640px; margin: 40px auto; line-height: 1.5; }}
dt {{ font-weight: bold; }}
nav a {{ margin-right: 1em; }}
</style>
</head>
<body data-state="loading">
<h1>{heading}</h1>
<dl>
<dt>Native bridge</dt><dd id="bridge-status">checking...</dd>
<dt>App version</dt><dd id="app-version">-</dd>
<dt>Greeting</dt><dd id="greeting">-</dd>
</dl>
<nav>
<a id="launcher-link" href="{origin}/launcher.html">Launcher</a>
<a id="login-link" href="{origin}/login.html">Login page</a>
<a id="{other_id}" href="{other_href}">{other_label}</a>
</nav>
{extra}<script src="/demo.js"></script>
</body>
</html>
"""

DOWNLOAD_NAME = "remote-report.txt"
DOWNLOAD_BODY = b"a file from the remote application\n"

DEMO_SCRIPT = """'use strict';
// Shows what the page bridge answers; every answer is put in as plain text.
(function () {
  function show(id, text) {
    document.getElementById(id).textContent = text;
  }
  function describe(failure) {
    return 'Error: ' + (failure && failure.message ? failure.message : String(failure));
  }
  var bridge = window.__NATIVE__;
  if (!bridge || typeof bridge.invoke !== 'function') {
    show('bridge-status', 'not available');
    show('app-version', 'unavailable');
    show('greeting', 'unavailable');
    document.body.dataset.state = 'done';
    return;
  }
  show('bridge-status', 'available');
  function ask(command, args) {
    try {
      return Promise.resolve(bridge.invoke(command, args));
    } catch (failure) {
      return Promise.reject(failure);
    }
  }
  var version = ask('get_app_version', {}).then(
      function (answer) { show('app-version', String(answer)); },
      function (failure) { show('app-version', describe(failure)); });
  var greeting = ask('greet', {name: %s}).then(
      function (answer) { show('greeting', String(answer)); },
      function (failure) { show('greeting', describe(failure)); });
  Promise.all([version, greeting]).then(function () {
    document.body.dataset.state = 'done';
  });
})();
""" % json.dumps(GREET_NAME)

PAGES = {
    "/": PAGE.format(title="Vorn Remote Demo", heading="Vorn demo remote application", origin=APP_ORIGIN,
                     other_id="other-link", other_href="/other", other_label="Other page",
                     extra='<p><button id="print-button" type="button" onclick="window.print()">'
                           'Print this page</button></p>\n'),
    "/other": PAGE.format(title="Vorn Remote Demo - Other", heading="Another page of the Vorn demo remote application",
                          origin=APP_ORIGIN, other_id="home-link", other_href="/", other_label="Home", extra=""),
}

# What every page is in the "leave-window" mode: a remote application that keeps sending its window
# away from itself.
LEAVING_PAGE = b"<!DOCTYPE html><title>Leaving</title><script>location.href = 'about:blank';</script>"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "RemoteStandin/1"
    timeout = 30
    seen = []
    seen_lock = threading.Lock()
    failing = False  # every page answers 500
    hanging = False  # connections are taken but never answered
    trickling = False  # each page's answer comes a byte a second
    leaving = False  # every page sends its window to about:blank
    open_connections = set()

    def log_message(self, format, *args):
        pass

    def setup(self):
        super().setup()
        with self.seen_lock:
            self.open_connections.add(self.connection)

    def finish(self):
        with self.seen_lock:
            self.open_connections.discard(self.connection)
        super().finish()

    @classmethod
    def drop_connections(cls):
        with cls.seen_lock:
            connections = list(cls.open_connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def handle(self):
        if Handler.hanging:
            while Handler.hanging:  # until the mode changes
                time.sleep(0.1)
            self.close_connection = True
            return
        try:
            self.connection.do_handshake()
        except (ssl.SSLError, OSError):
            # A client that does not trust the certificate; nothing to answer.
            self.close_connection = True
            return
        super().handle()

    def _trickle(self, data: bytes):
        for byte in data:
            if not Handler.trickling:  # the mode changed: this connection is dropped
                return
            self.wfile.write(bytes([byte]))
            self.wfile.flush()
            time.sleep(1)

    def _send(self, status, body: bytes, content_type: str):
        if Handler.trickling and self.command != "HEAD":
            self._trickle((f"HTTP/1.1 {status} OK\r\nContent-Type: {content_type}\r\n"
                           f"Content-Length: {len(body)}\r\nCache-Control: no-store\r\n\r\n").encode() + body)
            self.close_connection = True
            return
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        path = urlsplit(self.path).path
        if path == "/__control":
            with self.seen_lock:
                body = json.dumps({"seen": list(self.seen)}).encode()
            self._send(200, body, "application/json")
            return
        with self.seen_lock:
            self.seen.append(path)
        if self.failing:
            self._send(500, b"<!DOCTYPE html><title>Server error</title><p>Internal server error</p>",
                       "text/html; charset=utf-8")
        elif path in PAGES and self.leaving:
            self._send(200, LEAVING_PAGE, "text/html; charset=utf-8")
        elif path in PAGES:
            self._send(200, PAGES[path].encode("utf-8"), "text/html; charset=utf-8")
        elif path == "/redirect":
            target = parse_qs(urlsplit(self.path).query).get("to", [""])[0]
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
        elif path == "/download":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Disposition", f'attachment; filename="{DOWNLOAD_NAME}"')
            self.send_header("Content-Length", str(len(DOWNLOAD_BODY)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(DOWNLOAD_BODY)
        elif path == "/demo.js":
            self._send(200, DEMO_SCRIPT.encode("utf-8"), "text/javascript; charset=utf-8")
        else:
            self._send(404, b"<!DOCTYPE html><title>Not found</title><p>Not found</p>", "text/html; charset=utf-8")


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def get_request(self):
        # The handshake runs in the request's own thread (Handler.handle), so a
        # client that stalls it cannot hold up the accept loop.
        sock, address = self.socket.accept()
        # Answers go out at once, as production servers send them; with Nagle's algorithm the
        # first answer on a new connection waits behind the TLS session tickets.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        print("remote stand-in: request failed: %s" % sys.exc_info()[1].__class__.__name__, file=sys.stderr)


class Service:
    """The TLS server, which the control listener can stop (refuse), start again, or switch to
    another certificate or to failing answers."""

    def __init__(self, server_class, address, context):
        self._server_class = server_class
        self._address = address
        self._context = context
        self._lock = threading.Lock()
        self._server = None
        self.start()

    def start(self):
        with self._lock:
            if self._server is None:
                self._server = self._server_class(self._address, Handler, self._context)
                threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.2},
                                 daemon=True).start()

    def stop(self):
        with self._lock:
            server, self._server = self._server, None
        if server is not None:
            server.shutdown()
            server.server_close()

    def set_mode(self, words):
        mode = words[0] if words else ""
        Handler.failing = mode == "error-500"
        Handler.hanging = mode == "hang"
        Handler.trickling = mode == "trickle-headers"
        Handler.leaving = mode == "leave-window"
        if mode == "refuse":
            self.stop()
        else:
            context = self._context
            if mode == "wrong-certificate" and len(words) == 3:
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.load_cert_chain(words[1], words[2])
            elif mode not in ("serve", "error-500", "hang", "trickle-headers", "leave-window"):
                return False
            self.start()
            with self._lock:
                self._server.context = context
        Handler.drop_connections()
        return True


def control_server(address, service, server_class):
    class Control(BaseHTTPRequestHandler):
        def log_message(self, format, *args):
            pass

        def do_POST(self):
            words = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode().split()
            ok = urlsplit(self.path).path == "/mode" and service.set_mode(words)
            self.send_response(204 if ok else 400)
            self.send_header("Content-Length", "0")
            self.end_headers()

    return server_class(address, Control)


def main(argv=None):
    parser = argparse.ArgumentParser(description="HTTPS stand-in of the demo remote web application.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True, help="PEM certificate (see make-cert)")
    parser.add_argument("--key", required=True, help="PEM private key")
    parser.add_argument("--control-port", type=int, help="plain HTTP port of the mode control")
    args = parser.parse_args(sys.argv[1:] if argv is None else argv)
    try:
        loopback = args.host == "localhost" or ipaddress.ip_address(args.host).is_loopback
    except ValueError:
        loopback = False
    if not loopback:
        parser.error("--host must be a loopback address")

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server_class = TlsServer
    if ":" in args.host:
        server_class = type("TlsServer6", (TlsServer,), {"address_family": socket.AF_INET6})
    if args.control_port is None:
        return serve_until_stopped(server_class((args.host, args.port), Handler, context))

    service = Service(server_class, (args.host, args.port), context)
    control_class = ThreadingHTTPServer
    if ":" in args.host:
        control_class = type("Control6", (ThreadingHTTPServer,), {"address_family": socket.AF_INET6})
    control = control_server((args.host, args.control_port), service, control_class)
    try:
        return serve_until_stopped(control)
    finally:
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
