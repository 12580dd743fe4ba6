"""A day in a few minutes: one Vorn driven through many navigations between remote pages (each
making bridge calls and listening to the event), reloads, links delivered to the running app and
its window minimised and restored now and then; PSS per kind of process after the first page, half
way through the day and at the end. The bare view, driven through the same navigations, reloads
and calls through its immediate handler, is the baseline.
"""

import subprocess
import time
from urllib.parse import quote

import memory_map
from processes import (WINDOW, bare_drawing_switches, descendants, process_kind, proc_stat, pss_kib,
                       rss_kib, start_window_manager, stop, thread_count, with_retries)
from sections.signin import sign_in_round
from servers import APP_ORIGIN, BOARD, DAY, REMOTE_URL

PAGES = 4  # the day goes round this many addresses, so caches see the same pages again


def spread(count, i, total):
    """How many of `count` things fall on step `i` of `total`, spread evenly."""
    return (i + 1) * count // total - i * count // total


def plan(args):
    """The day's steps after the first page: (calls, how to leave the page, links before it)."""
    loads = max(args.day_navigations + args.day_reloads, 1)
    calls_each, calls_left = divmod(args.day_calls, loads)
    steps = []
    for i in range(loads):
        if spread(args.day_reloads, i, loads):
            go = "reload"
        elif spread(args.day_signins, (i + loads // 3) % loads, loads):  # apart from the reloads
            go = "signin"  # by way of the sign-in page, back to the next page of the day
        else:
            go = "link" if i % 2 else "navigate"
        steps.append((calls_each + (1 if i < calls_left else 0), go, spread(args.day_links, i, loads)))
    return steps


def memory(root):
    """PSS per kind of process, the web and UI processes' PSS by kind of mapping, and the UI
    process's resident set and threads."""
    by_kind = {"ui": pss_kib(root) / 1024.0}
    web_maps = {}
    for pid in descendants(root):
        try:
            kind = process_kind(proc_stat(pid)[0])
        except OSError:
            continue
        by_kind[kind] = by_kind.get(kind, 0.0) + pss_kib(pid) / 1024.0
        if kind == "web":
            try:
                for mapping, mb in memory_map.classify(pid).items():
                    web_maps[mapping] = web_maps.get(mapping, 0.0) + mb
            except OSError:
                pass
    ui_maps = {}
    try:
        ui_maps = memory_map.classify(root)
    except OSError:
        pass
    return {"kinds": by_kind, "web": web_maps, "ui": ui_maps, "ui threads": thread_count(root),
            "ui rss": rss_kib(root) / 1024.0}


def window_of(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True).stdout.split()
    return found[-1] if found else None


def day_run(suite, command, shell, steps):
    BOARD.clear()
    DAY.clear()
    BOARD.next_url = REMOTE_URL + "/day/0"
    started = time.time()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children = []
    links_sent = minimised = signins = 0
    try:
        BOARD.wait("day-page", 60)
        time.sleep(suite.args.settle)
        first = memory(process.pid)
        middle = None
        window = window_of(process.pid)
        for i, (calls, go, links) in enumerate(steps):
            if i == len(steps) // 2:
                time.sleep(suite.args.settle)
                middle = memory(process.pid)
            if shell:
                for _ in range(links):
                    links_sent += 1
                    subprocess.run([suite.vorn_release, "vorn://oauth/callback?day=%d" % links_sent],
                                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    BOARD.wait("day-link", 30, lambda d, n=links_sent: d.get("day") == str(n))
            if window and suite.args.day_minimise_every and i % suite.args.day_minimise_every == 0:
                subprocess.run(["xdotool", "windowminimize", "--sync", window], timeout=30)
                subprocess.run(["xdotool", "windowactivate", "--sync", window], timeout=30)
                minimised += 1
            url = "%s/day/%d" % (REMOTE_URL, (i + 1) % PAGES)
            if go == "signin" and shell:
                DAY.give(calls, "navigate", "%s/bench-signin.html?rounds=1&then=%s" % (APP_ORIGIN, quote(url)))
                sign_in_round(suite, suite.desktop)
                signins += 1
            else:
                DAY.give(calls, "navigate" if go == "signin" else go, url)
            BOARD.wait("day-page", 60)
        time.sleep(suite.args.settle)
        children = descendants(process.pid)
        last = memory(process.pid)
        seconds = time.time() - started
        if shell and window:
            quit_through_the_menu(process, window)
        return {"first": first, "middle": middle or first, "last": last, "seconds": seconds, "links": links_sent,
                "minimised": minimised, "signins": signins}
    finally:
        DAY.give(0, "reload")  # lets a page still waiting go, so that the server's thread ends
        stop(process, children)


def quit_through_the_menu(process, window):
    """Ends Vorn as its user does (Ctrl+Q), so that it runs its exit, and a leak check with it."""
    subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", "ctrl+q"], timeout=30)
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        pass


def growth(result, part, key, since="first"):
    return result["last"][part].get(key, 0.0) - result[since][part].get(key, 0.0)


def day(suite):
    steps = plan(suite.args)
    manager = start_window_manager()
    try:
        runs = {}
        for name in ("vorn", "bare"):
            if name == "vorn":
                command = [suite.args.day_vorn or suite.vorn_bench]
                runs[name] = with_retries(suite, name, lambda: day_run(suite, command, True, steps))
            else:
                bare = [suite.bare, REMOTE_URL + "/day/0", "--trust", suite.cert, "--size", WINDOW, "--floor",
                        *bare_drawing_switches()]
                runs[name] = with_retries(suite, name, lambda: day_run(suite, bare, False, steps))
    finally:
        stop(manager)
    v, b = runs["vorn"], runs["bare"]
    total = lambda r, when: sum(r[when]["kinds"].values())
    vg, bg = total(v, "last") - total(v, "first"), total(b, "last") - total(b, "first")
    a = suite.args
    suite.row("day", "PSS after the first page, all processes", "%.1f MB" % total(v, "first"),
              "bare %.1f MB" % total(b, "first"))
    suite.row("day", "PSS growth over the day, all processes", "%+.1f MB" % vg,
              "bare %+.1f MB (%+.1f)" % (bg, vg - bg), "<= bare + 2 MB", "met" if vg <= bg + 2 else "MISSED")
    suite.row("day", "PSS growth over the second half, all processes",
              "%+.1f MB" % (total(v, "last") - total(v, "middle")),
              "bare %+.1f MB" % (total(b, "last") - total(b, "middle")))
    ui = growth(v, "kinds", "ui")
    kinds = sorted(set(v["last"]["kinds"]) | set(b["last"]["kinds"]))
    for since, label in (("first", "first page"), ("middle", "half way")):
        for kind in kinds:
            goal = ("<= 1 MB", "met" if ui <= 1 else "MISSED") if kind == "ui" and since == "first" else ("", "")
            span = lambda r: "%.1f -> %.1f MB (%+.1f)" % (r[since]["kinds"].get(kind, 0.0),
                                                         r["last"]["kinds"].get(kind, 0.0),
                                                         growth(r, "kinds", kind, since))
            suite.row("day", "  %s process(es): %s -> end" % (kind, label), span(v), "bare " + span(b), *goal)
    when = ("first", "middle", "last")
    suite.row("day", "  UI process's RSS: first page, half way, end",
              "%.1f, %.1f, %.1f MB" % tuple(v[w]["ui rss"] for w in when),
              "bare %.1f, %.1f, %.1f MB" % tuple(b[w]["ui rss"] for w in when))
    suite.row("day", "  UI process's threads: first page, half way, end",
              "%d, %d, %d" % tuple(v[w]["ui threads"] for w in when),
              "bare %d, %d, %d" % tuple(b[w]["ui threads"] for w in when))
    for part in ("web", "ui"):
        for mapping in memory_map.KINDS:
            vm, bm = growth(v, part, mapping), growth(b, part, mapping)
            if max(abs(vm), abs(bm)) >= 0.1:
                suite.row("day", "    %s growth: %s" % (part, mapping), "%+.1f MB" % vm, "bare %+.1f MB" % bm)
    suite.row("day", "  the day's length", "%.0f s" % v["seconds"], "bare %.0f s" % b["seconds"])
    suite.notes.append("day: %d navigations (half by a link's click), %d reloads, %d bridge calls, %d vorn: "
                       "links and %d sign-in and sign-out rounds (Vorn only; the bare view goes to the next "
                       "page instead), the window minimised and restored %d times, over %d addresses"
                       % (a.day_navigations, a.day_reloads, a.day_calls, v["links"], v["signins"],
                          v["minimised"], PAGES))
