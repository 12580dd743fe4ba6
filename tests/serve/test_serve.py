"""Runs webapp/serve.py as a real process on loopback and talks HTTP to it."""

import http.client
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
from pathlib import Path

import pytest

WEBAPP = Path(__file__).resolve().parents[2] / "webapp"
SECRET = b"SECRET-outside-the-page-folder"
CORS_HEADERS = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
    "Access-Control-Allow-Headers": "Content-Type",
}
START_LINE = re.compile(r"^Server running at http://localhost:(\d+)/$")
WAIT = 20  # seconds; only a guard against a hung server, never an assertion


class Server:
    def __init__(self, folder: Path, cwd: Path):
        self.folder = folder
        self.proc = subprocess.Popen(
            [sys.executable, str(folder / "serve.py"), "0"],
            cwd=cwd,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            text=True,
            # A parent that ignores SIGINT would pass that on; the script
            # relies on the default Ctrl+C behaviour.
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL),
        )
        self.lines: queue.Queue = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.start_lines = [self.next_line() for _ in range(3)]
        match = START_LINE.match(self.start_lines[0])
        assert match, self.start_lines
        self.port = int(match.group(1))

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def next_line(self):
        return self.lines.get(timeout=WAIT)

    def request(self, path, method="GET"):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)
        try:
            conn.request(method, path)
            response = conn.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            conn.close()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=WAIT)


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    """A copy of the page folder with links that point out of it."""
    root = tmp_path_factory.mktemp("serve")
    folder = root / "webapp"
    shutil.copytree(WEBAPP, folder, symlinks=True)
    launcher = folder / "launcher.html"
    if not launcher.exists():
        launcher.write_text("<!DOCTYPE html><title>launcher stand-in</title>\n")
    (root / "secret.txt").write_bytes(SECRET)
    (root / "outside").mkdir()
    (root / "outside" / "secret.txt").write_bytes(SECRET)
    (folder / "link-out.txt").symlink_to("../secret.txt")
    (folder / "dir-out").symlink_to(root / "outside", target_is_directory=True)
    (folder / "examples" / "link-in.html").symlink_to("../launcher.html")
    return root, folder


@pytest.fixture(scope="module")
def server(site):
    root, folder = site
    running = Server(folder, cwd=root)
    yield running
    running.stop()


def assert_cors(headers):
    for name, value in CORS_HEADERS.items():
        assert headers.get(name) == value, name


def test_start_lines_name_the_port_and_the_folder(server):
    assert server.start_lines[1:] == [
        f"Serving files from: {server.folder}",
        "Press Ctrl+C to stop",
    ]


@pytest.mark.parametrize(
    "path, file",
    [
        ("/", "launcher.html"),
        ("/launcher.html", "launcher.html"),
        ("/examples/README.md", "examples/README.md"),
        ("/examples/link-in.html", "launcher.html"),  # a link that stays inside
    ],
)
def test_serves_files_of_its_folder_with_cross_origin_headers(server, path, file):
    status, headers, body = server.request(path)
    assert status == 200
    assert body == (server.folder / file).read_bytes()
    assert_cors(headers)


@pytest.mark.parametrize(
    "method, path",
    [
        ("GET", "/missing.html"),
        ("GET", "/../secret.txt"),
        ("GET", "/../../secret.txt"),
        ("GET", "/%2e%2e/secret.txt"),
        ("GET", "/..%2fsecret.txt"),
        ("GET", "/%2e%2e%2fsecret.txt"),
        ("GET", "/examples/..%2f..%2fsecret.txt"),
        ("GET", "/examples%2f..%2f..%2fsecret.txt"),
        ("GET", "/link-out.txt"),
        ("HEAD", "/link-out.txt"),
        ("GET", "/dir-out/secret.txt"),
        ("GET", "/dir-out/"),
    ],
)
def test_refuses_what_lies_outside_its_folder(server, method, path):
    status, headers, body = server.request(path, method)
    assert status == 404
    assert SECRET not in body
    assert b"secret.txt" not in body
    assert_cors(headers)


def test_ctrl_c_prints_server_stopped_and_exits(site):
    root, folder = site
    running = Server(folder, cwd=root)
    try:
        assert running.request("/")[0] == 200
        running.proc.send_signal(signal.SIGINT)
        assert running.proc.wait(timeout=WAIT) == 0
        assert [running.next_line(), running.next_line()] == ["", "Server stopped"]
    finally:
        running.stop()
