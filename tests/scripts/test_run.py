"""scripts/run on a machine where another checkout's demo (or any program) already holds one of
the demo's fixed ports: it stops before building, naming the port and what to do.

The ports are fixed, so run this in a network namespace of its own when other demos may run."""

import socket
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


@pytest.mark.parametrize("port", [9443, 9480])
def test_a_taken_port_stops_the_demo_before_it_builds(port):
    holder = socket.socket()
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        holder.bind(("127.0.0.1", port))
        holder.listen()
    except OSError:
        pass  # already taken by something else, which is the case under test all the same
    try:
        result = subprocess.run([str(ROOT / "scripts" / "run")], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=60)
    finally:
        holder.close()
    assert result.returncode == 1
    lines = result.stderr.splitlines()
    assert lines[0] == f"scripts/run: port {port} on 127.0.0.1 is taken, and the demo's stand-ins need it."
    assert f"ss -ltnp 'sport = :{port}'" in result.stderr and "stop that one first" in result.stderr
    # Nothing was set up or built.
    assert result.stdout == ""
