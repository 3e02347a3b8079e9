#!/usr/bin/env python3
"""Checks that every include between the folders of src/ goes down the layers.

The layers, from the top of the run down to the ground floor, are the rows of the table
"Folders as layers" in docs/ARCHITECTURE.md (the first column names the folder): a file
may include its own layer and the layers below it, never one above it. driver/core/ (the
records, the run context, layouts, messages, numeric fields, the tokenizer) is the ground
floor; the rest of driver/ (main, the command interpreter, the run sequence, the job
table) is the top layer, which nothing else includes. Unit tests (*_test.cpp and the
test_*.h headers beside them) are left out: a test may set up whatever its subject needs.

Usage: check_layers.py [SRC_DIR [ARCHITECTURE_MD]]
  (defaults: src/ and docs/ARCHITECTURE.md beside tools/)
Prints the include graph between the layers (each edge with the number of files), then
every include that goes up. Exit status 0 when none does, 1 otherwise.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ROW = re.compile(r"^\|[^|]*\|\s*`([a-z_/]+)/`\s*\|")


def is_test(name):
    return name.endswith("_test.cpp") or (name.startswith("test_") and name.endswith(".h"))


def documented_layers(doc):
    """The folders of the layer table, top first."""
    layers = []
    with open(doc, encoding="utf-8") as fh:
        inside = False
        for line in fh:
            if line.startswith("## "):
                inside = line.strip() == "## Folders as layers"
                continue
            m = ROW.match(line) if inside else None
            if m:
                layers.append(m.group(1))
    return layers


def layer_of(path, layers):
    """The layer of a path relative to src/ (the longest folder prefix), or None."""
    best = None
    for f in layers:
        if path.startswith(f + "/") and (best is None or len(f) > len(best)):
            best = f
    return best


def scan(src, layers):
    """(edges {(from, to): [files]}, upward [(file, include, from, to)], unknown folders)."""
    rank = {f: i for i, f in enumerate(layers)}  # 0 = top
    edges, upward, unknown = {}, [], set()
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if is_test(name) or not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(root, name), src)
            here = layer_of(path, layers)
            if here is None:
                unknown.add(os.path.dirname(path))
                continue
            with open(os.path.join(src, path), encoding="utf-8", errors="replace") as fh:
                text = fh.read()
            for target in INCLUDE.findall(text):
                there = layer_of(target, layers)
                if there is None or there == here:
                    continue
                edges.setdefault((here, there), set()).add(path)
                if rank[there] < rank[here]:
                    upward.append((path, target, here, there))
    return edges, upward, unknown


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    src = argv[1] if len(argv) > 1 else os.path.join(here, "..", "src")
    doc = argv[2] if len(argv) > 2 else os.path.join(here, "..", "docs", "ARCHITECTURE.md")
    layers = documented_layers(doc)
    if not layers:
        print(f"check_layers: no layer table in {doc}")
        return 1
    edges, upward, unknown = scan(src, layers)
    print("check_layers: layers, top first:", " > ".join(f + "/" for f in layers))
    print("include graph between the layers (files that include):")
    for f in layers:
        below = [(t, len(edges[(f, t)])) for t in layers if (f, t) in edges]
        if below:
            print(f"  {f + '/':18} -> " + ", ".join(f"{t}/ ({n})" for t, n in below))
    bad = 0
    for folder in sorted(unknown):
        print(f"check_layers: folder {folder}/ is in no documented layer")
        bad += 1
    for path, target, a, b in upward:
        print(f"check_layers: {path} includes {target}: {a}/ may not include {b}/, a layer above it")
        bad += 1
    if bad == 0:
        print("check_layers: every include goes down the layers")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
