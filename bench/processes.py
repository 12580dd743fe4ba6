"""Process sampling from /proc: a program's process tree, its memory and CPU time; and the private
display the programs run on."""

import os
import random
import signal
import sys
import subprocess
import time
from pathlib import Path

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SCREEN = (1920, 1080)
# Vorn sizes its window to three quarters of the monitor. The bare view opens a window of that
# size too, since a view's memory grows with the area it paints.
WINDOW = "%dx%d" % (SCREEN[0] * 3 // 4, SCREEN[1] * 3 // 4)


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


def process_kind(name):
    for part, kind in (("WebProces", "web"), ("NetworkPr", "network"), ("bwrap", "bubblewrap"),
                       ("dbus-proxy", "D-Bus proxy")):
        if part in name:
            return kind
    return name


def proc_number(path, key):
    """The number after `key` on its line of a /proc file such as smaps_rollup or status, or 0
    when the process has gone."""
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(key):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kib(pid):
    return proc_number("/proc/%d/smaps_rollup" % pid, "Pss:")


def rss_kib(pid):
    """The process's resident pages, each counted whole however many other processes map it too:
    unlike PSS, what other programs map does not move it."""
    return proc_number("/proc/%d/smaps_rollup" % pid, "Rss:")


def thread_count(pid):
    return proc_number("/proc/%d/status" % pid, "Threads:")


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


def cpu_time(base, fields):
    """A thread's CPU seconds: from the scheduler's nanosecond count where the kernel keeps it,
    else from its user and system time in `stat`, which moves in whole clock ticks (10 ms), too
    coarse for an idle window."""
    try:
        with open(base + "schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def thread_counters(root):
    """Per thread of a process and its descendants: (process name, thread name), CPU seconds and
    context switches so far."""
    found = {}
    for pid in [root, *descendants(root)]:
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for task in tasks:
            base = "/proc/%d/task/%s/" % (pid, task)
            try:
                with open(base + "stat") as f:
                    text = f.read()
                fields = text.rsplit(")", 1)[1].split()
                switches = 0
                with open(base + "status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                            switches += int(line.split()[1])
                with open("/proc/%d/comm" % pid) as f:
                    process = f.read().strip()
            except OSError:
                continue
            thread = text[text.index("(") + 1:text.rindex(")")]
            found[(pid, task)] = ((process_kind(process), thread), cpu_time(base, fields), switches)
    return found


def difference(before, after):
    """CPU seconds and switches between two samples, in total and by (process kind, thread name).
    A thread that ended between them is left out; one that began counts from its start."""
    cpu = switches = 0
    by_thread = {}
    for key, (name, cpu1, switches1) in after.items():
        _, cpu0, switches0 = before.get(key, (name, 0.0, 0))
        cpu += cpu1 - cpu0
        switches += switches1 - switches0
        by_thread[name] = by_thread.get(name, 0) + switches1 - switches0
    return cpu, switches, by_thread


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


def start_display():
    """A private Xvfb display. Its number is drawn at random among the high ones that are free, not
    the lowest free one: the web process's sandbox reaches the display through its socket file in
    /tmp/.X11-unix, which other sessions on the machine, on the low numbers, may take or remove."""
    rng = random.Random()
    for _ in range(50):
        number = rng.randrange(200, 900)
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline and xvfb.poll() is None:
            if os.path.exists("/tmp/.X11-unix/X%d" % number):
                os.environ["DISPLAY"] = ":%d" % number
                return xvfb
            time.sleep(0.05)
        stop(xvfb)
    raise RuntimeError("no free display for Xvfb")


def bare_drawing_switches():
    """The bare view's switches that make it draw as Vorn does on this computer: on one without a
    graphics device Vorn draws its pages on the CPU, while a bare view would composite them with GL
    drawn in software."""
    has_device = any(Path("/dev/dri").glob("renderD*")) or Path("/dev/nvidiactl").exists()
    return [] if has_device else ["--cpu-drawing"]


def start_window_manager():
    """Openbox on the display, which minimising and covering a window need; waits until it runs."""
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 20
    while time.time() < deadline:
        check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                               text=True).stdout
        if "window id" in check:
            return manager
        time.sleep(0.05)
    stop(manager)
    raise RuntimeError("openbox did not start")


def with_retries(suite, name, run, tries=3):
    """Runs `run()`; on this shared machine a program now and then never gets as far as its page,
    so it is started again, up to `tries` times in all, and the notes say so."""
    for attempt in range(tries):
        try:
            return run()
        except TimeoutError as error:
            print("%s: %s; started again" % (name, error), file=sys.stderr, flush=True)
            suite.notes.append("%s was started again: %s" % (name, error))
            if attempt == tries - 1:
                raise
