import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from standin_process import AuthStandin  # noqa: E402


@pytest.fixture
def start_auth():
    """Factory: start_auth(*args) starts a stand-in with those options; all are stopped at the end."""
    started = []

    def start(*args):
        standin = AuthStandin(list(args)).start()
        started.append(standin)
        return standin

    yield start
    for standin in started:
        standin.stop()


@pytest.fixture
def auth(start_auth):
    return start_auth()
