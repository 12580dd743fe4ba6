#!/usr/bin/env python3
"""Writes deep-link relay seeds made from the URL test data's inputs into OUT_DIR.

usage: wpt_link_seeds.py URLTESTDATA_JSON OUT_DIR

Each seed is one delivery, links separated by NUL bytes: the case's input alone, and, when the case
has a base, the input followed by its base, so that deliveries of two links are in the corpus too.
The test data is read in place and never copied.
"""
import json
import pathlib
import sys


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    cases = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    out = pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    count = 0
    for case in cases:
        if not isinstance(case, dict) or "input" not in case:
            continue
        links = [case["input"]]
        if case.get("base"):
            links.append(case["base"])
        # surrogatepass: a few inputs hold lone surrogates, which the relay must survive too.
        data = "\0".join(links).encode("utf-8", "surrogatepass")
        (out / f"wpt_{count:04d}").write_bytes(data)
        count += 1
    print(f"{count} seeds from the URL test data")
    return 0


if __name__ == "__main__":
    sys.exit(main())
