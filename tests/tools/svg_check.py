"""Every PostScript plot has an SVG file per page beside it with the same drawing, and
the peaks drawn on both sit where the peak list puts them.

Runs the program on the end-to-end cases that draw plots (contoured sections in Eulerian
and polar angles, a polar section over the whole circle of phi, the stereo plot of local
axes), then parses each SVG file as XML and checks it against its page of the PostScript
file: as many stroked paths, texts, filled axis symbols and peak marks. The PostScript
side is counted the way the interpreter would draw it: a stroke draws only a path with a
line in it, and grestore brings back the path that gsave kept. Every line of an SVG page
is at least 0.5 px wide at the page's own size, and everything drawn lies inside its view.

The peak marks are checked against the peak table (zent-peaks.csv): on the page of each
contoured section (in the order the log names them), every listed peak of that section
and no other, each at the page position of its search angles. The page frame is worked
out here from the grid of the listing: the data extent of the grid (polar angles by
their stereographic projection), centred on the page point (4.25, 6.2) inch and scaled
to fit 6.4 x 7.0 inch.

    python3 tests/tools/svg_check.py <zent binary> <cases folder>
"""
import csv
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
CASES = ["plot_euler", "plot_polar", "plot_polar_360", "locr_self"]
SYMBOLS = ("simbla", "simblb", "simblc", "simbld", "simble")
TOLERANCE = 0.02  # points


def ps_pages(path):
    """Per page: strokes, texts, symbols and the peak marks {number: (x, y) in points}."""
    pages = []
    strokes = texts = symbols = 0
    peaks = {}
    drawn = False
    saved = []
    peak = None  # the number of the peak mark being read
    with open(path) as f:
        for line in f:
            w = line.split()
            m = re.match(r"% peak (\d+)$", line.strip())
            if m:
                peak = int(m.group(1))
                continue
            if peak is not None:
                # The mark's own graphics state: its circle, centred on the peak, then
                # its number; grestore ends it.
                if w and w[-1] == "stroke" and "arc" in w:
                    assert peak not in peaks, f"{path}: peak {peak} marked twice on a page"
                    peaks[peak] = (72.0 * float(w[0]), 72.0 * float(w[2]))
                elif w and w[-1] == "show":
                    texts += 1
                elif w == ["grestore"]:
                    peak = None
                continue
            if not w or line.startswith("%") or line.lstrip().startswith("/"):
                continue
            last = w[-1]
            if last in ("lineto", "rlineto", "closepath"):
                drawn = True
            elif last in ("show", "cshow", "rshow"):
                texts += 1
            elif last in SYMBOLS and len(w) == 1:
                symbols += 1
            elif last == "gsave":
                saved.append(drawn)
            elif last == "grestore" and saved:
                drawn = saved.pop()
            if "stroke" in w:
                strokes += drawn
                drawn = False
            if last == "showpage":
                pages.append((strokes, texts, symbols, peaks))
                strokes = texts = symbols = 0
                peaks = {}
                saved = []
    return pages


def number_list(text):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", text)]


def svg_page(path, page):
    """Strokes, texts, symbols and peak marks of one SVG page, after checking the
    document: one page group, lines of at least 0.5 px, everything inside the view."""
    root = ET.parse(path).getroot()  # fails on anything that is not well-formed XML
    assert root.tag == SVG + "svg", root.tag
    groups = [g for g in root.iter(SVG + "g") if g.get("class") == "page"]
    assert len(groups) == 1 and groups[0].get("data-page") == str(page), path
    x0, y0, vw, vh = number_list(root.get("viewBox"))
    assert root.get("width").endswith("pt") and root.get("height").endswith("pt"), path
    px_per_unit = float(root.get("width")[:-2]) * 96.0 / 72.0 / vw
    assert abs(float(root.get("height")[:-2]) * 96.0 / 72.0 / vh - px_per_unit) < 1e-6, path

    def inside(x, y, what):
        assert x0 <= x <= x0 + vw and y0 <= y <= y0 + vh, f"{path}: {what} at {x} {y} outside"

    paths = list(root.iter(SVG + "path"))
    for p in paths:
        width = float(p.get("stroke-width"))
        assert width * px_per_unit >= 0.5 - 1e-9, f"{path}: a line {width * px_per_unit} px wide"
        xy = number_list(p.get("d"))
        for x, y in zip(xy[0::2], xy[1::2]):
            inside(x, y, "a path")
    texts = list(root.iter(SVG + "text"))
    for t in texts:
        inside(float(t.get("x")), float(t.get("y")), "a text")
    symbols = list(root.iter(SVG + "polygon")) + list(root.iter(SVG + "ellipse"))
    peaks = {}
    for g in root.iter(SVG + "g"):
        if g.get("class") != "peak":
            continue
        n = int(g.get("data-peak"))
        assert n not in peaks, f"{path}: peak {n} marked twice"
        circle = g.find(SVG + "circle")
        label = g.find(SVG + "text")
        assert label is not None and label.text == str(n), f"{path}: peak {n} not numbered"
        x, y = float(circle.get("cx")), float(circle.get("cy"))
        inside(x, y, f"peak {n}")
        assert float(circle.get("stroke-width")) * px_per_unit >= 0.5, path
        peaks[n] = (x, 792.0 - y)  # back to PostScript's page points, y up
    return len(paths), len(texts), len(symbols), peaks


def stproj(phi, psi):
    """The stereographic projection of the contoured polar sections (both hemispheres
    folded onto one disc)."""
    p, s = math.radians(phi), math.radians(psi)
    w = 1.0 + abs(math.sin(p) * math.sin(s))
    return math.sin(s) * math.cos(p) / w, math.cos(s) / w


def expected_marks(work, log):
    """Per contoured page, {peak number: (x, y) in page points} from the peak table."""
    with open(os.path.join(work, "zent.prt")) as f:
        listing = f.read()
    grid = {}
    for m in re.finditer(r"Angle (\d) --  Starting :\s*(\S+), Ending :\s*(\S+), "
                         r"Increment :\s*(\S+), No\. of Points\s*(\d+)", listing):
        grid[int(m.group(1))] = (float(m.group(2)), float(m.group(4)), int(m.group(5)))
    polar = "Search is done in Polar angles" in listing
    n = {a: grid[a][2] for a in grid}
    if polar:  # kappa sections, phi across, psi down
        sect, across, down = 3, 1, 2
    else:  # sections along the angle of fewest points, the most points across
        sect = 3
        for a in (2, 1):
            if n[a] < n[sect]:
                sect = a
        across = 1
        for a in (2, 3):
            if n[a] > n[across]:
                across = a
        down = 6 - across - sect

    def value(a, i):
        return grid[a][0] + (i - 1) * grid[a][1]

    def place(u, v):
        return stproj(u, v) if polar else (u, v)

    pts = [place(value(across, i), value(down, j))
           for i in range(1, n[across] + 1) for j in range(1, n[down] + 1)]
    xmin, xmax = min(p[0] for p in pts), max(p[0] for p in pts)
    ymin, ymax = min(p[1] for p in pts), max(p[1] for p in pts)
    xmax, ymax = max(xmax, xmin + 0.05), max(ymax, ymin + 0.05)
    scale = min(6.4 / (xmax - xmin), 7.0 / (ymax - ymin))
    xc, yc = 0.5 * (xmin + xmax), 0.5 * (ymin + ymax)

    with open(os.path.join(work, "zent-peaks.csv")) as f:
        rows = [r for r in csv.DictReader(f) if r["kind"] == "search"]
    sections = [int(s) for s in re.findall(r"CONTUR> Contouring section number\s+(\d+)", log)]
    pages = []
    for s in sections:
        marks = {}
        for r in rows:
            g = {1: int(r["i"]), 2: int(r["j"]), 3: int(r["k"])}
            if g[sect] != s:
                continue
            angles = {a: float(r[f"search_{a}"]) for a in (1, 2, 3)}
            assert abs(angles[across] - value(across, g[across])) < 1e-3, r
            x, y = place(angles[across], angles[down])
            marks[int(r["number"])] = (72.0 * ((x - xc) * scale + 4.25),
                                       72.0 * ((y - yc) * scale + 6.2))
        pages.append(marks)
    return pages


def same_marks(got, want, where):
    assert sorted(got) == sorted(want), f"{where}: peaks {sorted(got)}, listed {sorted(want)}"
    for n, (x, y) in want.items():
        gx, gy = got[n]
        assert abs(gx - x) < TOLERANCE and abs(gy - y) < TOLERANCE, \
            f"{where}: peak {n} drawn at {gx:.3f} {gy:.3f}, listed at {x:.3f} {y:.3f}"


def main():
    zent, cases = sys.argv[1], sys.argv[2]
    checked = marked = 0
    for case in CASES:
        src = os.path.join(cases, case)
        if not os.path.isdir(src):
            continue
        with tempfile.TemporaryDirectory() as work:
            for name in os.listdir(src):
                if not name.startswith("expected"):
                    shutil.copy(os.path.join(src, name), work)
            with open(os.path.join(work, "input.cmd")) as cmd:
                log = subprocess.run([zent], stdin=cmd, stdout=subprocess.PIPE, cwd=work,
                                     check=True, text=True).stdout
            plots = [n for n in os.listdir(work) if n.endswith(".ps")]
            assert plots, f"{case}: no PostScript file"
            for ps in plots:
                base = ps[:-3]
                pages = ps_pages(os.path.join(work, ps))
                svgs = sorted(n for n in os.listdir(work) if re.fullmatch(re.escape(base) +
                                                                         r"-\d+\.svg", n))
                assert svgs == sorted(f"{base}-{p}.svg" for p in range(1, len(pages) + 1)), \
                    f"{case}: {len(pages)} pages in {ps}, SVG files {svgs}"
                contoured = ps != "stereo.ps"
                want = expected_marks(work, log) if contoured else [{}] * len(pages)
                assert len(want) == len(pages), f"{case}/{ps}: {len(pages)} pages"
                for p, (ps_page, marks) in enumerate(zip(pages, want), start=1):
                    svg = f"{base}-{p}.svg"
                    got = svg_page(os.path.join(work, svg), p)
                    print(f"{case}/{ps} page {p}: strokes, texts, symbols PostScript "
                          f"{ps_page[:3]} SVG {got[:3]}; peaks {sorted(got[3])}")
                    assert ps_page[:3] == got[:3], f"{case}/{svg}: {ps_page[:3]} != {got[:3]}"
                    assert ps_page[0] > 0 and ps_page[1] > 0, f"{case}/{svg}: empty page"
                    same_marks(ps_page[3], marks, f"{case}/{ps} page {p}")
                    same_marks(got[3], marks, f"{case}/{svg}")
                    marked += len(marks)
                checked += 1
    assert checked >= 4, f"only {checked} plots checked"
    assert marked >= 10, f"only {marked} peak marks checked"


if __name__ == "__main__":
    main()
