#!/usr/bin/env python3
"""Checks that the includes between the folders of src/ form no cycle.

Each folder is a subsystem; a folder may use the ones below it, never one above it.
driver/ is left out: it holds the records every folder reads and also runs the whole
program, so it is both the bottom and the top. Unit tests (*_test.cpp and the test_*.h
headers beside them) are left out too: a test may set up whatever its subject needs.

Usage: check_layers.py [SRC_DIR]   (default: the src/ folder beside tools/)
Exit status 0 when there is no cycle; 1, with the cycle printed, when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)
EXEMPT = {"driver"}


def is_test(name):
    return name.endswith("_test.cpp") or (name.startswith("test_") and name.endswith(".h"))


def edges(src):
    """Folder -> {folder: 'file that includes it'}."""
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    graph = {f: {} for f in folders if f not in EXEMPT}
    for f in graph:
        for root, _, files in os.walk(os.path.join(src, f)):
            for name in sorted(files):
                if is_test(name) or not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as fh:
                    for target in INCLUDE.findall(fh.read()):
                        if target != f and target in graph:
                            graph[f].setdefault(target, os.path.relpath(path, src))
    return graph


def find_cycle(graph):
    """A list of folders forming a cycle (first == last), or None."""
    state = {f: 0 for f in graph}  # 0 unseen, 1 on the path, 2 done
    path = []

    def visit(f):
        state[f] = 1
        path.append(f)
        for g in sorted(graph[f]):
            if state[g] == 1:
                return path[path.index(g):] + [g]
            if state[g] == 0:
                found = visit(g)
                if found:
                    return found
        path.pop()
        state[f] = 2
        return None

    for f in sorted(graph):
        if state[f] == 0:
            found = visit(f)
            if found:
                return found
    return None


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    src = argv[1] if len(argv) > 1 else os.path.join(here, "..", "src")
    graph = edges(src)
    cycle = find_cycle(graph)
    if cycle is None:
        print("check_layers: no cycle among", ", ".join(sorted(graph)))
        return 0
    print("check_layers: the includes between folders form a cycle:")
    for a, b in zip(cycle, cycle[1:]):
        print(f"  {a} -> {b}   ({graph[a][b]})")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
