"""The page bridge: sequential calls and calls in flight against the bare view's immediate handler,
the event's emission, the second starts that deliver links, and the UI thread's part of a batch."""

import functools
import statistics
import subprocess
import time

from figures import median, percentile, trimmed_mean
from processes import cpu_seconds, descendants, difference, stop, thread_counters, with_retries
from servers import APP_ORIGIN, BOARD

CALLS = 30500  # calls the bridge page makes after its "ready" report


def bridge_run(suite, command, burst_trigger, deep_links):
    BOARD.clear()
    BOARD.next_url = APP_ORIGIN + "/bench-bridge.html"
    BOARD.result_answer = str(suite.args.burst)
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children = []
    threads = {}
    BOARD.on_ready = lambda: threads.update(before=thread_counters(process.pid))
    try:
        cpu_before = cpu_seconds(process.pid)
        bridge, _ = BOARD.wait("result:bridge", 180)
        _, switches, by_thread = difference(threads.get("before", {}), thread_counters(process.pid))
        bridge["switches"] = (switches, by_thread)
        children = descendants(process.pid)
        cpu_after = cpu_seconds(process.pid)
        cpu = {k: cpu_after[k] - cpu_before.get(k, 0.0) for k in cpu_after}
        if burst_trigger:
            links = ["vorn://oauth/callback?burst=%d" % i for i in range(suite.args.burst)]
            launched = time.time()
            subprocess.run([suite.vorn_bench] + links, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            launched = None
        burst, _ = BOARD.wait("result:burst", 120)
        forwarding = deep_links() if deep_links else None
        children = descendants(process.pid) or children
        return bridge, burst, launched, forwarding, cpu
    finally:
        BOARD.on_ready = None
        stop(process, children)


def deep_link_rounds(suite):
    forwarders = {"vorn": suite.vorn_release, "floor": str(suite.release / "bench/vorn_forward_floor")}
    results = {name: {"event": [], "wall": []} for name in forwarders}
    results["spawn"] = {"wall": []}
    seq = 0
    for rep in range(suite.args.deep_links):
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


def bridge(suite):
    runs = {"vorn": [], "floor": [], **{name: [] for name in suite.variants}}
    rotation = ["vorn", "floor", *suite.variants]
    forwarding = None
    for rep in range(suite.args.bridge_runs):
        for name in (rotation if rep % 2 == 0 else rotation[::-1]):
            if name == "vorn":
                want_links = forwarding is None
                result = bridge_run(suite, [suite.vorn_bench], True,
                                         functools.partial(deep_link_rounds, suite) if want_links else None)
                if want_links:
                    forwarding = result[3]
            elif name in suite.variants:
                result = with_retries(suite, name, lambda: bridge_run(suite, [suite.variants[name]], True, None))
            else:
                result = with_retries(suite, name, lambda: bridge_run(suite, [suite.bare, suite.bridge_page, "--floor"],
                                                                      False, None))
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
            "trimmed_us": trimmed_mean(per_call) * 1000.0,
            "run_trimmed_us": [trimmed_mean(b["grouped"]) * 1000.0 for b in bridges],
            "single_p99_us": percentile(singles, 0.99) * 1000.0,
            "single_mean_us": statistics.fmean(singles) * 1000.0,
            "in_flight_ms": median([b["inFlight"] for b in bridges]),
            "events_per_s": median(rates),
            "cpu_ui": median([c["ui"] for c in cpu]),
            "cpu_web": median([c["web"] for c in cpu]),
            "switches_per_call": median([b["switches"][0] / CALLS for b in bridges]),
            "threads": bridges[-1]["switches"][1],
        }

    v, f = figures("vorn"), figures("floor")
    seq_ratio = v["median_us"] / f["median_us"]
    suite.row("bridge", "invoke('greet') sequential, median", "%.0f us" % v["median_us"],
              "bare handler %.0f us (%.2fx)" % (f["median_us"], seq_ratio),
              "<= 150 us and <= 1.05x bare",
              "met" if v["median_us"] <= 150 and seq_ratio <= 1.05 else "MISSED")
    suite.row("bridge", "invoke('greet') sequential, trimmed mean of the groups", "%.1f us" % v["trimmed_us"],
              "bare handler %.1f us (%.3fx)" % (f["trimmed_us"], v["trimmed_us"] / f["trimmed_us"]))
    suite.row("bridge", "invoke('greet') sequential, p99 (timer %.0f ms)" % v["resolution"],
              "%.0f us" % v["single_p99_us"],
              "bare handler %.0f us (%.2fx)" % (f["single_p99_us"], v["single_p99_us"] / f["single_p99_us"]))
    suite.row("bridge", "invoke('greet') sequential, mean of single calls", "%.0f us" % v["single_mean_us"],
              "bare handler %.0f us (%.2fx)" % (f["single_mean_us"], v["single_mean_us"] / f["single_mean_us"]))
    suite.row("bridge", "10,000 calls in flight, total", "%.0f ms" % v["in_flight_ms"],
              "bare handler %.0f ms (%.2fx)" % (f["in_flight_ms"], v["in_flight_ms"] / f["in_flight_ms"]),
              "<= 100 ms", "met" if v["in_flight_ms"] <= 100 else "MISSED")
    suite.row("bridge", "  CPU over the bridge page: UI / web process",
              "%.2f / %.2f s" % (v["cpu_ui"], v["cpu_web"]),
              "bare handler %.2f / %.2f s" % (f["cpu_ui"], f["cpu_web"]))
    suite.row("bridge", "  context switches per call, all threads", "%.2f" % v["switches_per_call"],
              "bare handler %.2f (%.2fx)" % (f["switches_per_call"], v["switches_per_call"] / f["switches_per_call"]))
    for name, x in (("Vorn", v), ("bare handler", f)):
        busiest = sorted(x["threads"].items(), key=lambda item: -item[1])[:8]
        suite.notes.append("bridge page, %s: context switches per call by thread (last run): %s" % (
            name, ", ".join("%s/%s %.2f" % (kind, thread, n / CALLS) for (kind, thread), n in busiest)))
    suite.row("bridge", "oauth-callback emission (%d in one delivery)" % suite.args.burst,
              "%.0f events/s" % v["events_per_s"],
              "bare emit %.0f events/s (%.2fx)" % (f["events_per_s"], v["events_per_s"] / f["events_per_s"]))
    for name in suite.variants:
        x = figures(name)
        suite.row("variant", "%s: sequential median, in flight" % name,
                  "%.0f us, %.0f ms" % (x["median_us"], x["in_flight_ms"]),
                  "%.2fx, %.2fx Vorn; %.2fx, %.2fx bare handler"
                  % (x["median_us"] / v["median_us"], x["in_flight_ms"] / v["in_flight_ms"],
                     x["median_us"] / f["median_us"], x["in_flight_ms"] / f["in_flight_ms"]))
    # Vorn and the bare handler run next to each other in every round, so a round's ratio is
    # spared the machine's drift between rounds that the ratio of the overall medians is not.
    rounds = list(zip(v["run_medians_us"], f["run_medians_us"]))
    suite.notes.append("sequential median per bridge round, Vorn / bare handler: %s; median of the "
                       "rounds' ratios %.2fx" % (", ".join("%.0f / %.0f us" % r for r in rounds),
                                                 median([a / b for a, b in rounds])))
    trimmed_rounds = list(zip(v["run_trimmed_us"], f["run_trimmed_us"]))
    suite.notes.append("sequential trimmed mean (a tenth off each end) per bridge round, Vorn / bare handler: "
                       "%s; median of the rounds' ratios %.3fx"
                       % (", ".join("%.1f / %.1f us" % r for r in trimmed_rounds),
                          median([a / b for a, b in trimmed_rounds])))
    suite.notes.append("bridge runs per program: %d, 10,000 calls per figure and run; the page's timer "
                       "ticks in %.0f ms, so the median is the per-call time of groups of 100 calls, the "
                       "p99 that of single calls" % (suite.args.bridge_runs, v["resolution"]))

    if forwarding:
        vv, ff = forwarding["vorn"], forwarding["floor"]
        ev, ef = median(vv["event"]), median(ff["event"])
        wv, wf = median(vv["wall"]), median(ff["wall"])
        suite.row("deep link", "second start -> page event (median of %d)" % len(vv["event"]),
                  "%.1f ms" % (ev * 1000), "GIO-only forwarder %.1f ms (%.2fx)" % (ef * 1000, ev / ef))
        suite.row("deep link", "second process wall time", "%.1f ms" % (wv * 1000),
                  "GIO-only forwarder %.1f ms (%.2fx)" % (wf * 1000, wv / wf),
                  "<= 30 ms", "met" if wv * 1000 <= 30 else "MISSED")
        suite.row("deep link", "  spawning /bin/true from the runner", "",
                  "%.1f ms" % (median(forwarding["spawn"]["wall"]) * 1000))


def bridge_batches(suite):
    medians = suite.google_benchmark_medians("vorn_bridge_batch_bench")
    for calls in (1, 10000):
        fast, general = medians["bridge/%d" % calls], medians["general/%d" % calls]
        unit, scale = ("us", 1e3) if calls == 1 else ("ms", 1e6)
        suite.row("bridge", "reading a batch of %d call%s (CPU)" % (calls, "" if calls == 1 else "s"),
                  "%.2f %s" % (fast["cpu_time"] / scale, unit),
                  "general JSON reader %.2f %s (%.2fx)" % (general["cpu_time"] / scale, unit,
                                                           fast["cpu_time"] / general["cpu_time"]))
    answered = medians["answer/10000"]
    suite.row("bridge", "reading and answering 10,000 calls (CPU)", "%.2f ms" % (answered["cpu_time"] / 1e6),
              "the UI thread's own part of the calls in flight")
