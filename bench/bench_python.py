"""100 small searches in one Python process against 100 runs of the program.

The search is the kappa = 180 section of examples/selfrot (a 61 x 31 polar grid at
3 degrees, with its map file, plot and results), run in one folder: by zent.run, then by
the program with the commands on standard input. Prints the time per search of each and
whether the module is the faster; exits 1 when it is slower.

    PYTHONPATH=<build>/python python3 bench/bench_python.py <zent> [runs]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import zent

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    example = os.path.join(SOURCE, "examples", "selfrot")
    with open(os.path.join(example, "input.cmd")) as f:
        commands = f.read()
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(os.path.join(example, "ncs-dimer.hkl"), work)
        # One of each first, so that neither pays for a cold file cache.
        zent.run(commands, workdir=work)
        subprocess.run([program], input=commands, text=True, cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        t = time.perf_counter()
        for _ in range(runs):
            r = zent.run(commands, workdir=work)
        module = (time.perf_counter() - t) / runs
        assert len(r.peaks) == 7
        t = time.perf_counter()
        for _ in range(runs):
            subprocess.run([program], input=commands, text=True, cwd=work, check=True,
                           stdout=subprocess.DEVNULL)
        binary = (time.perf_counter() - t) / runs
    print(f"bench_python: {runs} searches (kappa = 180 section, 61 x 31 points)")
    print(f"bench_python: module  {module * 1000:8.2f} ms per search (zent.run, one process)")
    print(f"bench_python: program {binary * 1000:8.2f} ms per search (one process per run)")
    print(f"bench_python: module / program = {module / binary:.2f}")
    return 0 if module <= binary else 1


if __name__ == "__main__":
    sys.exit(main())
