"""The examples of docs/python.md run as written: each python code block of the page in a
fresh interpreter, from the top of the source tree, with matplotlib's Agg backend."""

import os
import re
import subprocess
import sys

import pytest

SOURCE = os.environ.get("ZENT_SOURCE_DIR",
                        os.path.join(os.path.dirname(__file__), os.pardir, os.pardir))


def blocks():
    with open(os.path.join(SOURCE, "docs", "python.md")) as f:
        return re.findall(r"^```python\n(.*?)^```", f.read(), flags=re.S | re.M)


def test_the_page_has_its_two_examples():
    found = blocks()
    assert len(found) == 2
    assert "kappa" in found[0] and "matplotlib" in found[0]
    assert "cross=True" in found[1] and "for atoms in" in found[1]


@pytest.mark.parametrize("n", [0, 1])
def test_example_runs_as_written(n, tmp_path):
    code = blocks()[n]
    env = dict(os.environ, MPLBACKEND="Agg", TMPDIR=str(tmp_path))
    p = subprocess.run([sys.executable, "-c", code], cwd=SOURCE, env=env, capture_output=True,
                       text=True, timeout=300)
    assert p.returncode == 0, p.stdout + p.stderr
    if n == 0:
        png = re.search(r"^plot: (.*\.png)$", p.stdout, flags=re.M).group(1)
        with open(png, "rb") as f:
            assert f.read(8) == b"\x89PNG\r\n\x1a\n"
        assert re.search(r"^  1  phi ", p.stdout, flags=re.M)
    else:
        lines = p.stdout.splitlines()
        assert lines[0].split() == ["atoms", "peak", "phi", "psi", "kappa", "height", "sigma"]
        assert {l.split()[0] for l in lines[1:]} == {"300", "200", "100"}
