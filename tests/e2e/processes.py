"""Looks at the processes of a test from /proc: an app's child processes, processes started with
a given environment, and stopping the ones a test left running."""

import os
import signal
from pathlib import Path

from harness import process_gone, wait_until


def _read(path):
    try:
        return Path(path).read_bytes()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return b""


def _pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def parent_of(pid):
    stat = _read(f"/proc/{pid}/stat").decode(errors="replace")
    return int(stat.rsplit(")", 1)[1].split()[1]) if stat else None


def command_line(pid):
    return [part.decode(errors="replace") for part in _read(f"/proc/{pid}/cmdline").split(b"\0") if part]


def descendants(pid):
    """Every live process below `pid`, children before grandchildren."""
    children = {}
    for child in _pids():
        children.setdefault(parent_of(child), []).append(child)
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(0), []):
            if not process_gone(child):
                found.append(child)
                queue.append(child)
    return found


def web_processes(app_pid):
    """The WebKit web content processes that the app started (inside their sandbox, if any)."""
    return [pid for pid in descendants(app_pid)
            if any(Path(part).name == "WebKitWebProcess" for part in command_line(pid)[:1])]


def with_environment(name, value):
    """Live processes whose environment holds name=value, e.g. the fake browsers of one desktop."""
    entry = f"{name}={value}".encode()
    return [pid for pid in _pids()
            if entry in _read(f"/proc/{pid}/environ").split(b"\0") and not process_gone(pid)]


def mount_namespace(pid):
    try:
        return os.readlink(f"/proc/{pid}/ns/mnt")
    except (FileNotFoundError, ProcessLookupError):
        return None


def stop(pids):
    """Ends the given processes (which the test started) and waits until they are gone."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for pid in pids:
        wait_until(lambda: process_gone(pid), timeout=10, what=f"process {pid} to end")
