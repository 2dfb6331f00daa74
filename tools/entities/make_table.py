#!/usr/bin/env python3
"""Writes src/common/HtmlEntityTable.inc from HTML's table of named character
references (https://html.spec.whatwg.org/entities.json, kept in
tests/data/html/entities.json, where the decoder's tests read it too).

    python3 tools/entities/make_table.py tests/data/html/entities.json \
        > src/common/HtmlEntityTable.inc
"""
import json
import sys


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        table = json.load(f)
    rows = []
    for name, value in table.items():
        points = value["codepoints"]
        if not name.startswith("&") or not 1 <= len(points) <= 2:
            sys.exit("unexpected entry: " + name)
        rows.append((name[1:].encode("ascii"), points + [0] * (2 - len(points))))
    rows.sort()
    out = sys.stdout
    out.write("// HTML's named character references, every name of the standard's table\n")
    out.write("// (entities.json) with and without its \";\", sorted by name in byte order.\n")
    out.write("// Made by tools/entities/make_table.py from tests/data/html/entities.json;\n")
    out.write("// not edited by hand.\n")
    for name, (first, second) in rows:
        out.write('{"%s", 0x%04X, 0x%04X},\n' % (name.decode("ascii"), first, second))


if __name__ == "__main__":
    main()
