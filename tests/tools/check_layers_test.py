#!/usr/bin/env python3
"""The folder-cycle check: the real tree passes, a planted cycle fails and is named."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "tools", "check_layers.py")


def run(src):
    p = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)
    return p.returncode, p.stdout


def plant(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as fh:
            fh.write(text)


def main():
    failures = []

    code, out = run(os.path.join(HERE, "..", "..", "src"))
    if code != 0:
        failures.append("the source tree has a cycle:\n" + out)

    layered = {
        "geometry/a.h": '#include "driver/run_context.h"\n',
        "rotation/b.cpp": '#include "geometry/a.h"\n#include "driver/x.h"\n',
        "results/c.cpp": '#include "rotation/b.h"\n#include "geometry/a.h"\n',
        # driver may include anything, and anything may include driver
        "driver/d.cpp": '#include "results/c.h"\n',
        # a test may reach upwards
        "geometry/a_test.cpp": '#include "results/c.h"\n',
        "geometry/test_fixture.h": '#include "results/c.h"\n',
    }
    cyclic = dict(layered)
    cyclic["rotation/planted.cpp"] = '#include  "results/c.h"\n'
    for name, files, want in (("layered", layered, 0), ("planted", cyclic, 1)):
        with tempfile.TemporaryDirectory() as root:
            plant(root, files)
            code, out = run(root)
            if code != want:
                failures.append(f"{name}: exit {code}, want {want}\n{out}")
            if want == 1 and not ("rotation -> results" in out and "results -> rotation" in out
                                  and "rotation/planted.cpp" in out):
                failures.append(f"{name}: the cycle is not named\n{out}")

    for f in failures:
        print("FAIL:", f)
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
