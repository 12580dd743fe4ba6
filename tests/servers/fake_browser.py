#!/usr/bin/python3
"""A stand-in for the user's default web browser, for end-to-end tests.

Invoked as `fake_browser.py URL` through a desktop entry. It appends
{"url": URL, "mode": MODE, "environment": [names]} as one JSON line to
$VORN_FAKE_BROWSER_LOG, with the names (not the values) of the environment
variables it was started with, then acts by $VORN_FAKE_BROWSER_MODE:

  record  only record (the default)
  allow   walk the authorize address through the auth stand-in, agree at its
          consent page, and hand the final `vorn://...` redirect to the system
          with `gio open`
  deny    the same, refusing at the consent page
  hang    sleep for $VORN_FAKE_BROWSER_HANG_SECONDS (default 600)

$VORN_FAKE_BROWSER_DELAY (seconds, default 0) waits before the hand-over.
Only loopback addresses are ever contacted. Nothing of the address or of the
link is written to stdout or stderr.
"""

import fcntl
import http.client
import ipaddress
import json
import os
import subprocess
import sys
import time
import urllib.error
import urllib.request
from urllib.parse import parse_qsl, urlencode, urljoin, urlsplit, urlunsplit

MAX_HOPS = 10


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, req, fp, code, msg, headers, newurl):
        return None


# Loopback only, so no proxy from the environment and no redirect following.
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}), NoRedirect())


def is_loopback_url(url: str) -> bool:
    parts = urlsplit(url)
    if parts.scheme not in ("http", "https") or not parts.hostname:
        return False
    if parts.hostname == "localhost":
        return True
    try:
        return ipaddress.ip_address(parts.hostname).is_loopback
    except ValueError:
        return False


def record(url: str, mode: str) -> None:
    path = os.environ.get("VORN_FAKE_BROWSER_LOG")
    if not path:
        return
    line = json.dumps({"url": url, "mode": mode, "environment": sorted(os.environ)}) + "\n"
    with open(path, "a", encoding="utf-8") as log:
        fcntl.flock(log, fcntl.LOCK_EX)
        log.write(line)
        log.flush()


def fetch(url: str):
    """GET without following redirects; returns (status, Location)."""
    request = urllib.request.Request(url, headers={"User-Agent": "VornFakeBrowser/1"})
    try:
        with OPENER.open(request, timeout=30) as response:
            response.read()
            return response.status, response.headers.get("Location")
    except urllib.error.HTTPError as err:
        return err.code, err.headers.get("Location")


def with_decision(url: str, decision: str) -> str:
    parts = urlsplit(url)
    query = [(k, v) for k, v in parse_qsl(parts.query, keep_blank_values=True) if k != "decision"]
    query.append(("decision", decision))
    return urlunsplit((parts.scheme, parts.netloc, parts.path, urlencode(query), parts.fragment))


def walk_provider(url: str, decision: str) -> str:
    """Follows the sign-in address to the consent page, answers it, returns the final link."""
    for _ in range(MAX_HOPS):
        if not is_loopback_url(url):
            raise RuntimeError("refusing to contact an address that is not on loopback")
        status, location = fetch(url)
        if 300 <= status < 400 and location:
            target = urljoin(url, location)
            if not target.startswith(("http://", "https://")):
                return target
            url = target
        elif status == 200:
            # The provider's consent page: answer it.
            status, location = fetch(with_decision(url, decision))
            if not (300 <= status < 400 and location):
                raise RuntimeError("consent answer gave HTTP %d without a redirect" % status)
            target = urljoin(url, location)
            if target.startswith(("http://", "https://")):
                raise RuntimeError("consent answer redirected to the web, not to the application")
            return target
        else:
            raise RuntimeError("sign-in address answered HTTP %d" % status)
    raise RuntimeError("too many redirects")


def main(argv) -> int:
    if len(argv) != 2:
        print("usage: fake_browser.py URL", file=sys.stderr)
        return 2
    url = argv[1]
    mode = os.environ.get("VORN_FAKE_BROWSER_MODE", "record")
    record(url, mode)
    if mode == "record":
        return 0
    if mode == "hang":
        time.sleep(float(os.environ.get("VORN_FAKE_BROWSER_HANG_SECONDS", "600")))
        return 0
    if mode not in ("allow", "deny"):
        print("fake browser: unknown mode %r" % mode, file=sys.stderr)
        return 2
    try:
        link = walk_provider(url, mode)
    except (RuntimeError, OSError, http.client.HTTPException) as err:
        print("fake browser: sign-in walk failed: %s" % err, file=sys.stderr)
        return 1
    delay = float(os.environ.get("VORN_FAKE_BROWSER_DELAY", "0"))
    if delay > 0:
        time.sleep(delay)
    result = subprocess.run(["gio", "open", link], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        print("fake browser: gio open failed with status %d" % result.returncode, file=sys.stderr)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
