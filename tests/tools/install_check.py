"""make install's work, a staged install into a scratch DESTDIR, and the installed files.

The program and its manual page land under the prefix; the installed program answers
--version and --help with status 0, any other argument with status 2, and with no
argument reads its commands as ever; the manual page renders without a warning.

    python3 tests/tools/install_check.py <cmake> <build folder> <source folder>
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    cmake, build, source = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as dest:
        env = dict(os.environ, DESTDIR=dest)
        subprocess.run([cmake, "--install", build, "--prefix", "/opt/zent"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        zent = os.path.join(dest, "opt/zent/bin/zent")
        man = os.path.join(dest, "opt/zent/share/man/man1/zent.1")
        assert os.access(zent, os.X_OK), zent
        assert os.path.isfile(man), man

        def run(*args, stdin=""):
            return subprocess.run([zent, *args], input=stdin, capture_output=True, text=True,
                                  cwd=dest)

        v = run("--version")
        assert v.returncode == 0 and v.stdout.startswith("ZENT - V4.4"), v
        h = run("--help")
        assert h.returncode == 0 and h.stdout.startswith("Usage: zent"), h
        for bad in (["-v"], ["--help", "extra"], ["input.cmd"]):
            b = run(*bad)
            assert b.returncode == 2 and "unknown argument" in b.stderr and not b.stdout, (bad, b)
        # No argument: the commands on standard input, as ever (here none: no data).
        n = run(stdin="STOP\n")
        assert n.returncode == 1 and "PROGRAM ABORT" in n.stdout, n

    groff = shutil.which("groff")
    if groff:
        g = subprocess.run([groff, "-man", "-ww", "-z", os.path.join(source, "docs/zent.1")],
                           capture_output=True, text=True)
        assert g.returncode == 0 and not g.stderr, g.stderr
    else:
        print("groff missing: the manual page was not rendered (apt-get install groff-base)")


if __name__ == "__main__":
    main()
