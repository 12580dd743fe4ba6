#!/usr/bin/env python3
"""Checks that the files of an unpacked release package carry nothing of a sandbox or test build.

usage: check_release_contents.py UNPACKED_DIR REMOTE_URL AUTH_URL FIXTURE_DIR

- no file holds a PEM certificate;
- of the page assets embedded in the program (found by decoding every Brotli stream in its
  files), the authentication settings name AUTH_URL and nothing else: no http: auth address, no
  settings written for a sandbox, and no file of FIXTURE_DIR (the test build's extra pages);
  the start page names REMOTE_URL, which shows that the assets were found at all.

Prints one line per check and exits non-zero when one fails.
"""

import ctypes
import ctypes.util
import re
import sys
from pathlib import Path

BROTLI_SUCCESS = 1
MAX_ASSET = 4 * 1024 * 1024
CONFIG_URL = re.compile(rb"SUPABASE_CONFIG\s*=\s*\{\s*url:\s*['\"`]([^'\"`]*)")
TEMPLATE_URL = b"https://your-project-ref.supabase.co"


def brotli_decoder():
    name = ctypes.util.find_library("brotlidec") or "libbrotlidec.so.1"
    library = ctypes.CDLL(name)
    decompress = library.BrotliDecoderDecompress
    decompress.argtypes = [ctypes.c_size_t, ctypes.c_void_p, ctypes.POINTER(ctypes.c_size_t),
                           ctypes.c_void_p]
    decompress.restype = ctypes.c_int
    return decompress


def embedded_texts(data, decompress):
    """Every Brotli stream in `data` that decodes to at least 32 bytes of UTF-8 text."""
    source = (ctypes.c_ubyte * len(data)).from_buffer_copy(data)
    base = ctypes.addressof(source)
    out = (ctypes.c_ubyte * MAX_ASSET)()
    size = ctypes.c_size_t()
    texts = []
    for offset in range(len(data)):
        size.value = MAX_ASSET
        if decompress(len(data) - offset, base + offset, ctypes.byref(size), out) != BROTLI_SUCCESS:
            continue
        if size.value < 32:
            continue
        text = bytes(out[: size.value])
        try:
            text.decode("utf-8")
        except UnicodeDecodeError:
            continue
        texts.append(text)
    return texts


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root, remote, auth_url, fixtures = Path(sys.argv[1]), sys.argv[2].encode(), sys.argv[3].encode(), Path(sys.argv[4])
    files = [p for p in root.rglob("*") if p.is_file() and not p.is_symlink()]
    programs = [p for p in files if p.read_bytes()[:4] == b"\x7fELF"]
    decompress = brotli_decoder()

    failures = 0

    def check(what, ok, detail=""):
        nonlocal failures
        print(f"{'ok' if ok else 'FAILED'}: {what}{'' if ok or not detail else ' (' + detail + ')'}")
        failures += 0 if ok else 1

    with_pem = [str(p.relative_to(root)) for p in files if b"-----BEGIN CERTIFICATE-----" in p.read_bytes()]
    check("no file of the package holds a certificate", not with_pem, ", ".join(with_pem))

    texts = [t for p in programs for t in embedded_texts(p.read_bytes(), decompress)]
    check("the embedded start page hands over to the release's remote address",
          any(b"url=" + remote + b'"' in t for t in texts))
    config_urls = {m.group(1) for t in texts for m in CONFIG_URL.finditer(t)} - {TEMPLATE_URL}
    check("the embedded authentication settings name the release's https address only",
          config_urls == {auth_url}, b", ".join(sorted(config_urls)).decode(errors="replace"))
    check("no embedded asset was written for a sandbox",
          not any(b"write-sandbox-config" in t for t in texts))
    fixture_files = [p for p in fixtures.rglob("*") if p.is_file()]
    embedded_fixtures = [str(p.relative_to(fixtures)) for p in fixture_files if p.read_bytes() in texts]
    check("no test page is embedded", bool(fixture_files) and not embedded_fixtures,
          ", ".join(embedded_fixtures) or "no fixtures to compare")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
