"""The sign-in's last step: from the second start that carries the sign-in's link to the page's
SIGNED_IN, against the sign-in stand-in, beside the second start's own wall time; the shell's part
is that time less the stand-in's own time for the code exchange, which it stamps. Also the
desktop the sign-in needs: an unlocked keyring, the stand-in, and a browser that only records.
"""

import json
import os
import subprocess
import sys
import time
import urllib.request
from pathlib import Path

from figures import median
from processes import descendants, stop
from servers import APP_ORIGIN, BOARD

ROOT = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "servers"))
from fake_browser import walk_provider  # noqa: E402

AUTH_URL = "http://127.0.0.1:47681"  # the sandbox settings of the benchmark builds name it
_direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class SignInDesktop:
    """The keyring, the auth stand-in and the recording browser, for as long as it is open."""

    def __init__(self, scratch):
        self.log = Path(scratch) / "browser.jsonl"
        self.processes = []
        home = Path(os.environ["HOME"])
        applications = home / ".local/share/applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / "vorn-bench-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Browser\nNoDisplay=true\n"
            "Exec=%s %s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
            % (sys.executable, ROOT / "tests/servers/fake_browser.py"))
        (home / ".config").mkdir(parents=True, exist_ok=True)
        (home / ".config/mimeapps.list").write_text(
            "[Default Applications]\nx-scheme-handler/http=vorn-bench-browser.desktop\n"
            "x-scheme-handler/https=vorn-bench-browser.desktop\n")
        os.environ.update(VORN_FAKE_BROWSER_LOG=str(self.log), VORN_FAKE_BROWSER_MODE="record")
        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        keyring.stdin.write(b"bench-keyring")
        keyring.stdin.close()
        self.processes.append(keyring)
        standin = subprocess.Popen([sys.executable, "-u", str(ROOT / "tests/servers/auth_standin.py"),
                                    "--host", "127.0.0.1", "--port", AUTH_URL.rsplit(":", 1)[1]],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(standin)
        if "ready" not in standin.stdout.readline():
            raise RuntimeError("the auth stand-in did not start")
        deadline = time.time() + 20
        while not self.keyring_ready():
            if time.time() > deadline:
                raise RuntimeError("the keyring did not start")
            time.sleep(0.05)
        self.launches = 0

    @staticmethod
    def keyring_ready():
        out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                              "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                              "org.freedesktop.secrets"], capture_output=True, text=True).stdout
        return "true" in out

    def next_browser_address(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            lines = self.log.read_text().splitlines() if self.log.exists() else []
            if len(lines) > self.launches:
                self.launches += 1
                return json.loads(lines[self.launches - 1])["url"]
            time.sleep(0.01)
        raise TimeoutError("the browser was not started")

    @staticmethod
    def last_exchange():
        with _direct.open(AUTH_URL + "/__control", timeout=10) as answer:
            seen = json.load(answer)["seen"]
        exchanges = [e for e in seen if e["endpoint"] == "token" and e["method"] == "POST"]
        return exchanges[-1]

    def close(self):
        for process in self.processes:
            stop(process)


def sign_in_round(suite, desktop):
    """Plays the user's part of one sign-in of the page: the browser's consent, then the link back
    through a second start. Gives the last step, the second start's wall time and the exchange."""
    link = walk_provider(desktop.next_browser_address(), "allow")
    started = time.time()
    subprocess.run([suite.vorn_release, link], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    forwarded = time.time() - started
    signed_in, _ = BOARD.wait("result:signed-in", 30)
    exchange = desktop.last_exchange()
    return {"last_step": float(signed_in["t"]) / 1000.0 - started, "forward": forwarded,
            "exchange": exchange["answered"] - exchange["received"]}


def signin(suite):
    desktop = suite.desktop
    rounds = []
    BOARD.clear()
    BOARD.next_url = APP_ORIGIN + "/bench-signin.html?rounds=%d" % suite.args.signin_rounds
    process = subprocess.Popen([suite.vorn_bench], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children = []
    try:
        for _ in range(suite.args.signin_rounds):
            rounds.append(sign_in_round(suite, desktop))
        children = descendants(process.pid)
    finally:
        stop(process, children)
    ms = lambda key: median([r[key] for r in rounds]) * 1000.0
    shell = median([r["last_step"] - r["exchange"] for r in rounds]) * 1000.0
    suite.row("sign-in", "second start with the link -> page's SIGNED_IN", "%.1f ms" % ms("last_step"),
              "second process wall time %.1f ms" % ms("forward"))
    suite.row("sign-in", "  the stand-in's code exchange", "%.1f ms" % ms("exchange"))
    suite.row("sign-in", "  the shell's part (last step less the exchange)", "%.1f ms" % shell, "",
              "<= 20 ms", "met" if shell <= 20 else "MISSED")
    suite.notes.append("sign-in: %d rounds of sign-in and sign-out in one Vorn, through the application's "
                       "sign-in module, a recording browser, an unlocked keyring and the auth stand-in"
                       % len(rounds))
