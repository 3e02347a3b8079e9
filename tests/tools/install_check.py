"""make install's work, a staged install into a scratch DESTDIR, and the installed files.

The program, its manual page and the command reference land under the prefix; the
installed program answers --version and -h/--help with status 0, an unknown option or
a second file with status 2 and the usage on standard error, reads its commands from a
file it is given or, with no argument, from standard input; the manual page renders
without a warning.

    python3 tests/tools/install_check.py <cmake> <build folder> <source folder>
"""
import os
import shutil
import subprocess
import sys
import tempfile


def python_install_dir(build):
    """Where the Python package goes under the prefix; None when it was not built."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("ZENT_PYTHON_INSTALL_DIR:"):
                built = os.path.isdir(os.path.join(build, "python", "zent"))
                return line.split("=", 1)[1].strip() if built else None
    return None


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
        for opt in ("--help", "-h"):
            h = run(opt)
            assert h.returncode == 0 and h.stdout.startswith("Usage: zent"), h
        for bad in (["-v"], ["--frobnicate"], ["a.cmd", "b.cmd"]):
            b = run(*bad)
            assert b.returncode == 2 and "Usage: zent" in b.stderr and not b.stdout, (bad, b)
        m = run("missing.cmd")
        assert m.returncode == 2 and "missing.cmd" in m.stderr and not m.stdout, m
        # No argument: the commands on standard input, as ever (here none: no data); the
        # fatal message on the log and on standard error.
        n = run(stdin="STOP\n")
        assert n.returncode == 1 and "PROGRAM ABORT" in n.stdout, n
        assert "*Fatal*" in n.stderr and "PROGRAM ABORT" in n.stderr, n
        # A command file named on the command line gives the same log.
        with open(os.path.join(dest, "input.cmd"), "w") as f:
            f.write("STOP\n")
        c = run("input.cmd")
        assert c.returncode == 1 and c.stdout == n.stdout, c
        # The command reference is installed beside the manual page.
        doc = os.path.join(dest, "opt/zent/share/doc/zent/commands.md")
        assert os.path.isfile(doc), doc
        # The Python package, when it was built: under the prefix's Python path, and it
        # runs a job there.
        pydir = python_install_dir(build)
        if pydir:
            package = os.path.join(dest, "opt/zent", pydir)
            assert os.path.isfile(os.path.join(package, "zent", "__init__.py")), package
            code = "\n".join([
                "import os, zent",
                "try:",
                "    zent.run('STOP')",
                "except zent.ZentError as e:",
                "    print(e.result.status, os.path.dirname(zent.__file__))"])
            p = subprocess.run(["/usr/bin/python3", "-c", code], capture_output=True, text=True,
                               cwd=dest, env=dict(os.environ, PYTHONPATH=package, TMPDIR=dest))
            assert p.returncode == 0, p.stderr
            assert p.stdout.split() == ["1", os.path.join(package, "zent")], p.stdout

    groff = shutil.which("groff")
    if groff:
        g = subprocess.run([groff, "-man", "-ww", "-z", os.path.join(source, "docs/zent.1")],
                           capture_output=True, text=True)
        assert g.returncode == 0 and not g.stderr, g.stderr
    else:
        print("groff missing: the manual page was not rendered (apt-get install groff-base)")


if __name__ == "__main__":
    main()
