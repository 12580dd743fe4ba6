"""Start and stop the loopback stand-in servers as real processes.

Used by the tests in this folder and meant for the end-to-end tests too:

    with AuthStandin(["--user-name", "Ada"]) as auth:
        auth.url          # http://127.0.0.1:PORT
        auth.control(mode="down", endpoints=["token"])
        auth.report()["seen"]
"""

import json
import os
import select
import signal
import socket
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
READY_TIMEOUT_S = 20.0


def free_port(host: str = "127.0.0.1") -> int:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
        sock.bind((host, 0))
        return sock.getsockname()[1]


# Talks to loopback only: never through a proxy from the environment.
_direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))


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
