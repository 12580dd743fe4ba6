"""Runs webapp/serve.py as a real process on loopback and talks HTTP to it."""

import http.client
import json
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
REMOTE = "https://remote.example:8443"
BUNDLE = b"export const createClient = () => ({}); // the build's bundle\n"
BUILD_CONFIG = b"export const SUPABASE_CONFIG = { url: 'http://127.0.0.1:1', anonKey: 'k' };\n"
FIXED_HEADERS = {
    "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
    "Access-Control-Allow-Headers": "Content-Type",
}
START_LINE = re.compile(r"^Server running at http://127\.0\.0\.1:(\d+)/$")
WAIT = 20  # seconds; only a guard against a hung server, never an assertion


def fake_build(folder: Path) -> Path:
    """A build folder as configuring and building Vorn leaves it, as far as the server reads."""
    generated = folder / "generated"
    (generated / "webapp" / "vendor").mkdir(parents=True)
    (generated / "page-defines.json").write_text(json.dumps({"VORN_REMOTE_URL": REMOTE}))
    (generated / "webapp" / "vendor" / "supabase.js").write_bytes(BUNDLE)
    (generated / "webapp" / "supabase-config.js").write_bytes(BUILD_CONFIG)
    return folder


class Server:
    def __init__(self, folder: Path, cwd: Path, build: Path):
        self.folder = folder
        self.proc = subprocess.Popen(
            [sys.executable, str(folder / "serve.py"), "--build", str(build), "0"],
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

    def request(self, path, method="GET", headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)
        try:
            conn.request(method, path, headers=headers or {})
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
    (folder / ".hidden").mkdir()
    (folder / ".hidden" / "page.html").write_bytes(SECRET)
    (folder / ".env").write_bytes(SECRET)
    fake_build(root / "build")
    return root, folder


@pytest.fixture(scope="module")
def server(site):
    root, folder = site
    running = Server(folder, cwd=root, build=root / "build")
    yield running
    running.stop()


def assert_cors(headers):
    for name, value in FIXED_HEADERS.items():
        assert headers.get(name) == value, name
    # No request here names a loopback origin.
    assert "Access-Control-Allow-Origin" not in headers


def test_start_lines_name_the_loopback_port_and_the_folder(server):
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
        ("/styles.css", "styles.css"),
    ],
)
def test_serves_files_of_its_folder_with_cross_origin_headers(server, path, file):
    status, headers, body = server.request(path)
    assert status == 200
    assert body == (server.folder / file).read_bytes().replace(b"@VORN_REMOTE_URL@", REMOTE.encode())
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
        # dot-files and dot-folders
        ("GET", "/.gitignore.auth"),
        ("GET", "/.env"),
        ("GET", "/.hidden/page.html"),
        ("GET", "/%2ehidden/page.html"),
        ("GET", "/examples/../.env"),
        # folders are never listed
        ("GET", "/examples/"),
        ("GET", "/examples"),
        ("GET", "/vendor/"),
    ],
)
def test_refuses_what_lies_outside_its_folder(server, method, path):
    status, headers, body = server.request(path, method)
    assert status == 404
    assert SECRET not in body
    assert b"secret.txt" not in body
    assert_cors(headers)


@pytest.mark.parametrize("path", ["/index.html", "/launcher.html", "/examples/external-url.html"])
def test_pages_carry_the_builds_remote_address(server, path):
    status, _, body = server.request(path)
    assert status == 200
    assert b"@VORN_REMOTE_URL@" not in body
    assert REMOTE.encode() in body


@pytest.mark.parametrize("path, body", [("/vendor/supabase.js", BUNDLE), ("/supabase-config.js", BUILD_CONFIG)])
def test_serves_the_files_that_the_build_generates(server, path, body):
    status, headers, served = server.request(path)
    assert status == 200
    assert served == body
    assert headers["Content-Type"] in ("text/javascript", "application/javascript")


@pytest.mark.parametrize(
    "origin, allowed",
    [
        ("http://127.0.0.1:3000", True),
        ("http://localhost:8080", True),
        ("https://localhost", True),
        ("http://[::1]:5173", True),
        ("vorn-app://localhost", True),
        ("https://evil.example", False),
        ("http://127.0.0.1.evil.example", False),
        ("http://localhost.evil.example:8080", False),
        ("null", False),
    ],
)
def test_cross_origin_header_only_for_loopback_origins(server, origin, allowed):
    for path in ("/launcher.html", "/missing.html"):
        _, headers, _ = server.request(path, headers={"Origin": origin})
        assert headers.get("Access-Control-Allow-Origin") == (origin if allowed else None)
        assert headers.get("Vary") == "Origin"


def test_a_missing_bundle_without_npm_ci_says_to_run_it(tmp_path):
    folder = tmp_path / "webapp"
    shutil.copytree(WEBAPP, folder)
    build = fake_build(tmp_path / "build")
    (build / "generated" / "webapp" / "vendor" / "supabase.js").unlink()
    result = subprocess.run([sys.executable, str(folder / "serve.py"), "--build", str(build), "0"],
                            capture_output=True, text=True, timeout=WAIT, check=False)
    assert result.returncode == 1
    assert "run `npm ci`" in result.stderr
    assert not result.stdout


def test_an_unconfigured_build_is_named(tmp_path):
    result = subprocess.run([sys.executable, str(WEBAPP / "serve.py"), "--build", str(tmp_path), "0"],
                            capture_output=True, text=True, timeout=WAIT, check=False)
    assert result.returncode == 1
    assert f"{tmp_path} is not a configured build of Vorn" in result.stderr


def test_ctrl_c_prints_server_stopped_and_exits(site):
    root, folder = site
    running = Server(folder, cwd=root, build=root / "build")
    try:
        assert running.request("/")[0] == 200
        running.proc.send_signal(signal.SIGINT)
        assert running.proc.wait(timeout=WAIT) == 0
        assert [running.next_line(), running.next_line()] == ["", "Server stopped"]
    finally:
        running.stop()
