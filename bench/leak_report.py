#!/usr/bin/python3
"""Sorts LeakSanitizer reports into leaks with a frame of Vorn's own code on the allocation's
stack, shown in full, and leaks made by libraries alone, summed by the library that allocated.
Exits 1 when Vorn's code is on any leak's stack.

    bench/leak_report.py REPORT...
"""

import re
import sys

LEAK = re.compile(r"^(Direct|Indirect) leak of (\d+) byte\(s\) in (\d+) object\(s\)", re.M)
OWN = ("/shell/", "(vorn+0x", "libvorn_gtk.so", "libvorn_page_bridge.so")
ALLOCATORS = ("__interceptor_", "malloc", "calloc", "realloc", "g_malloc", "g_malloc0", "g_realloc", "g_strdup")


def leaks(text):
    starts = [m.start() for m in LEAK.finditer(text)] + [len(text)]
    for begin, end in zip(starts, starts[1:]):
        block = text[begin:end].strip().split("\n\n")[0]
        head = LEAK.match(block)
        frames = [re.sub(r"^#\d+ 0x[0-9a-f]+ (in )?", "", line.strip()) for line in block.split("\n")[1:]
                  if line.strip().startswith("#")]
        yield head.group(1), int(head.group(2)), int(head.group(3)), frames


def library(frames):
    """The first frame past the allocators, as the library or source file it is in."""
    for frame in frames:
        if not frame.startswith(ALLOCATORS) and "rtld-malloc" not in frame:
            found = re.search(r"\(([^)+]+)", frame) or re.search(r" (\S+):\d+", frame)
            return (found.group(1) if found else frame).rsplit("/", 1)[-1]
    return "?"


def main(paths):
    own, others = [], {}
    for path in paths:
        with open(path, errors="replace") as f:
            for kind, size, count, frames in leaks(f.read()):
                if any(mark in frame for frame in frames for mark in OWN):
                    own.append((kind, size, count, frames))
                else:
                    lib = library(frames)
                    total = others.setdefault(lib, [0, 0])
                    total[0] += size
                    total[1] += count
    for kind, size, count, frames in own:
        print("%s leak of %d bytes in %d objects with Vorn's code on the stack:" % (kind, size, count))
        for frame in frames:
            print("    " + frame)
    print("leaks with Vorn's code on the stack: %d" % len(own))
    print("leaks made by libraries alone: %d bytes in %d objects" % (
        sum(v[0] for v in others.values()), sum(v[1] for v in others.values())))
    for lib, (size, count) in sorted(others.items(), key=lambda item: -item[1][0]):
        print("    %-40s %7d bytes in %4d objects" % (lib, size, count))
    return 1 if own else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
