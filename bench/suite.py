#!/usr/bin/python3
"""Runs Vorn's benchmarks side by side with their baselines and prints one table.

Every figure is a median over runs that alternate with the baseline's runs in this same
invocation; ratios compare the two. Started by bench/run inside a private session bus, with the
builds already made. Talks to loopback addresses only.

The loopback servers are in servers.py, the sampling of processes in processes.py, and each
section of the table in a module of sections/.
"""

import argparse
import json
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
from processes import start_display  # noqa: E402
from sections import assets, binary, bridge, day, idle, signin, startup  # noqa: E402
from servers import start_servers  # noqa: E402


class Suite:
    def __init__(self, args):
        self.args = args
        self.release = Path(args.build).resolve()
        self.bench = Path(args.bench).resolve()
        self.cert = str(Path(args.cert).resolve())
        self.vorn_release = str(self.release / "shell/app/vorn")
        self.vorn_bench = str(self.bench / "shell/app/vorn")
        self.bare = str(self.release / "bench/vorn_bare_view")
        self.start_page = (ROOT / "bench/fixtures/index.html").as_uri()
        self.bridge_page = (ROOT / "bench/fixtures/bench-bridge.html").as_uri()
        # Other builds of the benchmark executable, started in the same rotation, to judge a change.
        self.variants = dict(v.split("=", 1) for v in args.variant)
        self.scratch = tempfile.mkdtemp(prefix="vorn-bench-")
        self.desktop = None  # the sign-in's keyring, stand-in and browser, once started
        self.rows = []  # (section, figure, vorn, baselines, goal text, verdict)
        self.notes = []

    def row(self, section, figure, vorn, baselines="", goal="", verdict=""):
        self.rows.append((section, figure, vorn, baselines, goal, verdict))
        print("  %-10s %-44s %s %s" % (section, figure, vorn, baselines), file=sys.stderr, flush=True)

    def google_benchmark_medians(self, program):
        """Runs one of the Google Benchmark programs; its medians by benchmark name."""
        out = subprocess.run(
            [str(self.release / "bench" / program), "--benchmark_format=json",
             "--benchmark_repetitions=%d" % self.args.asset_repetitions,
             "--benchmark_enable_random_interleaving=true",
             "--benchmark_min_time=%s" % self.args.asset_min_time,
             "--benchmark_report_aggregates_only=true"],
            capture_output=True, text=True, check=True)
        return {entry["run_name"]: entry for entry in json.loads(out.stdout)["benchmarks"]
                if entry.get("aggregate_name") == "median"}

    def print_table(self):
        headers = ("area", "figure", "Vorn (median)", "baseline(s) side by side, ratio", "goal", "")
        widths = [max(len(str(r[i])) for r in self.rows + [headers]) for i in range(len(headers))]
        line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
        print(line(headers))
        print("  ".join("-" * w for w in widths))
        for r in self.rows:
            print(line(r))
        for note in self.notes:
            print("note: " + note)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="optimised build folder (preset bench)")
    parser.add_argument("--bench", required=True, help="the same build with the benchmark pages")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--only", default="binary,assets,startup,bridge,signin,idle,day")
    parser.add_argument("--startup-runs", type=int, default=7)
    parser.add_argument("--variant", action="append", default=[], metavar="NAME=EXECUTABLE",
                        help="another build of the benchmark executable to start in the same rotation")
    parser.add_argument("--memory-files", type=float, default=0.0, metavar="MB",
                        help="also list every mapped file whose PSS differs from either bare direct "
                             "view's by at least MB")
    parser.add_argument("--probe-runs", type=int, default=11)
    parser.add_argument("--settle", type=float, default=1.0)
    parser.add_argument("--bridge-runs", type=int, default=7)
    parser.add_argument("--burst", type=int, default=2000)
    parser.add_argument("--deep-links", type=int, default=50)
    parser.add_argument("--asset-repetitions", type=int, default=20)
    parser.add_argument("--asset-min-time", default="0.02")
    parser.add_argument("--day-navigations", type=int, default=2000)
    parser.add_argument("--day-reloads", type=int, default=200)
    parser.add_argument("--day-calls", type=int, default=100000)
    parser.add_argument("--day-links", type=int, default=500)
    parser.add_argument("--day-minimise-every", type=int, default=100, metavar="STEPS",
                        help="minimise and restore the window every STEPS pages of the day (0: never)")
    parser.add_argument("--day-signins", type=int, default=50, help="sign-in and sign-out rounds in the day")
    parser.add_argument("--day-vorn", metavar="EXECUTABLE",
                        help="another build of the benchmark executable to drive through the day, such as "
                             "the bench-lsan preset's")
    parser.add_argument("--signin-rounds", type=int, default=20)
    parser.add_argument("--idle-rounds", type=int, default=5)
    parser.add_argument("--idle-settle", type=float, default=8.0,
                        help="seconds from the remote page's load to the first idle figure")
    parser.add_argument("--idle-seconds", type=float, default=20.0,
                        help="how long each program is watched idle in each state of the window")
    args = parser.parse_args()

    suite = Suite(args)
    only = set(args.only.split(","))
    started = time.time()
    if "binary" in only:
        binary.binary(suite)
    if "assets" in only:
        assets.asset_serving(suite)
    xvfb = None
    servers = []
    try:
        if only & {"startup", "bridge", "signin", "idle", "day"}:
            xvfb = start_display()
            servers = start_servers(args.cert, args.key)
        if "startup" in only:
            startup.startup_and_memory(suite)
        if "bridge" in only:
            bridge.bridge(suite)
            bridge.bridge_batches(suite)
        if only & {"signin", "day"}:
            # Only now: a keyring on the bus would be a difference from the bare views' runs above.
            suite.desktop = signin.SignInDesktop(suite.scratch)
        if "signin" in only:
            signin.signin(suite)
        if "idle" in only:
            idle.idle(suite)
        if "day" in only:
            day.day(suite)
    finally:
        if suite.desktop is not None:
            suite.desktop.close()
        shutil.rmtree(suite.scratch, ignore_errors=True)
        for server in servers:
            server.shutdown()
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()
    suite.notes.append("suite time %.0f s" % (time.time() - started))
    suite.print_table()
    return 0


if __name__ == "__main__":
    sys.exit(main())
