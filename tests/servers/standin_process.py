"""Start and stop the loopback stand-in servers as real processes.

Used by the tests in this folder and meant for the end-to-end tests too:

    with AuthStandin(["--user-name", "Ada"]) as auth:
        auth.url          # http://127.0.0.1:PORT
        auth.control(mode="down", endpoints=["token"])
        auth.report()["seen"]
"""

import http.client
import json
import os
import select
import signal
import socket
import subprocess
import sys
import time
import urllib.request
from urllib.parse import urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
READY_TIMEOUT_S = 20.0


def free_port(host: str = "127.0.0.1") -> int:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
        sock.bind((host, 0))
        return sock.getsockname()[1]


# Talks to loopback only: never through a proxy from the environment.
_direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class Response:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def json(self):
        return json.loads(self.body)

    def header(self, name):
        return self.headers.get(name.lower())


def call(base_url, method, path, body=None, headers=None, raw_body=None):
    """One request without redirects or proxies; returns status, headers, body."""
    parts = urlsplit(base_url)
    conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=15)
    try:
        send_headers = dict(headers or {})
        payload = raw_body
        if body is not None:
            payload = json.dumps(body).encode()
            send_headers.setdefault("Content-Type", "application/json")
        conn.request(method, path, body=payload, headers=send_headers)
        response = conn.getresponse()
        return Response(response.status, {k.lower(): v for k, v in response.getheaders()}, response.read())
    finally:
        conn.close()


class StandinProcess:
    script = None
    scheme = "http"

    def __init__(self, extra_args=(), host="127.0.0.1", port=None, env=None):
        self.host = host
        self.port = port or free_port(host)
        self.extra_args = list(extra_args)
        self.env = env
        self.proc = None
        self.output = ""

    @property
    def url(self) -> str:
        return "%s://%s:%d" % (self.scheme, self.host, self.port)

    def command(self):
        return [sys.executable, os.path.join(HERE, self.script),
                "--host", self.host, "--port", str(self.port)] + self.extra_args

    def start(self):
        self.proc = subprocess.Popen(self.command(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=self.env, text=True)
        deadline = time.monotonic() + READY_TIMEOUT_S
        line = ""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            if ready:
                line = self.proc.stdout.readline()
                self.output += line
                break
            if self.proc.poll() is not None:
                break
        if line.strip() != "ready":
            self.stop()
            raise RuntimeError("%s did not start: %s" % (self.script, self.output.strip()))
        return self

    def stop(self) -> int:
        """Ends the server with SIGTERM; returns its exit status and keeps its output."""
        if self.proc is None:
            return None
        if self.proc.returncode is not None:
            return self.proc.returncode
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            out, err = self.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
        self.output += (out or "") + (err or "")
        return self.proc.returncode

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class AuthStandin(StandinProcess):
    script = "auth_standin.py"

    def control(self, **command) -> dict:
        request = urllib.request.Request(self.url + "/__control", data=json.dumps(command).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        with _direct.open(request, timeout=10) as response:
            return json.load(response)

    def report(self) -> dict:
        with _direct.open(self.url + "/__control", timeout=10) as response:
            return json.load(response)


class RemoteStandin(StandinProcess):
    script = "remote_standin.py"
    scheme = "https"

    def __init__(self, cert_dir, extra_args=(), **kwargs):
        super().__init__(["--cert", os.path.join(cert_dir, "cert.pem"),
                          "--key", os.path.join(cert_dir, "key.pem")] + list(extra_args), **kwargs)


FAKE_BROWSER_DESKTOP_ID = "vorn-fake-browser.desktop"


def fake_browser_env(root, log_path, mode="record", base_env=None) -> dict:
    """An environment whose default http/https handler is fake_browser.py.

    Writes a desktop entry and mimeapps.list under `root` (an isolated XDG
    configuration) and returns a copy of `base_env` (default: os.environ)
    pointing the XDG folders there, with the fake browser's log and mode set.
    """
    config_home = os.path.join(root, "config")
    data_home = os.path.join(root, "data")
    empty = os.path.join(root, "empty")
    applications = os.path.join(data_home, "applications")
    for folder in (config_home, applications, empty):
        os.makedirs(folder, exist_ok=True)
    script = os.path.join(HERE, "fake_browser.py")
    quote = lambda arg: '"%s"' % arg.replace("\\", "\\\\").replace('"', '\\"')  # noqa: E731
    with open(os.path.join(applications, FAKE_BROWSER_DESKTOP_ID), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Vorn Fake Browser\n"
                    "Exec=%s %s %%u\nNoDisplay=true\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n" % (quote(sys.executable), quote(script)))
    with open(os.path.join(config_home, "mimeapps.list"), "w") as mimeapps:
        mimeapps.write("[Default Applications]\nx-scheme-handler/http=%s\nx-scheme-handler/https=%s\n"
                       % (FAKE_BROWSER_DESKTOP_ID, FAKE_BROWSER_DESKTOP_ID))
    env = dict(os.environ if base_env is None else base_env)
    env.update(XDG_CONFIG_HOME=config_home, XDG_DATA_HOME=data_home, XDG_CONFIG_DIRS=empty,
               XDG_DATA_DIRS=empty, VORN_FAKE_BROWSER_LOG=str(log_path), VORN_FAKE_BROWSER_MODE=mode)
    return env
