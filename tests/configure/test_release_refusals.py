"""Configures a copy of the source tree with the `release` preset and settings that only a
development or test build may have, and checks that configuring stops with the reason."""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
# What configuring reads; the copy gets its own webapp/supabase-config.js per case.
SOURCES = ["CMakeLists.txt", "CMakePresets.json", "cmake", "shell", "webapp", "packaging"]
REMOTE = "-DVORN_REMOTE_URL=https://app.example.com"
LOOPBACK_REMOTE = "-DVORN_REMOTE_URL=https://127.0.0.1:9443"
REAL_CONFIG = """export const SUPABASE_CONFIG = {
  url: 'https://abcdefghijklmnopqrst.supabase.co',
  anonKey: 'eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2lnbmF0dXJl',
};
"""
SANDBOX_CONFIG = REAL_CONFIG.replace("https://abcdefghijklmnopqrst.supabase.co", "http://127.0.0.1:9480")
TEMPLATE_CONFIG = (ROOT / "webapp/supabase-config.example.js").read_text()
PEM = "-----BEGIN CERTIFICATE-----\nMIIBdGVzdA==\n-----END CERTIFICATE-----\n"


@pytest.fixture(scope="module")
def source(tmp_path_factory):
    copy = tmp_path_factory.mktemp("source")
    for name in SOURCES:
        if (ROOT / name).is_dir():
            shutil.copytree(ROOT / name, copy / name, symlinks=True,
                            ignore=shutil.ignore_patterns("supabase-config.js"))
        else:
            shutil.copy2(ROOT / name, copy / name)
    (copy / "node_modules").symlink_to(ROOT / "node_modules", target_is_directory=True)
    (copy / "extra").mkdir()
    (copy / "extra" / "fixture.html").write_text("<p>fixture</p>\n")
    (copy / "ca.pem").write_text(PEM)
    (copy / "sandbox-config.js").write_text(SANDBOX_CONFIG)
    return copy


def configure(source, tmp_path, config, args):
    target = source / "webapp" / "supabase-config.js"
    if config is None:
        target.unlink(missing_ok=True)
    else:
        target.write_text(config)
    args = [a.replace("{source}", str(source)) for a in args]
    return subprocess.run(
        ["cmake", "--preset", "release", "-B", str(tmp_path / "build"), *args],
        cwd=source, capture_output=True, text=True, check=False,
        env={**os.environ, "CLICOLOR_FORCE": "0"},
    )


EXTRA_CA = "VORN_EXTRA_CA: a release build trusts no extra certificate; leave it empty."
AUTOMATION = "VORN_AUTOMATION: a release build cannot be driven by WebDriver; set it OFF."
EXTRA_ASSETS = "VORN_EXTRA_ASSETS: a release build embeds only the page folder; leave it empty."
NOT_HTTPS = 'webapp/supabase-config.js: the auth address "http://127.0.0.1:9480" is not an https: address.'

REFUSALS = [
    # (case, supabase-config.js, cmake arguments, the reasons listed, each a whole line)
    ("extra certificate", REAL_CONFIG, [LOOPBACK_REMOTE, "-DVORN_EXTRA_CA={source}/ca.pem"], [EXTRA_CA]),
    ("automation", REAL_CONFIG, [REMOTE, "-DVORN_AUTOMATION=ON"], [AUTOMATION]),
    ("developer tools", REAL_CONFIG, [REMOTE, "-DVORN_DEVELOPER_TOOLS=ON"],
     ["VORN_DEVELOPER_TOOLS: a release build keeps the web view's inspector off; set it OFF."]),
    ("extra assets", REAL_CONFIG, [REMOTE, "-DVORN_EXTRA_ASSETS={source}/extra"], [EXTRA_ASSETS]),
    ("sandbox configuration", REAL_CONFIG,
     [REMOTE, "-DVORN_SUPABASE_CONFIG={source}/sandbox-config.js"],
     ["VORN_SUPABASE_CONFIG: a release build embeds webapp/supabase-config.js, not a sandbox or test "
      "configuration; leave it empty."]),
    ("live pages", REAL_CONFIG, [REMOTE, "-DVORN_LIVE_PAGES=ON"],
     ["VORN_LIVE_PAGES: a release build serves the pages it embeds, not the page folder on disk; "
      "set it OFF."]),
    ("auth address over http", SANDBOX_CONFIG, [REMOTE], [NOT_HTTPS]),
    ("auth settings still the template", TEMPLATE_CONFIG, [REMOTE],
     ["webapp/supabase-config.js still holds the placeholders of supabase-config.example.js."]),
    ("auth settings missing", None, [REMOTE],
     ["webapp/supabase-config.js is missing: copy webapp/supabase-config.example.js to it and fill "
      "in your project's url and anonKey."]),
    ("MinSizeRel is a release build too", REAL_CONFIG,
     [REMOTE, "-DCMAKE_BUILD_TYPE=MinSizeRel", "-DVORN_AUTOMATION=ON"], [AUTOMATION]),
    ("every reason at once", SANDBOX_CONFIG,
     [LOOPBACK_REMOTE, "-DVORN_EXTRA_CA={source}/ca.pem", "-DVORN_AUTOMATION=ON",
      "-DVORN_EXTRA_ASSETS={source}/extra"],
     [EXTRA_CA, AUTOMATION, EXTRA_ASSETS, NOT_HTTPS]),
]


def listed_reasons(stderr):
    """The reasons of the refusal list: its lines that start with a dash, as CMake prints them."""
    return [line.strip()[2:] for line in stderr.splitlines() if line.strip().startswith("- ")]


@pytest.mark.parametrize("config, args, reasons",
                         [pytest.param(c, a, r, id=name) for name, c, a, r in REFUSALS])
def test_release_configure_refuses_with_one_whole_line_per_reason(source, tmp_path, config, args, reasons):
    result = configure(source, tmp_path, config, args)
    assert result.returncode != 0, result.stdout
    build_type = "MinSizeRel" if "-DCMAKE_BUILD_TYPE=MinSizeRel" in args else "Release"
    assert f"This {build_type} build refuses settings that only a development or test build may have:" \
        in " ".join(result.stderr.split()), result.stderr
    assert listed_reasons(result.stderr) == reasons, result.stderr
    assert not (tmp_path / "build" / "build.ninja").exists()


def test_release_configure_without_a_remote_address_says_how_to_give_one(source, tmp_path):
    result = configure(source, tmp_path, REAL_CONFIG, [])
    assert result.returncode != 0, result.stdout
    assert "VORN_REMOTE_URL is not set" in result.stderr, result.stderr
    assert not (tmp_path / "build" / "build.ninja").exists()


# Ports the web view never connects to: the window would stay blank. Any build refuses them.
RESTRICTED_PORTS = [
    ("the discard port", "https://app.example.com:9", 9),
    ("the mail port", "https://app.example.com:25", 25),
    ("the X11 port", "https://127.0.0.1:6000", 6000),
]


@pytest.mark.parametrize("case, remote, port", RESTRICTED_PORTS, ids=[c[0] for c in RESTRICTED_PORTS])
def test_configure_refuses_a_remote_address_on_a_port_the_web_view_never_connects_to(
        source, tmp_path, case, remote, port):
    result = configure(source, tmp_path, REAL_CONFIG, [f"-DVORN_REMOTE_URL={remote}"])
    assert result.returncode != 0, result.stdout
    assert f"VORN_REMOTE_URL names port {port}, which the web view never connects to" \
        in " ".join(result.stderr.split()), result.stderr
    assert not (tmp_path / "build" / "build.ninja").exists()


def test_release_configure_accepts_https_settings_of_its_own(source, tmp_path):
    result = configure(source, tmp_path, REAL_CONFIG, [REMOTE])
    assert result.returncode == 0, result.stderr
    cache = (tmp_path / "build" / "CMakeCache.txt").read_text()
    assert "CMAKE_BUILD_TYPE:STRING=Release" in cache
    assert "VORN_REMOTE_URL:STRING=https://app.example.com" in cache
    # The build it makes keeps the web view's inspector off.
    inputs = (tmp_path / "build" / "shell" / "app" / "compiled_inputs.cpp").read_text()
    assert re.search(r"\n *false, +// developer tools\n", inputs), inputs
