"""Every PostScript plot has an SVG file beside it with the same drawing.

Runs the program on the end-to-end cases that draw plots (contoured sections in Eulerian
and polar angles, the stereo plot of local axes), then parses each SVG file as XML and
checks it against its PostScript file: as many pages, stroked paths, texts and filled
axis symbols. The PostScript side is counted the way the interpreter would draw it: a
stroke draws only a path with a line in it, and grestore brings back the path that
gsave kept.

    python3 tests/tools/svg_check.py <zent binary> <cases folder>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
CASES = ["plot_euler", "plot_polar", "locr_self"]


def ps_counts(path):
    pages = strokes = texts = symbols = 0
    drawn = False
    saved = []
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w or line.startswith("%") or line.lstrip().startswith("/"):
                continue
            last = w[-1]
            if last in ("lineto", "rlineto", "closepath"):
                drawn = True
            elif last in ("show", "cshow", "rshow"):
                texts += 1
            elif last in ("simbla", "simblb", "simblc", "simbld", "simble") and len(w) == 1:
                symbols += 1
            elif last == "gsave":
                saved.append(drawn)
            elif last == "grestore" and saved:
                drawn = saved.pop()
            if "stroke" in w:
                strokes += drawn
                drawn = False
            if last == "showpage":
                pages += 1
                saved = []
    return pages, strokes, texts, symbols


def svg_counts(path):
    root = ET.parse(path).getroot()  # fails on anything that is not well-formed XML
    assert root.tag == SVG + "svg", root.tag
    pages = [g for g in root.iter(SVG + "g") if g.get("class") == "page"]
    strokes = len(list(root.iter(SVG + "path")))
    texts = len(list(root.iter(SVG + "text")))
    symbols = len(list(root.iter(SVG + "polygon"))) + len(list(root.iter(SVG + "ellipse")))
    return len(pages), strokes, texts, symbols


def main():
    zent, cases = sys.argv[1], sys.argv[2]
    checked = 0
    for case in CASES:
        src = os.path.join(cases, case)
        if not os.path.isdir(src):
            continue
        with tempfile.TemporaryDirectory() as work:
            for name in os.listdir(src):
                if not name.startswith("expected"):
                    shutil.copy(os.path.join(src, name), work)
            with open(os.path.join(work, "input.cmd")) as cmd, open(os.devnull, "w") as log:
                subprocess.run([zent], stdin=cmd, stdout=log, cwd=work, check=True)
            plots = [n for n in os.listdir(work) if n.endswith(".ps")]
            assert plots, f"{case}: no PostScript file"
            for ps in plots:
                svg = os.path.join(work, ps[:-3] + ".svg")
                assert os.path.exists(svg), f"{case}: no SVG file beside {ps}"
                want = ps_counts(os.path.join(work, ps))
                got = svg_counts(svg)
                print(f"{case}/{ps}: pages, strokes, texts, symbols PostScript {want} SVG {got}")
                assert want == got, f"{case}/{ps}: {want} != {got}"
                assert want[0] > 0 and want[1] > 0 and want[2] > 0, f"{case}/{ps}: empty plot"
                checked += 1
    assert checked >= 3, f"only {checked} plots checked"


if __name__ == "__main__":
    main()
