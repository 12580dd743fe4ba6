#!/usr/bin/env python3
"""Simple HTTP server for developing the Vorn web pages.

usage: serve.py [--build DIR] [--bind ADDRESS] [PORT]

Serves this folder as a build of Vorn embeds it: the build's values in place of the
placeholders (@VORN_REMOTE_URL@), and the files that the build generates (the bundled
authentication client, vendor/supabase.js, and a sandbox supabase-config.js) from the build
folder DIR (default: build/default beside this folder). The bundled client is built first when
it is missing. Listens on 127.0.0.1 unless --bind names another address (0.0.0.0 for every
interface), on PORT (default 8080). Outside Vorn the pages have no bridge: the sign-in pages say
so instead of signing in.
"""

import argparse
import http.server
import io
import json
import os
import re
import subprocess
import sys
import urllib.parse
from pathlib import Path

DIRECTORY = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = Path(DIRECTORY).parent
BUNDLE = Path("vendor") / "supabase.js"
# Browsers on this machine and Vorn's own pages may read the pages from another origin; no
# other site may.
ALLOWED_ORIGIN = re.compile(
    r"^(https?://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]{1,5})?|vorn-app://localhost)$")


def fail(message):
    print(message, file=sys.stderr, flush=True)
    sys.exit(1)


def build_values(build_dir):
    """The placeholders' values that the build writes into the pages."""
    defines = build_dir / "generated" / "page-defines.json"
    if not defines.is_file():
        fail(f"{build_dir} is not a configured build of Vorn: configure one first "
             "(`cmake --preset default`, which scripts/run does), or name one with --build DIR.")
    return json.loads(defines.read_text(encoding="utf-8"))


def ensure_bundle(build_dir):
    """Builds the bundled authentication client into the build folder when it is missing."""
    if (build_dir / "generated" / "webapp" / BUNDLE).is_file():
        return
    modules = SOURCE_ROOT / "node_modules"
    if not ((modules / "esbuild" / "bin" / "esbuild").exists()
            and (modules / "@supabase" / "supabase-js" / "package.json").exists()):
        fail(f"The authentication client library is not installed: run `npm ci` in {SOURCE_ROOT} "
             "(or scripts/setup), then start the server again.")
    print(f"Building {BUNDLE} in {build_dir} ...", flush=True)
    built = subprocess.run(
        ["cmake", "--build", str(build_dir), "--target", "vorn_supabase_bundle"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    if built.returncode != 0 or not (build_dir / "generated" / "webapp" / BUNDLE).is_file():
        fail(f"Building {BUNDLE} failed:\n{built.stderr.strip()}")


class Handler(http.server.SimpleHTTPRequestHandler):
    # Later folders win, as in the build: the page folder, then the build's generated files.
    roots = []
    placeholders = None
    values = {}

    def do_GET(self):
        if self.path == "/":
            self.path = "/launcher.html"
        super().do_GET()

    def find_file(self):
        """The file that the request names, or None. Never a folder, a dot-file or anything that
        resolves (symlinks included) outside its root."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path, errors="surrogatepass")
        parts = [p for p in path.split("/") if p not in ("", ".")]
        # ".." and every dot-file or dot-folder start with a dot.
        if not parts or any(p.startswith(".") or "\0" in p for p in parts):
            return None
        for root in reversed(self.roots):
            real = os.path.realpath(os.path.join(root, *parts))
            if os.path.commonpath([root, real]) == root and os.path.isfile(real):
                return real
        return None

    def send_head(self):
        path = self.find_file()
        if path is None:
            self.send_error(404, "File not found")
            return None
        with open(path, "rb") as f:
            body = f.read()
        if self.placeholders is not None:
            body = self.placeholders.sub(lambda m: self.values[m.group(1).decode()], body)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        return io.BytesIO(body)

    def list_directory(self, path):
        self.send_error(404, "File not found")
        return None

    def end_headers(self):
        origin = self.headers.get("Origin", "")
        if ALLOWED_ORIGIN.match(origin):
            self.send_header("Access-Control-Allow-Origin", origin)
        self.send_header("Vary", "Origin")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
        self.send_header("Access-Control-Allow-Headers", "Content-Type")
        super().end_headers()


def main():
    parser = argparse.ArgumentParser(description="Simple HTTP server for developing the Vorn web pages.")
    parser.add_argument("port", nargs="?", type=int, default=8080, help="TCP port (default 8080)")
    parser.add_argument("--build", type=Path, default=SOURCE_ROOT / "build" / "default",
                        help="the build whose values and generated files to serve")
    parser.add_argument("--bind", default="127.0.0.1",
                        help="address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)")
    args = parser.parse_args()

    build_dir = args.build.resolve()
    values = {str(k): str(v) for k, v in build_values(build_dir).items()}
    ensure_bundle(build_dir)
    if not any((Path(root) / "supabase-config.js").is_file()
               for root in (DIRECTORY, build_dir / "generated" / "webapp")):
        fail("webapp/supabase-config.js is missing and the build names no other: copy "
             "webapp/supabase-config.example.js to webapp/supabase-config.js and fill in your "
             "project's url and anonKey.")
    Handler.roots = [os.path.realpath(DIRECTORY), os.path.realpath(build_dir / "generated" / "webapp")]
    Handler.values = {k: v.encode() for k, v in values.items()}
    if values:
        names = b"|".join(re.escape(k.encode()) for k in values)
        Handler.placeholders = re.compile(b"@(" + names + b")@")

    os.chdir(DIRECTORY)
    with http.server.ThreadingHTTPServer((args.bind, args.port), Handler) as httpd:
        print(f"Server running at http://{args.bind}:{httpd.server_address[1]}/", flush=True)
        print(f"Serving files from: {DIRECTORY}", flush=True)
        print("Press Ctrl+C to stop", flush=True)
        try:
            httpd.serve_forever()
        except KeyboardInterrupt:
            print("\nServer stopped", flush=True)


if __name__ == "__main__":
    main()
