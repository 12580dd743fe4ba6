"""Sizes of the stripped executable, backend and web-process module, and of the asset table."""

import json
import os
import subprocess
import tempfile


def binary(suite):
    def stripped(path):
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, "copy")
            subprocess.run(["strip", "--strip-all", "-o", copy, path], check=True)
            return os.path.getsize(copy)

    exe = stripped(suite.vorn_release)
    backend = stripped(str(suite.release / "shell/app/libvorn_gtk.so"))
    module = stripped(str(suite.release / "shell/app/web-extensions/libvorn_page_bridge.so"))
    totals = json.loads(subprocess.run([str(suite.release / "bench/vorn_asset_totals")],
                                       capture_output=True, text=True, check=True).stdout)
    kib = lambda n: "%.1f KiB" % (n / 1024.0)
    suite.row("binary", "stripped executable (vorn)", kib(exe), "", "<= 1 MB", "met" if exe <= 1 << 20 else "MISSED")
    shipped = exe + backend + module
    suite.row("binary", "stripped executable + GTK backend + page bridge module", kib(shipped),
              "backend %s, web-process module %s" % (kib(backend), kib(module)),
              "<= 1 MB", "met" if shipped <= 1 << 20 else "MISSED")
    suite.row("binary", "asset table (%d assets), compressed" % totals["assets"], kib(totals["compressed"]),
              "uncompressed %s (%.2fx)" % (kib(totals["uncompressed"]),
                                           totals["compressed"] / totals["uncompressed"]))
