"""Idle: the CPU time and context switches of all of a program's processes while its window shows
the remote page and nothing happens, with the window shown, minimised and covered by another
window; Vorn against the bare direct view on the same page, in alternating rounds.
"""

import subprocess
import time

from figures import median
from processes import (SCREEN, WINDOW, bare_drawing_switches, descendants, difference, start_window_manager, stop,
                       thread_counters, with_retries)
from servers import BOARD, REMOTE_URL

STATES = ("shown", "minimised", "covered")


def window_of(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True).stdout.split()
    return found[-1] if found else None


def idle_run(suite, command, through_start_page, states):
    BOARD.clear()
    BOARD.next_url = ""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children = []
    cover = None
    try:
        if through_start_page:
            BOARD.wait("start-page", 60)
        BOARD.wait("remote-load", 60)
        time.sleep(suite.args.idle_settle)
        window = window_of(process.pid)
        found = {}
        for state in states:
            if cover is not None:
                stop(cover)
                cover = None
            if state == "minimised" and window:
                subprocess.run(["xdotool", "windowminimize", "--sync", window], timeout=30)
            elif window:
                subprocess.run(["xdotool", "windowactivate", "--sync", window], timeout=30)
            if state == "covered" and window:
                cover = subprocess.Popen(["xmessage", "-geometry", "%dx%d+0+0" % SCREEN, "covering"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
            before = thread_counters(process.pid)
            time.sleep(suite.args.idle_seconds)
            cpu, switches, by_thread = difference(before, thread_counters(process.pid))
            found[state] = (cpu, switches / suite.args.idle_seconds, by_thread)
        children = descendants(process.pid)
        return found
    finally:
        if cover is not None:
            stop(cover)
        stop(process, children)


def idle(suite):
    programs = {
        "vorn": ([suite.vorn_bench], True),
        "bare": ([suite.bare, REMOTE_URL + "/", "--trust", suite.cert, "--size", WINDOW,
                  *bare_drawing_switches()], False),
        **{name: ([path], True) for name, path in suite.variants.items()},
    }
    names = list(programs)
    samples = {name: [] for name in names}
    manager = start_window_manager()
    try:
        for rep in range(suite.args.idle_rounds):
            # The page's first garbage collection after its load comes some 25 to 35 s after it,
            # at a different moment in each program, and returns its memory for some seconds after;
            # with the states always in one order it would fall in the same state every round, and
            # in a different one for each program. Starting each round with another state puts it
            # in a state no more than 2 rounds in 5, which the median leaves out.
            states = STATES[rep % len(STATES):] + STATES[:rep % len(STATES)]
            for name in (names if rep % 2 == 0 else names[::-1]):
                samples[name].append(with_retries(suite, name, lambda: idle_run(suite, *programs[name], states)))
    finally:
        stop(manager)
    seconds = suite.args.idle_seconds
    for state in STATES:
        cpu = lambda name: median([s[state][0] for s in samples[name]])
        rate = lambda name: median([s[state][1] for s in samples[name]])
        v, b = cpu("vorn"), cpu("bare")
        suite.row("idle", "%s: CPU over %.0f s, all processes" % (state, seconds), "%.3f s" % v,
                  "bare direct %.3f s (%+.0f %%)" % (b, (v / b - 1) * 100 if b else float("nan")),
                  "<= bare + 10 %", "met" if v <= b * 1.1 else "MISSED")
        v, b = rate("vorn"), rate("bare")
        suite.row("idle", "%s: context switches a second" % state, "%.1f" % v,
                  "bare direct %.1f (%+.0f %%)" % (b, (v / b - 1) * 100 if b else float("nan")),
                  "<= bare + 10 %", "met" if v <= b * 1.1 else "MISSED")
        for name in suite.variants:
            suite.row("variant", "%s: idle %s, CPU and switches a second" % (name, state),
                      "%.3f s, %.1f" % (cpu(name), rate(name)),
                      "Vorn %.3f s, %.1f" % (cpu("vorn"), rate("vorn")))
    suite.notes.append("idle: %d rounds, alternating; each program watched %.0f s in each state of its "
                       "window, %.0f s after its remote page's load, the states in turn from another one each round; "
                       "per round (CPU s / switches a "
                       "second, shown): %s" % (
                           suite.args.idle_rounds, seconds, suite.args.idle_settle,
                           "; ".join("%s %s" % (name, ", ".join("%.3f/%.1f" % s["shown"][:2] for s in samples[name]))
                                     for name in names)))
    for name in names:
        for state in STATES:
            threads = {}
            for s in samples[name]:
                for thread, count in s[state][2].items():
                    threads[thread] = threads.get(thread, 0) + count / seconds / len(samples[name])
            busiest = sorted(threads.items(), key=lambda item: -item[1])[:6]
            suite.notes.append("idle %s, %s: context switches a second by thread: %s" % (
                name, state, ", ".join("%s/%s %.1f" % (kind, thread, rate) for (kind, thread), rate in busiest)))
