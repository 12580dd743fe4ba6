"""A remote that answers the window's first load a byte a second is waited for like any other
load: the error page "The connection timed out" comes once its answer has not begun in 30 s, not
sooner."""

import time

import pytest

from conftest import APP_ORIGIN
from harness import poll
from test_unreachable_remote import current_address, set_remote

ERROR_PAGE = f"{APP_ORIGIN}/error-page"
# A load whose answer has not begun by 30 s is given up; before this, nothing may be.
NO_ERROR_BEFORE = 25


@pytest.fixture
def trickling_remote():
    yield set_remote
    set_remote("serve")


# (how the remote answers: it takes the connection and never answers, or answers a byte a second)
@pytest.mark.parametrize("mode", ["hang", "trickle-headers"])
def test_a_slow_start_times_out_like_any_load(launch_app, trickling_remote, mode):
    trickling_remote(mode)
    started = time.monotonic()
    session = launch_app().session
    session.set_timeouts(page_load_ms=2000)
    shown = poll(lambda: current_address(session) == ERROR_PAGE, until=bool, timeout=120, interval=0.5)
    waited = time.monotonic() - started
    assert shown and waited >= NO_ERROR_BEFORE, f"the error page came after {waited:.1f} s"
    assert session.execute("return document.querySelector('h1').textContent") == \
        "The connection timed out"
