#!/usr/bin/env python3
"""The layer check: the real tree passes and its include graph is printed; each planted
include that goes up a layer is refused and named; tests may reach upwards."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
CHECK = os.path.join(ROOT, "tools", "check_layers.py")
DOC = os.path.join(ROOT, "docs", "ARCHITECTURE.md")


def run(src, doc=DOC):
    p = subprocess.run([sys.executable, CHECK, src, doc], capture_output=True, text=True)
    return p.returncode, p.stdout


def main():
    failures = []
    src = os.path.join(ROOT, "src")
    code, out = run(src)
    if code != 0 or "every include goes down the layers" not in out:
        failures.append("the source tree breaks the layers:\n" + out)
    if "driver/core/" not in out or "geometry/          -> driver/core/" not in out:
        failures.append("the include graph is not printed:\n" + out)

    # Each planted include in a copy of the tree: refused, naming the file and the layers.
    planted = [
        ("translation/planted.cpp", '#include "plot/canvas.h"\n', "translation/ may not include plot/"),
        ("localsym/planted.cpp", '#include "results/output.h"\n', "localsym/ may not include results/"),
        ("geometry/planted.h", '#include "driver/driver.h"\n', "geometry/ may not include driver/"),
        ("driver/core/planted.cpp", '#include "driver/jobs.h"\n', "driver/core/ may not include driver/"),
        ("newfolder/x.cpp", '#include "driver/core/text.h"\n', "folder newfolder/ is in no documented layer"),
    ]
    allowed = [
        ("geometry/planted_test.cpp", '#include "driver/driver.h"\n'),
        ("geometry/test_planted.h", '#include "results/output.h"\n'),
        ("results/planted.cpp", '#include "driver/core/run_context.h"\n#include "rotation/search.h"\n'),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "src")
        shutil.copytree(src, copy)
        for path, text in allowed:
            with open(os.path.join(copy, path), "w") as fh:
                fh.write(text)
        code, out = run(copy)
        if code != 0:
            failures.append("an allowed include is refused:\n" + out)
        for path, text, want in planted:
            full = os.path.join(copy, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as fh:
                fh.write(text)
            code, out = run(copy)
            if code != 1 or want not in out or (path not in out and "newfolder" not in path):
                failures.append(f"{path}: exit {code}, want 1 and '{want}'\n{out}")
            os.remove(full)

    # Without the layer table there is nothing to check against: refused.
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "ARCHITECTURE.md")
        with open(empty, "w") as fh:
            fh.write("# nothing\n")
        code, out = run(src, empty)
        if code != 1:
            failures.append("a page without the layer table passes:\n" + out)

    for f in failures:
        print("FAIL:", f)
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
