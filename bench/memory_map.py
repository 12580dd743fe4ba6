#!/usr/bin/python3
"""Splits a process's proportional set size (PSS) by kind of mapping, from /proc/PID/smaps.

    bench/memory_map.py PID [PID...]            one table per process
    bench/memory_map.py --files PID [PID...]    the same, with every file mapping on its own line

Kinds: the main heap, glibc's malloc arenas of other threads, thread stacks, executable
anonymous memory (JIT code), other anonymous memory, shared memory (memfd, /dev/shm, SysV),
libraries (.so files), fontconfig caches, fonts, other files, and the kernel's own mappings.
bench/suite.py uses classify() for the memory breakdown of its start-up figures.
"""

import os
import re
import sys

# glibc gives each malloc arena of a thread other than the first a 64 MiB reservation aligned to
# its size (HEAP_MAX_SIZE on 64-bit), so an anonymous mapping starting on that boundary is one.
ARENA_ALIGNMENT = 64 << 20

KINDS = ("heap", "malloc arenas", "thread stacks", "JIT code", "anonymous", "shared memory",
         "libraries", "fontconfig caches", "fonts", "other files", "kernel")

_HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S{4}) \S+ \S+ \S+\s*(.*)$")
_FONT_SUFFIXES = (".ttf", ".otf", ".ttc", ".pfb", ".pcf", ".pcf.gz", ".woff", ".woff2")


def thread_stack_pointers(pid):
    """The stack pointer of every thread that is in a system call (all idle ones are)."""
    pointers = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return pointers
    for tid in tasks:
        try:
            with open("/proc/%d/task/%s/syscall" % (pid, tid)) as f:
                fields = f.read().split()
        except OSError:
            continue
        if len(fields) >= 8:  # number, six arguments, stack pointer, program counter
            pointers.append(int(fields[7], 16))
    return pointers


def mappings(pid):
    """(start, end, permissions, name, PSS in KiB) of every mapping."""
    found = []
    current = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            header = _HEADER.match(line)
            if header:
                if current:
                    found.append(tuple(current))
                current = [int(header.group(1), 16), int(header.group(2), 16), header.group(3),
                           header.group(4).strip(), 0]
            elif line.startswith("Pss:") and current:
                current[4] = int(line.split()[1])
    if current:
        found.append(tuple(current))
    return found


def kind_of(start, end, permissions, name, stacks):
    if name == "[heap]":
        return "heap"
    if name.startswith("[stack"):
        return "thread stacks"
    if name in ("[vdso]", "[vvar]", "[vsyscall]"):
        return "kernel"
    if not name or name.startswith("[anon"):
        if any(start <= sp < end for sp in stacks):
            return "thread stacks"
        if "x" in permissions:
            return "JIT code"
        if start % ARENA_ALIGNMENT == 0 and end - start <= ARENA_ALIGNMENT:
            return "malloc arenas"
        return "anonymous"
    if name.startswith(("/memfd:", "/dev/shm/", "/SYSV")) or "(deleted)" in name:
        return "shared memory"
    base = os.path.basename(name)
    if ".so" in base:
        return "libraries"
    if "fontconfig" in name and ".cache-" in base:
        return "fontconfig caches"
    if base.lower().endswith(_FONT_SUFFIXES):
        return "fonts"
    return "other files"


def classify(pid, per_file=False):
    """PSS in MiB by kind of mapping; with per_file, also by file name for file mappings."""
    stacks = thread_stack_pointers(pid)
    totals = {}
    files = {}
    for start, end, permissions, name, pss in mappings(pid):
        kind = kind_of(start, end, permissions, name, stacks)
        totals[kind] = totals.get(kind, 0.0) + pss / 1024.0
        if per_file and kind in ("libraries", "fontconfig caches", "fonts", "other files",
                                 "shared memory"):
            files[name] = files.get(name, 0.0) + pss / 1024.0
    return (totals, files) if per_file else totals


def main(argv):
    per_file = "--files" in argv
    for pid in [int(a) for a in argv if a != "--files"]:
        try:
            with open("/proc/%d/comm" % pid) as f:
                comm = f.read().strip()
            totals, files = classify(pid, per_file=True)
        except OSError as error:
            print("%d: %s" % (pid, error))
            continue
        print("%d %s: %.1f MB" % (pid, comm, sum(totals.values())))
        for kind in KINDS:
            if kind in totals:
                print("  %-18s %7.2f MB" % (kind, totals[kind]))
        if per_file:
            for name, mb in sorted(files.items(), key=lambda item: -item[1]):
                if mb >= 0.01:
                    print("    %7.2f MB  %s" % (mb, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
