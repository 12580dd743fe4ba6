#!/usr/bin/env python3
"""Simple HTTP server for developing the Vorn web pages."""

import http.server
import os
import sys

PORT = int(sys.argv[1]) if len(sys.argv) > 1 else 8080
DIRECTORY = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.realpath(DIRECTORY)


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/":
            self.path = "/launcher.html"
        super().do_GET()

    def send_head(self):
        # Symlinks may lead out of the folder; serve only what resolves inside.
        real = os.path.realpath(self.translate_path(self.path))
        if os.path.commonpath([ROOT, real]) != ROOT:
            self.send_error(404, "File not found")
            return None
        return super().send_head()

    def end_headers(self):
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
        self.send_header("Access-Control-Allow-Headers", "Content-Type")
        super().end_headers()


os.chdir(DIRECTORY)
with http.server.ThreadingHTTPServer(("", PORT), Handler) as httpd:
    print(f"Server running at http://localhost:{httpd.server_address[1]}/", flush=True)
    print(f"Serving files from: {DIRECTORY}", flush=True)
    print("Press Ctrl+C to stop", flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        print("\nServer stopped", flush=True)
