#!/usr/bin/python3
"""Runs Vorn's benchmarks side by side with their baselines and prints one table.

Every figure is a median over runs that alternate with the baseline's runs in this same
invocation; ratios compare the two. Started by bench/run inside a private session bus, with the
builds already made. Talks to loopback addresses only.
"""

import argparse
import json
import os
import queue
import random
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "servers"))
sys.path.insert(0, str(ROOT / "bench"))
import memory_map  # noqa: E402  (PSS by kind of mapping)
import remote_standin  # noqa: E402  (the demo remote page, served here with a load reporter)

MARK_PORT = 47680
REMOTE_PORT = 47643
REMOTE_URL = "https://127.0.0.1:%d" % REMOTE_PORT
APP_ORIGIN = "vorn-app://localhost"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SCREEN = (1920, 1080)
# Vorn sizes its window to three quarters of the monitor. The bare view opens a window of that
# size too, since a view's memory grows with the area it paints.
WINDOW = "%dx%d" % (SCREEN[0] * 3 // 4, SCREEN[1] * 3 // 4)

# Reports the remote page's load, with when its fetch began, its request left (once a connection
# was ready) and its first byte came; the answer names the page to go on to, if any.
LOAD_REPORTER = """<script>
addEventListener('load', function () {
  var at = function (t) { return performance.timeOrigin + t; };
  var entry = performance.getEntriesByType('navigation')[0];
  fetch('/__mark?event=remote-load&t=' + at(performance.now()) + '&fetch=' + at(entry.fetchStart) +
        '&request=' + at(entry.requestStart) + '&response=' + at(entry.responseStart))
    .then(function (answer) { return answer.text(); })
    .then(function (next) { if (next) window.location.href = next; });
});
</script>
"""


# ---------------------------------------------------------------------------------------------
# Loopback servers: the remote page over HTTPS, and the mark server that pages report to.

class Board:
    """What the pages reported, and what the runner tells them to do next."""

    def __init__(self):
        self.events = queue.Queue()
        self.passed = []  # taken while waiting for another kind: reports may come in any order
        self.next_url = ""
        self.result_answer = ""

    def record(self, kind, data):
        self.events.put((kind, data, time.time()))

    def record_mark(self, query):
        marks = {k: v[0] for k, v in parse_qs(query).items()}
        self.record(marks.get("event", ""), marks)

    def wait(self, kind, timeout, match=None):
        for event in self.passed:
            got, data, received = event
            if got == kind and (match is None or match(data)):
                self.passed.remove(event)
                return data, received
        deadline = time.time() + timeout
        while True:
            left = deadline - time.time()
            if left <= 0:
                raise TimeoutError("no %s within %.0f s" % (kind, timeout))
            try:
                got, data, received = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if got == kind and (match is None or match(data)):
                return data, received
            self.passed.append((got, data, received))

    def clear(self):
        self.passed.clear()
        while not self.events.empty():
            self.events.get_nowait()


BOARD = Board()


class MarkHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def _answer(self, body):
        data = body.encode()
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/mark":
            BOARD.record_mark(parts.query)
        self._answer("")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length)
        parts = urlsplit(self.path)
        if parts.path == "/mark":  # a beacon
            BOARD.record_mark(parts.query)
            self._answer("")
            return
        body = json.loads(data or b"{}")
        BOARD.record("result:" + str(body.get("kind")), body)
        self._answer(BOARD.result_answer if body.get("kind") == "bridge" else "")


class RemoteHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    page = remote_standin.PAGES["/"].replace("</body>", LOAD_REPORTER + "</body>").encode()

    def log_message(self, format, *args):
        pass

    def _send(self, body, content_type):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/":
            BOARD.record("remote-request", {})
            self._send(self.page, "text/html; charset=utf-8")
        elif parts.path == "/demo.js":
            self._send(remote_standin.DEMO_SCRIPT.encode(), "text/javascript; charset=utf-8")
        elif parts.path == "/__mark":
            BOARD.record_mark(parts.query)
            self._send(BOARD.next_url.encode(), "text/plain")
        else:
            self._send(b"", "text/plain")


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def get_request(self):
        sock, address = self.socket.accept()
        # Answers go out at once, as production servers send them. With Nagle's algorithm the
        # first answer on a new connection waited some 40 ms behind the TLS session tickets,
        # until the client's delayed acknowledgement of them: a cost that falls only on a
        # program whose connection is opened when its request is made, not preconnected.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return self.context.wrap_socket(sock, server_side=True), address


def start_servers(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    servers = [ThreadingHTTPServer(("127.0.0.1", MARK_PORT), MarkHandler),
               TlsServer(("127.0.0.1", REMOTE_PORT), RemoteHandler, context)]
    for server in servers:
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
    return servers


# ---------------------------------------------------------------------------------------------
# Processes.

def proc_stat(pid):
    with open("/proc/%d/stat" % pid) as f:
        text = f.read()
    comm = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return comm, int(fields[1]), int(fields[19])  # name, parent, start time in clock ticks


def descendants(root):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                _, parent, _ = proc_stat(int(entry))
                parents[int(entry)] = parent
            except (OSError, ValueError):
                pass
    found, frontier = [], [root]
    while frontier:
        pid = frontier.pop()
        children = [p for p, parent in parents.items() if parent == pid]
        found += children
        frontier += children
    return found


def pss_kib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def other_webkit_programs(own):
    """How many processes outside `own` map WebKit: their share of its pages lowers ours."""
    count = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in own:
            continue
        try:
            with open("/proc/%s/maps" % entry) as f:
                if "libwebkit2gtk" in f.read():
                    count += 1
        except OSError:
            pass
    return count


def merge_maps(first, second):
    """Sums two memory maps (PSS by kind of mapping, and by file) of processes of one kind."""
    if first is None:
        return second
    merged = []
    for a, b in zip(first, second):
        merged.append({k: a.get(k, 0.0) + b.get(k, 0.0) for k in set(a) | set(b)})
    return tuple(merged)


def process_cpu_seconds(pid, reaped_children=False):
    """User and system CPU time of one process so far, with that of its reaped children if asked."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return sum(int(x) for x in fields[11:15 if reaped_children else 13]) / CLOCK_TICKS


def cpu_seconds(root):
    """User and system CPU time of the UI process and of its web process, so far."""
    times = {"ui": process_cpu_seconds(root), "web": 0.0}
    for pid in descendants(root):
        try:
            if "WebProces" in proc_stat(pid)[0]:
                times["web"] += process_cpu_seconds(pid)
        except OSError:
            pass
    return times


def tree_cpu_seconds(root):
    """User and system CPU time of a process and all its descendants so far, reaped ones included."""
    total = 0.0
    for pid in [root, *descendants(root)]:
        try:
            total += process_cpu_seconds(pid, reaped_children=True)
        except OSError:
            pass
    return total


def stop(process, extra_pids=()):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    for pid in extra_pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


# ---------------------------------------------------------------------------------------------
# Figures.

def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else float("nan")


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
        self.rows = []  # (section, figure, vorn, baselines, goal text, verdict)
        self.notes = []

    def row(self, section, figure, vorn, baselines="", goal="", verdict=""):
        self.rows.append((section, figure, vorn, baselines, goal, verdict))
        print("  %-10s %-44s %s %s" % (section, figure, vorn, baselines), file=sys.stderr, flush=True)

    # -- start-up and memory ------------------------------------------------------------------

    def startup_programs(self):
        return {
            "vorn": [self.vorn_bench],
            "bare": [self.bare, self.start_page, "--trust", self.cert, "--size", WINDOW],
            "direct": [self.bare, REMOTE_URL + "/", "--trust", self.cert, "--size", WINDOW],
            "direct-cpu": [self.bare, REMOTE_URL + "/", "--trust", self.cert, "--size", WINDOW,
                           "--cpu-drawing"],
            "minibrowser": [MINIBROWSER, "--ignore-tls-errors", self.start_page],
            **{name: [path] for name, path in self.variants.items()},
        }

    @staticmethod
    def memory_map(pid):
        try:
            kinds, files = memory_map.classify(pid, per_file=True)
        except OSError:
            return ({}, {})
        # By file name alone: the sandboxed web process sees the same libraries under other paths.
        by_name = {}
        for path, mb in files.items():
            by_name[os.path.basename(path)] = by_name.get(os.path.basename(path), 0.0) + mb
        return (kinds, by_name)

    @staticmethod
    def process_kind(name):
        for part, kind in (("WebProces", "web"), ("NetworkPr", "network"), ("bwrap", "bubblewrap"),
                           ("dbus-proxy", "D-Bus proxy")):
            if part in name:
                return kind
        return name

    def launch_to_remote(self, command, through_start_page=True):
        BOARD.clear()
        BOARD.next_url = ""
        t0 = time.time()
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        children = []
        try:
            start = BOARD.wait("start-page", 60)[0] if through_start_page else None
            _, request_at = BOARD.wait("remote-request", 60)
            remote, _ = BOARD.wait("remote-load", 60)
            cpu_at_load = tree_cpu_seconds(process.pid)
            time.sleep(self.args.settle)
            children = descendants(process.pid)
            _, _, root_start = proc_stat(process.pid)
            spawned = {}
            names = []
            pss_by_kind = {"ui": pss_kib(process.pid) / 1024.0}
            maps = {"ui": self.memory_map(process.pid)}
            for pid in children:
                try:
                    name, _, started = proc_stat(pid)
                except OSError:
                    continue
                names.append(name)
                kind = self.process_kind(name)
                pss_by_kind[kind] = pss_by_kind.get(kind, 0.0) + pss_kib(pid) / 1024.0
                if kind in ("web", "network"):
                    maps[kind] = merge_maps(maps.get(kind), self.memory_map(pid))
                if kind in ("web", "network") and kind not in spawned:
                    spawned[kind] = (started - root_start) * 1000.0 / CLOCK_TICKS
            others = other_webkit_programs({process.pid, *children})
            return {
                "others": others,
                "start_load": float(start["t"]) / 1000.0 - t0 if start else float("nan"),
                "start_navigation": float((start or {}).get("navigation", "nan")) / 1000.0 - t0,
                "remote_load": float(remote["t"]) / 1000.0 - t0,
                "remote_fetch": float(remote["fetch"]) / 1000.0 - t0,
                "remote_request": float(remote["request"]) / 1000.0 - t0,
                "remote_response": float(remote["response"]) / 1000.0 - t0,
                "first_request": request_at - t0,
                "cpu_at_load": cpu_at_load,
                "pss": sum(pss_by_kind.values()),
                "pss_by_kind": pss_by_kind,
                "maps": maps,
                "processes": 1 + len(children),
                "names": sorted(names),
                "network_spawn": spawned.get("network", float("nan")) / 1000.0,
                "web_spawn": spawned.get("web", float("nan")) / 1000.0,
            }
        finally:
            stop(process, children)

    def startup_and_memory(self):
        programs = self.startup_programs()
        names = list(programs)
        samples = {name: [] for name in names}
        run = lambda name: self.launch_to_remote(programs[name], not name.startswith("direct"))
        for name in names:  # the first start of a session also starts the accessibility bus
            run(name)
        for rep in range(self.args.startup_runs):
            # A new order every round: in a fixed cycle each program would always follow the same
            # one, and whatever that one leaves behind as it ends (processes still exiting, a data
            # folder it was writing) would weigh on the same program every time.
            order = random.Random(rep).sample(names, len(names))
            for name in order:
                samples[name].append(run(name))
        probe = self.load_probe()

        def med(name, key):
            return median([s[key] for s in samples[name] if s[key] == s[key]])

        ms = lambda x: "%.0f ms" % (x * 1000.0)
        v, m = med("vorn", "start_load"), med("minibrowser", "start_load")
        b = med("bare", "start_load")
        self.row("start-up", "start -> start page hands over", ms(v),
                 "bare %s (%.2fx), MiniBrowser %s (%.2fx)" % (ms(b), v / b, ms(m), v / m),
                 "<= 0.80x MiniBrowser", "met" if v / m <= 0.80 else "MISSED")
        v, d = med("vorn", "remote_load"), med("direct", "remote_load")
        b, m = med("bare", "remote_load"), med("minibrowser", "remote_load")
        c = med("direct-cpu", "remote_load")
        self.row("start-up", "start -> remote page load", ms(v),
                 "bare direct %s (%.2fx), bare direct on the CPU %s (%.2fx), bare via start page %s "
                 "(%.2fx), MiniBrowser %s (%.2fx)"
                 % (ms(d), v / d, ms(c), v / c, ms(b), v / b, ms(m), v / m),
                 "<= 0.95x bare direct", "met" if v / d <= 0.95 else "MISSED")
        for name in self.variants:
            for key, label in (("remote_load", "start -> remote page load"), ("pss", "PSS")):
                x, base, own = med(name, key), med("direct", key), med("vorn", key)
                text = ("%.1f MB" % x) if key == "pss" else ms(x)
                self.row("variant", "%s: %s" % (name, label), text,
                         "%.2fx bare direct, %.3fx Vorn" % (x / base, x / own))
        # The breakdown: when each step happened, from the runner starting the process.
        breakdown_programs = ("bare", "direct", "direct-cpu", "minibrowser", *self.variants)
        for key, label in (("network_spawn", "  network process started at"),
                           ("web_spawn", "  web process started at"),
                           ("start_navigation", "  start page's navigation began at"),
                           ("start_load", "  start page hands over at"),
                           ("remote_fetch", "  remote page's fetch began at"),
                           ("remote_request", "  its request left (connection ready) at"),
                           ("first_request", "  its request reached the server at"),
                           ("remote_response", "  its first byte came at"),
                           ("remote_load", "  remote page load at")):
            cells = ["%s %s" % (name, ms(med(name, key)) if med(name, key) == med(name, key) else "-")
                     for name in breakdown_programs]
            self.row("start-up", label, ms(med("vorn", key)), ", ".join(cells))
        self.row("start-up", "  CPU used by all processes by then", ms(med("vorn", "cpu_at_load")),
                 ", ".join("%s %s" % (name, ms(med(name, "cpu_at_load"))) for name in breakdown_programs))
        self.row("start-up", "  loading the GTK backend (dlopen)", "%.1f ms" % probe["vorn_load"],
                 "WebKitGTK alone %.1f ms (%.2fx)" % (probe["webkit_load"],
                                                     probe["vorn_load"] / probe["webkit_load"]))
        self.row("start-up", "  gtk_init", "%.1f ms" % probe["vorn_gtk"],
                 "after WebKitGTK alone %.1f ms" % probe["webkit_gtk"])

        v, d = med("vorn", "pss"), med("direct", "pss")
        b, m = med("bare", "pss"), med("minibrowser", "pss")
        c = med("direct-cpu", "pss")
        self.row("memory", "PSS, all processes, after hand-over", "%.1f MB" % v,
                 "bare direct %.1f MB (%+.1f), bare direct on the CPU %.1f MB (%+.1f), bare via start "
                 "page %.1f MB (%+.1f), MiniBrowser %.1f MB (%+.1f)"
                 % (d, v - d, c, v - c, b, v - b, m, v - m),
                 "<= bare direct + 5 MB", "met" if v <= d + 5 else "MISSED")
        kinds = sorted({k for name in names for s in samples[name] for k in s["pss_by_kind"]},
                       key=lambda k: ["ui", "network", "web", "bubblewrap", "D-Bus proxy"].index(k)
                       if k in ["ui", "network", "web", "bubblewrap", "D-Bus proxy"] else 9)
        for kind in kinds:
            value = lambda name: median([s["pss_by_kind"].get(kind, 0.0) for s in samples[name]])
            self.row("memory", "  %s process(es)" % kind, "%.1f MB" % value("vorn"),
                     ", ".join("%s %.1f MB" % (name, value(name))
                               for name in ("bare", "direct", "direct-cpu", "minibrowser")))
        self.memory_breakdown(samples)
        spread = lambda name: "%.1f-%.1f" % (min(s["pss"] for s in samples[name]),
                                             max(s["pss"] for s in samples[name]))
        self.notes.append("PSS over the runs (MB, lowest-highest): " + ", ".join(
            "%s %s" % (name, spread(name)) for name in names))
        crowded = {name: sum(1 for s in samples[name] if s["others"]) for name in names}
        if any(crowded.values()):
            self.notes.append("other processes mapped WebKit while these runs were measured, which "
                              "lowers every library share; runs affected: " + ", ".join(
                                  "%s %d/%d" % (n, crowded[n], len(samples[n])) for n in names))
        counts = {n: int(median([s["processes"] for s in samples[n]])) for n in names}
        self.notes.append("processes counted: Vorn %(vorn)d, bare %(bare)d, bare direct %(direct)d, "
                          "MiniBrowser %(minibrowser)d" % counts)
        for name in names:
            self.notes.append("%s children: %s" % (name, ", ".join(samples[name][0]["names"])))
        self.notes.append("start-up runs per program: %d (a new order every round); 'bare direct' and "
                          "'direct-cpu' (with hardware acceleration off) open the remote page itself, the "
                          "others hand over from the start page" % self.args.startup_runs)
        has_device = any(Path("/dev/dri").glob("renderD*")) or Path("/dev/nvidiactl").exists()
        self.notes.append("this computer %s, so Vorn %s" % (
            ("has a graphics device", "composites its pages with it, as the bare views do") if has_device
            else ("has no graphics device", "draws its pages on the CPU; the other bare views "
                                             "composite them with GL drawn in software")))

    def memory_breakdown(self, samples):
        """PSS of the UI, network and web processes by kind of mapping (memory_map.py), Vorn
        beside the bare views and the variants; with --memory-files, every file whose share
        differs from either bare direct view's."""
        others = [("direct", "bare direct"), ("direct-cpu", "on the CPU"), ("bare", "via start page")]
        others += [(v, v) for v in self.variants]
        for kind in ("ui", "network", "web"):
            def value(name, part, key):
                return median([s["maps"].get(kind, ({}, {}))[part].get(key, 0.0) for s in samples[name]])
            for mapping in memory_map.KINDS:
                v = value("vorn", 0, mapping)
                cells = [(label, value(name, 0, mapping)) for name, label in others]
                if max([v] + [x for _, x in cells]) >= 0.05:
                    self.row("memory", "  %s: %s" % (kind, mapping), "%.1f MB" % v,
                             ", ".join("%s %.1f MB (%+.1f)" % (label, x, v - x) for label, x in cells))
            if not self.args.memory_files:
                continue
            files = {f for name in ("vorn", "direct", "direct-cpu") for s in samples[name]
                     for f in s["maps"].get(kind, ({}, {}))[1]}
            for f in sorted(files):
                v, d, c = (value(name, 1, f) for name in ("vorn", "direct", "direct-cpu"))
                if max(abs(v - d), abs(v - c)) >= self.args.memory_files:
                    self.row("memory", "    %s: %s" % (kind, f), "%.2f MB" % v,
                             "bare direct %.2f MB (%+.2f), on the CPU %.2f MB (%+.2f)"
                             % (d, v - d, c, v - c))

    def load_probe(self):
        probe = str(self.release / "bench/vorn_load_probe")
        backend = str(self.release / "shell/app/libvorn_gtk.so")
        runs = {"vorn": [], "webkit": []}
        for _ in range(self.args.probe_runs):
            for name, library in (("vorn", backend), ("webkit", "libwebkit2gtk-4.1.so.0")):
                out = subprocess.run([probe, library], capture_output=True, text=True, check=True)
                runs[name].append(json.loads(out.stdout))
        return {
            "vorn_load": median([r["load_ms"] for r in runs["vorn"]]),
            "vorn_gtk": median([r["gtk_init_ms"] for r in runs["vorn"]]),
            "webkit_load": median([r["load_ms"] for r in runs["webkit"]]),
            "webkit_gtk": median([r["gtk_init_ms"] for r in runs["webkit"]]),
        }

    # -- bridge, events and deep links --------------------------------------------------------

    def bridge_run(self, command, burst_trigger, deep_links):
        BOARD.clear()
        BOARD.next_url = APP_ORIGIN + "/bench-bridge.html"
        BOARD.result_answer = str(self.args.burst)
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        children = []
        try:
            cpu_before = cpu_seconds(process.pid)
            bridge, _ = BOARD.wait("result:bridge", 180)
            children = descendants(process.pid)
            cpu_after = cpu_seconds(process.pid)
            cpu = {k: cpu_after[k] - cpu_before.get(k, 0.0) for k in cpu_after}
            if burst_trigger:
                links = ["vorn://oauth/callback?burst=%d" % i for i in range(self.args.burst)]
                launched = time.time()
                subprocess.run([self.vorn_bench] + links, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            else:
                launched = None
            burst, _ = BOARD.wait("result:burst", 120)
            forwarding = deep_links() if deep_links else None
            children = descendants(process.pid) or children
            return bridge, burst, launched, forwarding, cpu
        finally:
            stop(process, children)

    def deep_link_rounds(self):
        forwarders = {"vorn": self.vorn_release, "floor": str(self.release / "bench/vorn_forward_floor")}
        results = {name: {"event": [], "wall": []} for name in forwarders}
        results["spawn"] = {"wall": []}
        seq = 0
        for rep in range(self.args.deep_links):
            for name in (("vorn", "floor") if rep % 2 == 0 else ("floor", "vorn")):
                seq += 1
                t0 = time.time()
                subprocess.run([forwarders[name], "vorn://oauth/callback?seq=%d" % seq], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                wall = time.time() - t0
                mark, _ = BOARD.wait("deep-link", 30, lambda d, s=seq: d.get("seq") == str(s))
                results[name]["wall"].append(wall)
                results[name]["event"].append(float(mark["t"]) / 1000.0 - t0)
            t0 = time.time()
            subprocess.run(["/bin/true"], check=True)
            results["spawn"]["wall"].append(time.time() - t0)
        return results

    def bridge(self):
        runs = {"vorn": [], "floor": [], **{name: [] for name in self.variants}}
        rotation = ["vorn", "floor", *self.variants]
        forwarding = None
        for rep in range(self.args.bridge_runs):
            for name in (rotation if rep % 2 == 0 else rotation[::-1]):
                if name == "vorn":
                    want_links = forwarding is None
                    result = self.bridge_run([self.vorn_bench], True,
                                             self.deep_link_rounds if want_links else None)
                    if want_links:
                        forwarding = result[3]
                elif name in self.variants:
                    result = self.bridge_run([self.variants[name]], True, None)
                else:
                    result = self.bridge_run([self.bare, self.bridge_page, "--floor"], False, None)
                runs[name].append(result)

        def figures(name):
            bridges = [r[0] for r in runs[name]]
            per_call = [x for b in bridges for x in b["grouped"]]
            singles = [x for b in bridges for x in b["single"]]
            bursts = [r[1] for r in runs[name]]
            rates = [(b["events"] - 1) / ((b["last"] - b["first"]) / 1000.0) for b in bursts
                     if b["last"] > b["first"]]
            cpu = [r[4] for r in runs[name]]
            return {
                "resolution": median([b["resolution"] for b in bridges]),
                "median_us": median(per_call) * 1000.0,
                "run_medians_us": [median(b["grouped"]) * 1000.0 for b in bridges],
                "single_p99_us": percentile(singles, 0.99) * 1000.0,
                "single_mean_us": statistics.fmean(singles) * 1000.0,
                "in_flight_ms": median([b["inFlight"] for b in bridges]),
                "events_per_s": median(rates),
                "cpu_ui": median([c["ui"] for c in cpu]),
                "cpu_web": median([c["web"] for c in cpu]),
            }

        v, f = figures("vorn"), figures("floor")
        seq_ratio = v["median_us"] / f["median_us"]
        self.row("bridge", "invoke('greet') sequential, median", "%.0f us" % v["median_us"],
                 "bare handler %.0f us (%.2fx)" % (f["median_us"], seq_ratio),
                 "<= 150 us and <= 1.05x bare",
                 "met" if v["median_us"] <= 150 and seq_ratio <= 1.05 else "MISSED")
        self.row("bridge", "invoke('greet') sequential, p99 (timer %.0f ms)" % v["resolution"],
                 "%.0f us" % v["single_p99_us"],
                 "bare handler %.0f us (%.2fx)" % (f["single_p99_us"], v["single_p99_us"] / f["single_p99_us"]))
        self.row("bridge", "invoke('greet') sequential, mean of single calls", "%.0f us" % v["single_mean_us"],
                 "bare handler %.0f us (%.2fx)" % (f["single_mean_us"], v["single_mean_us"] / f["single_mean_us"]))
        self.row("bridge", "10,000 calls in flight, total", "%.0f ms" % v["in_flight_ms"],
                 "bare handler %.0f ms (%.2fx)" % (f["in_flight_ms"], v["in_flight_ms"] / f["in_flight_ms"]),
                 "<= 100 ms", "met" if v["in_flight_ms"] <= 100 else "MISSED")
        self.row("bridge", "  CPU over the bridge page: UI / web process",
                 "%.2f / %.2f s" % (v["cpu_ui"], v["cpu_web"]),
                 "bare handler %.2f / %.2f s" % (f["cpu_ui"], f["cpu_web"]))
        self.row("bridge", "oauth-callback emission (%d in one delivery)" % self.args.burst,
                 "%.0f events/s" % v["events_per_s"],
                 "bare emit %.0f events/s (%.2fx)" % (f["events_per_s"], v["events_per_s"] / f["events_per_s"]))
        for name in self.variants:
            x = figures(name)
            self.row("variant", "%s: sequential median, in flight" % name,
                     "%.0f us, %.0f ms" % (x["median_us"], x["in_flight_ms"]),
                     "%.2fx, %.2fx Vorn; %.2fx, %.2fx bare handler"
                     % (x["median_us"] / v["median_us"], x["in_flight_ms"] / v["in_flight_ms"],
                        x["median_us"] / f["median_us"], x["in_flight_ms"] / f["in_flight_ms"]))
        # Vorn and the bare handler run next to each other in every round, so a round's ratio is
        # spared the machine's drift between rounds that the ratio of the overall medians is not.
        rounds = list(zip(v["run_medians_us"], f["run_medians_us"]))
        self.notes.append("sequential median per bridge round, Vorn / bare handler: %s; median of the "
                          "rounds' ratios %.2fx" % (", ".join("%.0f / %.0f us" % r for r in rounds),
                                                    median([a / b for a, b in rounds])))
        self.notes.append("bridge runs per program: %d, 10,000 calls per figure and run; the page's timer "
                          "ticks in %.0f ms, so the median is the per-call time of groups of 100 calls, the "
                          "p99 that of single calls" % (self.args.bridge_runs, v["resolution"]))

        if forwarding:
            vv, ff = forwarding["vorn"], forwarding["floor"]
            ev, ef = median(vv["event"]), median(ff["event"])
            wv, wf = median(vv["wall"]), median(ff["wall"])
            self.row("deep link", "second start -> page event (median of %d)" % len(vv["event"]),
                     "%.1f ms" % (ev * 1000), "GIO-only forwarder %.1f ms (%.2fx)" % (ef * 1000, ev / ef))
            self.row("deep link", "second process wall time", "%.1f ms" % (wv * 1000),
                     "GIO-only forwarder %.1f ms (%.2fx)" % (wf * 1000, wv / wf),
                     "<= 30 ms", "met" if wv * 1000 <= 30 else "MISSED")
            self.row("deep link", "  spawning /bin/true from the runner", "",
                     "%.1f ms" % (median(forwarding["spawn"]["wall"]) * 1000))

    # -- asset serving and binary -------------------------------------------------------------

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

    def asset_serving(self):
        medians = self.google_benchmark_medians("vorn_asset_bench")
        worst = 0.0
        for name in sorted(medians):
            if not name.startswith("answer/"):
                continue
            key = name[len("answer"):]
            answer, floor = medians[name], medians["brotli" + key]
            ratio = answer["cpu_time"] / floor["cpu_time"]
            worst = max(worst, ratio)
            self.row("assets", key, "%.0f ns, %.0f MB/s" % (answer["cpu_time"], answer["bytes_per_second"] / 1e6),
                     "brotli %.0f ns, %.0f MB/s (%.2fx)" % (floor["cpu_time"], floor["bytes_per_second"] / 1e6, ratio),
                     "<= 1.20x", "met" if ratio <= 1.2 else "MISSED")
        self.notes.append("asset serving: Google Benchmark, %d interleaved repetitions, medians; worst ratio %.2fx"
                          % (self.args.asset_repetitions, worst))

    def bridge_batches(self):
        medians = self.google_benchmark_medians("vorn_bridge_batch_bench")
        for calls in (1, 10000):
            fast, general = medians["bridge/%d" % calls], medians["general/%d" % calls]
            unit, scale = ("us", 1e3) if calls == 1 else ("ms", 1e6)
            self.row("bridge", "reading a batch of %d call%s (CPU)" % (calls, "" if calls == 1 else "s"),
                     "%.2f %s" % (fast["cpu_time"] / scale, unit),
                     "general JSON reader %.2f %s (%.2fx)" % (general["cpu_time"] / scale, unit,
                                                            fast["cpu_time"] / general["cpu_time"]))
        answered = medians["answer/10000"]
        self.row("bridge", "reading and answering 10,000 calls (CPU)", "%.2f ms" % (answered["cpu_time"] / 1e6),
                 "the UI thread's own part of the calls in flight")

    def binary(self):
        def stripped(path):
            with tempfile.TemporaryDirectory() as scratch:
                copy = os.path.join(scratch, "copy")
                subprocess.run(["strip", "--strip-all", "-o", copy, path], check=True)
                return os.path.getsize(copy)

        exe = stripped(self.vorn_release)
        backend = stripped(str(self.release / "shell/app/libvorn_gtk.so"))
        module = stripped(str(self.release / "shell/app/web-extensions/libvorn_page_bridge.so"))
        totals = json.loads(subprocess.run([str(self.release / "bench/vorn_asset_totals")],
                                           capture_output=True, text=True, check=True).stdout)
        kib = lambda n: "%.1f KiB" % (n / 1024.0)
        self.row("binary", "stripped executable (vorn)", kib(exe), "", "<= 1 MB", "met" if exe <= 1 << 20 else "MISSED")
        shipped = exe + backend + module
        self.row("binary", "stripped executable + GTK backend + page bridge module", kib(shipped),
                 "backend %s, web-process module %s" % (kib(backend), kib(module)),
                 "<= 1 MB", "met" if shipped <= 1 << 20 else "MISSED")
        self.row("binary", "asset table (%d assets), compressed" % totals["assets"], kib(totals["compressed"]),
                 "uncompressed %s (%.2fx)" % (kib(totals["uncompressed"]),
                                              totals["compressed"] / totals["uncompressed"]))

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


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN,
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    os.environ["DISPLAY"] = ":" + number
    return xvfb


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="optimised build folder (preset bench)")
    parser.add_argument("--bench", required=True, help="the same build with the benchmark pages")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--only", default="binary,assets,startup,bridge")
    parser.add_argument("--startup-runs", type=int, default=7)
    parser.add_argument("--variant", action="append", default=[], metavar="NAME=EXECUTABLE",
                        help="another build of the benchmark executable to start in the same rotation")
    parser.add_argument("--memory-files", type=float, default=0.0, metavar="MB",
                        help="also list every mapped file whose PSS differs from either bare direct "
                             "view's by at least MB")
    parser.add_argument("--probe-runs", type=int, default=11)
    parser.add_argument("--settle", type=float, default=1.0)
    parser.add_argument("--bridge-runs", type=int, default=3)
    parser.add_argument("--burst", type=int, default=2000)
    parser.add_argument("--deep-links", type=int, default=50)
    parser.add_argument("--asset-repetitions", type=int, default=20)
    parser.add_argument("--asset-min-time", default="0.02")
    args = parser.parse_args()

    suite = Suite(args)
    only = set(args.only.split(","))
    started = time.time()
    if "binary" in only:
        suite.binary()
    if "assets" in only:
        suite.asset_serving()
    xvfb = None
    servers = []
    try:
        if only & {"startup", "bridge"}:
            xvfb = start_display()
            servers = start_servers(args.cert, args.key)
        if "startup" in only:
            suite.startup_and_memory()
        if "bridge" in only:
            suite.bridge()
            suite.bridge_batches()
    finally:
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
