"""Start-up failures end the process before any window exists."""

import os
import subprocess

CONTEXT_PANIC_LINE = "creating the generated application context panicked"


def test_context_build_failure_exits_101_without_a_window(binary, tmp_path):
    env = dict(os.environ, VORN_TEST_CONTEXT_PANIC="1", XDG_DATA_HOME=str(tmp_path / "data"),
               XDG_CACHE_HOME=str(tmp_path / "cache"))
    result = subprocess.run([str(binary)], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=60)
    assert result.returncode == 101
    lines = result.stderr.strip().splitlines()
    assert lines, "nothing was written to standard error"
    assert lines[-1] == CONTEXT_PANIC_LINE
    # The thread's own message comes first.
    assert any("context build stopped" in line for line in lines[:-1])
    # Nothing was created: no data folder for the web view.
    assert not (tmp_path / "data" / "com.vorn.app").exists()


def test_release_like_start_rejects_unknown_options(binary, tmp_path):
    env = dict(os.environ, XDG_DATA_HOME=str(tmp_path / "data"), XDG_CACHE_HOME=str(tmp_path / "cache"))
    result = subprocess.run([str(binary), "--definitely-not-an-option"], env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    assert result.returncode != 0
    assert "Unknown option" in result.stderr
