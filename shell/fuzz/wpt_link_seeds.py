#!/usr/bin/env python3
"""Writes deep-link relay seeds made from the URL test data's inputs into OUT_DIR.

usage: wpt_link_seeds.py OUT_DIR DATA_JSON...

Each DATA_JSON is urltestdata.json or toascii.json from tests/data/wpt. Each seed is one delivery,
links separated by NUL bytes: a urltestdata case's input alone, and, when the case has a base, the
input followed by its base, so that deliveries of two links are in the corpus too; a toascii case
as the URL "https://{input}/x". The seeds are written to OUT_DIR only.
"""
import json
import pathlib
import sys


def case_links(case):
    if not isinstance(case, dict) or "input" not in case:
        return None  # plain strings are comments
    if "output" in case:  # a host case of toascii.json
        return [f"https://{case['input']}/x"]
    links = [case["input"]]
    if case.get("base"):
        links.append(case["base"])
    return links


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    count = 0
    for data_file in sys.argv[2:]:
        for case in json.loads(pathlib.Path(data_file).read_text(encoding="utf-8")):
            links = case_links(case)
            if links is None:
                continue
            # surrogatepass: a few inputs hold lone surrogates, which the relay must survive too.
            data = "\0".join(links).encode("utf-8", "surrogatepass")
            (out / f"wpt_{count:04d}").write_bytes(data)
            count += 1
    print(f"{count} seeds from the URL test data")
    return 0


if __name__ == "__main__":
    sys.exit(main())
