"""Start-up and memory: from starting each program to the start page's hand-over and the remote
page's load, the steps between, and PSS one moment after, by process and by kind of mapping."""

import json
import os
import random
import subprocess
import sys
import time
from pathlib import Path

import memory_map
from figures import median
from processes import (CLOCK_TICKS, WINDOW, descendants, merge_maps, other_webkit_programs, proc_stat,
                       process_kind, pss_kib, stop, tree_cpu_seconds)
from servers import BOARD, REMOTE_URL

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


def startup_programs(suite):
    return {
        "vorn": [suite.vorn_bench],
        "bare": [suite.bare, suite.start_page, "--trust", suite.cert, "--size", WINDOW],
        "direct": [suite.bare, REMOTE_URL + "/", "--trust", suite.cert, "--size", WINDOW],
        "direct-cpu": [suite.bare, REMOTE_URL + "/", "--trust", suite.cert, "--size", WINDOW,
                       "--cpu-drawing"],
        "minibrowser": [MINIBROWSER, "--ignore-tls-errors", suite.start_page],
        **{name: [path] for name, path in suite.variants.items()},
    }


def mapped_memory(pid):
    try:
        kinds, files = memory_map.classify(pid, per_file=True)
    except OSError:
        return ({}, {})
    # By file name alone: the sandboxed web process sees the same libraries under other paths.
    by_name = {}
    for path, mb in files.items():
        by_name[os.path.basename(path)] = by_name.get(os.path.basename(path), 0.0) + mb
    return (kinds, by_name)


def launch_to_remote(suite, command, through_start_page=True):
    BOARD.clear()
    BOARD.next_url = ""
    t0 = time.time()
    errors = open(os.path.join(suite.scratch, "stderr.log"), "w")
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=errors)
    errors.close()
    children = []
    try:
        start = BOARD.wait("start-page", 30)[0] if through_start_page else None
        _, request_at = BOARD.wait("remote-request", 30)
        remote, _ = BOARD.wait("remote-load", 30)
        cpu_at_load = tree_cpu_seconds(process.pid)
        time.sleep(suite.args.settle)
        children = descendants(process.pid)
        _, _, root_start = proc_stat(process.pid)
        spawned = {}
        names = []
        pss_by_kind = {"ui": pss_kib(process.pid) / 1024.0}
        maps = {"ui": mapped_memory(process.pid)}
        for pid in children:
            try:
                name, _, started = proc_stat(pid)
            except OSError:
                continue
            names.append(name)
            kind = process_kind(name)
            pss_by_kind[kind] = pss_by_kind.get(kind, 0.0) + pss_kib(pid) / 1024.0
            if kind in ("web", "network"):
                maps[kind] = merge_maps(maps.get(kind), mapped_memory(pid))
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


def startup_and_memory(suite):
    programs = startup_programs(suite)
    names = list(programs)
    samples = {name: [] for name in names}
    retried = []

    def run(name):
        # On this shared machine a start now and then never reaches the remote page; it is started
        # again, up to twice, and the notes say so.
        for attempt in range(3):
            try:
                return launch_to_remote(suite, programs[name], not name.startswith("direct"))
            except TimeoutError as error:
                with open(os.path.join(suite.scratch, "stderr.log"), errors="replace") as f:
                    said = f.read()[-2000:]
                print("%s did not reach the remote page; its standard error ended:\n%s" % (name, said),
                      file=sys.stderr)
                if attempt == 2:
                    raise TimeoutError("%s: %s" % (name, error)) from None
                retried.append(name)
    for name in names:  # the first start of a session also starts the accessibility bus
        run(name)
    for rep in range(suite.args.startup_runs):
        # A new order every round: in a fixed cycle each program would always follow the same
        # one, and whatever that one leaves behind as it ends (processes still exiting, a data
        # folder it was writing) would weigh on the same program every time.
        order = random.Random(rep).sample(names, len(names))
        for name in order:
            samples[name].append(run(name))
    probe = load_probe(suite)
    if retried:
        suite.notes.append("starts that never reached the remote page and were made again: %s"
                           % ", ".join(retried))

    def med(name, key):
        return median([s[key] for s in samples[name] if s[key] == s[key]])

    ms = lambda x: "%.0f ms" % (x * 1000.0)
    v, m = med("vorn", "start_load"), med("minibrowser", "start_load")
    b = med("bare", "start_load")
    suite.row("start-up", "start -> start page hands over", ms(v),
              "bare %s (%.2fx), MiniBrowser %s (%.2fx)" % (ms(b), v / b, ms(m), v / m),
              "<= 0.80x MiniBrowser", "met" if v / m <= 0.80 else "MISSED")
    v, d = med("vorn", "remote_load"), med("direct", "remote_load")
    b, m = med("bare", "remote_load"), med("minibrowser", "remote_load")
    c = med("direct-cpu", "remote_load")
    suite.row("start-up", "start -> remote page load", ms(v),
              "bare direct %s (%.2fx), bare direct on the CPU %s (%.2fx), bare via start page %s "
              "(%.2fx), MiniBrowser %s (%.2fx)"
              % (ms(d), v / d, ms(c), v / c, ms(b), v / b, ms(m), v / m),
              "<= 0.95x bare direct", "met" if v / d <= 0.95 else "MISSED")
    for name in suite.variants:
        for key, label in (("remote_load", "start -> remote page load"), ("pss", "PSS")):
            x, base, own = med(name, key), med("direct", key), med("vorn", key)
            text = ("%.1f MB" % x) if key == "pss" else ms(x)
            suite.row("variant", "%s: %s" % (name, label), text,
                      "%.2fx bare direct, %.3fx Vorn" % (x / base, x / own))
    # The breakdown: when each step happened, from the runner starting the process.
    breakdown_programs = ("bare", "direct", "direct-cpu", "minibrowser", *suite.variants)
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
        suite.row("start-up", label, ms(med("vorn", key)), ", ".join(cells))
    suite.row("start-up", "  CPU used by all processes by then", ms(med("vorn", "cpu_at_load")),
              ", ".join("%s %s" % (name, ms(med(name, "cpu_at_load"))) for name in breakdown_programs))
    suite.row("start-up", "  loading the GTK backend (dlopen)", "%.1f ms" % probe["vorn_load"],
              "WebKitGTK alone %.1f ms (%.2fx)" % (probe["webkit_load"],
                                                   probe["vorn_load"] / probe["webkit_load"]))
    suite.row("start-up", "  gtk_init", "%.1f ms" % probe["vorn_gtk"],
              "after WebKitGTK alone %.1f ms" % probe["webkit_gtk"])

    v, d = med("vorn", "pss"), med("direct", "pss")
    b, m = med("bare", "pss"), med("minibrowser", "pss")
    c = med("direct-cpu", "pss")
    suite.row("memory", "PSS, all processes, after hand-over", "%.1f MB" % v,
              "bare direct %.1f MB (%+.1f), bare direct on the CPU %.1f MB (%+.1f), bare via start "
              "page %.1f MB (%+.1f), MiniBrowser %.1f MB (%+.1f)"
              % (d, v - d, c, v - c, b, v - b, m, v - m),
              "<= bare direct + 5 MB", "met" if v <= d + 5 else "MISSED")
    kinds = sorted({k for name in names for s in samples[name] for k in s["pss_by_kind"]},
                   key=lambda k: ["ui", "network", "web", "bubblewrap", "D-Bus proxy"].index(k)
                   if k in ["ui", "network", "web", "bubblewrap", "D-Bus proxy"] else 9)
    for kind in kinds:
        value = lambda name: median([s["pss_by_kind"].get(kind, 0.0) for s in samples[name]])
        suite.row("memory", "  %s process(es)" % kind, "%.1f MB" % value("vorn"),
                  ", ".join("%s %.1f MB" % (name, value(name))
                            for name in ("bare", "direct", "direct-cpu", "minibrowser")))
    memory_breakdown(suite, samples)
    spread = lambda name: "%.1f-%.1f" % (min(s["pss"] for s in samples[name]),
                                         max(s["pss"] for s in samples[name]))
    suite.notes.append("PSS over the runs (MB, lowest-highest): " + ", ".join(
        "%s %s" % (name, spread(name)) for name in names))
    crowded = {name: sum(1 for s in samples[name] if s["others"]) for name in names}
    if any(crowded.values()):
        suite.notes.append("other processes mapped WebKit while these runs were measured, which "
                           "lowers every library share; runs affected: " + ", ".join(
                              "%s %d/%d" % (n, crowded[n], len(samples[n])) for n in names))
    counts = {n: int(median([s["processes"] for s in samples[n]])) for n in names}
    suite.notes.append("processes counted: Vorn %(vorn)d, bare %(bare)d, bare direct %(direct)d, "
                       "MiniBrowser %(minibrowser)d" % counts)
    for name in names:
        suite.notes.append("%s children: %s" % (name, ", ".join(samples[name][0]["names"])))
    suite.notes.append("start-up runs per program: %d (a new order every round); 'bare direct' and "
                       "'direct-cpu' (with hardware acceleration off) open the remote page itself, the "
                       "others hand over from the start page" % suite.args.startup_runs)
    has_device = any(Path("/dev/dri").glob("renderD*")) or Path("/dev/nvidiactl").exists()
    suite.notes.append("this computer %s, so Vorn %s" % (
        ("has a graphics device", "composites its pages with it, as the bare views do") if has_device
        else ("has no graphics device", "draws its pages on the CPU; the other bare views "
                                         "composite them with GL drawn in software")))


def memory_breakdown(suite, samples):
    """PSS of the UI, network and web processes by kind of mapping (memory_map.py), Vorn
    beside the bare views and the variants; with --memory-files, every file whose share
    differs from either bare direct view's."""
    others = [("direct", "bare direct"), ("direct-cpu", "on the CPU"), ("bare", "via start page")]
    others += [(v, v) for v in suite.variants]
    for kind in ("ui", "network", "web"):
        def value(name, part, key):
            return median([s["maps"].get(kind, ({}, {}))[part].get(key, 0.0) for s in samples[name]])
        for mapping in memory_map.KINDS:
            v = value("vorn", 0, mapping)
            cells = [(label, value(name, 0, mapping)) for name, label in others]
            if max([v] + [x for _, x in cells]) >= 0.05:
                suite.row("memory", "  %s: %s" % (kind, mapping), "%.1f MB" % v,
                          ", ".join("%s %.1f MB (%+.1f)" % (label, x, v - x) for label, x in cells))
        if not suite.args.memory_files:
            continue
        files = {f for name in ("vorn", "direct", "direct-cpu") for s in samples[name]
                 for f in s["maps"].get(kind, ({}, {}))[1]}
        for f in sorted(files):
            v, d, c = (value(name, 1, f) for name in ("vorn", "direct", "direct-cpu"))
            if max(abs(v - d), abs(v - c)) >= suite.args.memory_files:
                suite.row("memory", "    %s: %s" % (kind, f), "%.2f MB" % v,
                          "bare direct %.2f MB (%+.2f), on the CPU %.2f MB (%+.2f)"
                          % (d, v - d, c, v - c))


def load_probe(suite):
    probe = str(suite.release / "bench/vorn_load_probe")
    backend = str(suite.release / "shell/app/libvorn_gtk.so")
    runs = {"vorn": [], "webkit": []}
    for _ in range(suite.args.probe_runs):
        for name, library in (("vorn", backend), ("webkit", "libwebkit2gtk-4.1.so.0")):
            out = subprocess.run([probe, library], capture_output=True, text=True, check=True)
            runs[name].append(json.loads(out.stdout))
    return {
        "vorn_load": median([r["load_ms"] for r in runs["vorn"]]),
        "vorn_gtk": median([r["gtk_init_ms"] for r in runs["vorn"]]),
        "webkit_load": median([r["load_ms"] for r in runs["webkit"]]),
        "webkit_gtk": median([r["gtk_init_ms"] for r in runs["webkit"]]),
    }
