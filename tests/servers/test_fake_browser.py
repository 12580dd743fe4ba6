"""The fake default browser, with the real `gio` and an isolated XDG configuration.

A second desktop entry stands in for the application as the `vorn` handler and
records the links it is given, so the whole hand-over runs as in the
end-to-end tests.
"""

import base64
import hashlib
import json
import os
import secrets
import shutil
import subprocess
import time
from urllib.parse import parse_qs, urlencode, urlsplit

import pytest

from standin_process import call
from standin_process import fake_browser_env

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE_BROWSER = os.path.join(HERE, "fake_browser.py")
WAIT_S = 30.0

pytestmark = pytest.mark.skipif(shutil.which("gio") is None, reason="gio (libglib2.0-bin) is missing")


class Desktop:
    def __init__(self, root):
        self.log = root / "browser.jsonl"
        self.links = root / "links.txt"
        self.env = fake_browser_env(str(root / "xdg"), self.log)
        recorder = root / "vorn-handler"
        recorder.write_text('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.links)
        recorder.chmod(0o755)
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        with open(os.path.join(applications, "vorn-handler.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Vorn handler\nExec=%s %%u\nNoDisplay=true\n"
                        "MimeType=x-scheme-handler/vorn;\n" % recorder)
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "a") as mimeapps:
            mimeapps.write("x-scheme-handler/vorn=vorn-handler.desktop\n")

    def run_browser(self, url, mode):
        env = dict(self.env, VORN_FAKE_BROWSER_MODE=mode)
        return subprocess.run([FAKE_BROWSER, url], env=env, capture_output=True, text=True, timeout=60)

    def log_lines(self):
        if not self.log.exists():
            return []
        records = [json.loads(line) for line in self.log.read_text().splitlines()]
        return [{k: v for k, v in record.items() if k != "environment"} for record in records]

    def wait_for(self, path):
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline and not (path.exists() and path.read_text().endswith("\n")):
            time.sleep(0.05)
        return path.read_text().splitlines() if path.exists() else []


@pytest.fixture
def desktop(tmp_path):
    return Desktop(tmp_path)


def authorize_url(auth, verifier):
    challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
    return auth.url + "/auth/v1/authorize?" + urlencode({
        "provider": "google", "redirect_to": "vorn://oauth/callback", "code_challenge": challenge,
        "code_challenge_method": "s256", "access_type": "offline", "prompt": "consent"})


def test_record_mode_only_records(desktop, auth):
    url = authorize_url(auth, "v" * 43)
    result = desktop.run_browser(url, "record")
    assert result.returncode == 0
    assert desktop.log_lines() == [{"url": url, "mode": "record"}]
    assert not desktop.links.exists()
    assert auth.report()["seen"] == []


def test_allow_hands_a_code_that_exchanges_to_the_vorn_handler(desktop, auth):
    verifier = secrets.token_urlsafe(32)
    result = desktop.run_browser(authorize_url(auth, verifier), "allow")
    assert result.returncode == 0, result.stderr
    [link] = desktop.wait_for(desktop.links)
    assert link.startswith("vorn://oauth/callback?code=")
    code = parse_qs(urlsplit(link).query)["code"][0]
    assert code not in result.stdout + result.stderr
    exchanged = call(auth.url, "POST", "/auth/v1/token?grant_type=pkce",
                     body={"auth_code": code, "code_verifier": verifier})
    assert exchanged.status == 200


def test_deny_hands_the_refusal_to_the_vorn_handler(desktop, auth):
    result = desktop.run_browser(authorize_url(auth, secrets.token_urlsafe(32)), "deny")
    assert result.returncode == 0, result.stderr
    [link] = desktop.wait_for(desktop.links)
    params = parse_qs(urlsplit(link).query)
    assert params["error"] == ["access_denied"] and "code" not in params


@pytest.mark.parametrize("url", [
    "https://accounts.example.invalid/o/oauth2/auth?client_id=x",
    "file:///etc/passwd",
])
def test_allow_never_leaves_loopback(desktop, url):
    result = desktop.run_browser(url, "allow")
    assert result.returncode == 1
    assert desktop.log_lines() == [{"url": url, "mode": "allow"}]
    assert not desktop.links.exists()


def test_allow_fails_without_hand_over_when_the_service_is_down(desktop, auth):
    auth.control(mode="down", endpoints=["authorize"])
    result = desktop.run_browser(authorize_url(auth, "v" * 43), "allow")
    assert result.returncode == 1
    assert "127.0.0.1" not in result.stderr
    assert not desktop.links.exists()


def test_hang_mode_keeps_running_after_recording(desktop):
    env = dict(desktop.env, VORN_FAKE_BROWSER_MODE="hang")
    proc = subprocess.Popen([FAKE_BROWSER, "https://127.0.0.1:9/"], env=env)
    try:
        desktop.wait_for(desktop.log)
        assert desktop.log_lines() == [{"url": "https://127.0.0.1:9/", "mode": "hang"}]
        assert proc.poll() is None
    finally:
        proc.kill()
        proc.wait()


def test_desktop_entry_makes_it_the_default_https_handler(desktop, auth):
    """The whole road as the shell starts it: `gio open` of the sign-in address."""
    verifier = secrets.token_urlsafe(32)
    env = dict(desktop.env, VORN_FAKE_BROWSER_MODE="allow")
    url = authorize_url(auth, verifier)
    subprocess.run(["gio", "open", url], env=env, check=True, timeout=60)
    [link] = desktop.wait_for(desktop.links)
    assert desktop.log_lines() == [{"url": url, "mode": "allow"}]
    code = parse_qs(urlsplit(link).query)["code"][0]
    exchanged = call(auth.url, "POST", "/auth/v1/token?grant_type=pkce",
                     body={"auth_code": code, "code_verifier": verifier})
    assert exchanged.status == 200
