"""The report page of a run of one job kind, in a real browser: headless Chromium draws it
and gives its document, which must hold the peaks of the peak table.

Runs the program on the end-to-end case of the job kind (or on the shipped example,
kind `example`) in a fresh folder, then checks zent-report.html:

  - it is self-contained: no script, no style sheet or image fetched, no link to
    anything outside the page; every SVG page of the run's plots is inline;
  - Chromium (--headless, a fresh profile, no network services) renders it: its
    screenshot is a PNG with a drawing on it (not one colour, not nearly all white);
  - the document Chromium gives (--dump-dom) holds the rows of zent-peaks.csv: every
    search, fitted and GLTF peak with its numbers as the table prints them, and the
    class and the peak it repeats of every rotation peak.

    /usr/bin/python3 tests/tools/report_check.py <zent> <cases folder> <examples folder> <kind>
        [--screenshot-to FILE]

Exits 77 (a skipped test) when no chromium is on the PATH.
"""
import csv
import html.parser
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

KINDS = {
    "search": "self_search",
    "fast": "fast_self",
    "mtz": "mtz_self",
    "pkfi": "pkfi_self",
    "p1pc": "p1pc_groups",
    "gltf": "gltf_fft",
    "gltf_direct": "gltf_direct",
    "tfun": "tfun_type1",
    "rsrf": "rsrf_option2",
    "loca": "loca_check",
    "locf": "locf_fit",
    "orba": "orba_map",
    "angles": "locr_self",
    "syms": "syms_angles",
    "xcor": "xcor_angles",
    "map": "peak_map_self",
    "fatal": "cmd_warnings_then_fatal",
    "p61": "p61_dimer_self",
    "cross": "cross_edge",
    "plot": "plot_polar_360",
}

failures = []


def fail(what):
    failures.append(what)


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def browser(exe, profile, *args):
    """One headless run of Chromium on its own profile, with no network services."""
    cmd = [exe, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        cmd.append("--no-sandbox")  # the sandbox refuses to run as root
    return subprocess.run(cmd + list(args), capture_output=True, text=True, timeout=180)


def read_png(path):
    """Width, height, bytes per pixel and the pixels of an 8-bit PNG file."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, w, h, ctype = 8, b"", 0, 0, None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0:
                raise ValueError("not an 8-bit, non-interlaced PNG")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = {0: 1, 2: 3, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = w * bpp
    out = bytearray(h * stride)
    prev = bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif f == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        elif f == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif f == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return w, h, bpp, out


def check_screenshot(path):
    w, h, bpp, px = read_png(path)
    if w < 100 or h < 100:
        fail(f"screenshot of {w} x {h} pixels")
        return
    colours = set()
    dark = 0
    for o in range(0, len(px), bpp * 7):  # every seventh pixel is enough
        rgb = tuple(px[o:o + 3]) if bpp >= 3 else (px[o],) * 3
        colours.add(rgb)
        dark += sum(rgb) < 600
    sampled = len(px) // (bpp * 7)
    print(f"screenshot {w} x {h}: {len(colours)} colours, {100.0 * dark / sampled:.1f}% not white")
    if len(colours) < 8:
        fail(f"the screenshot has {len(colours)} colours: nothing was drawn")
    if dark < 0.005 * sampled:
        fail("the screenshot is nearly all white")


class Document(html.parser.HTMLParser):
    """The tables, scripts, outside references and inline SVG pages of a page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables = []  # (attributes, rows); a row is (attributes, cells)
        self.stack = []
        self.cell = None
        self.scripts = 0
        self.outside = []
        self.svgs = 0
        self.in_figure = 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "script":
            self.scripts += 1
        if tag == "link":
            self.outside.append(f"<link {a}>")
        for key in ("src", "href", "xlink:href", "action", "data"):
            v = (a.get(key) or "").strip().lower()
            if v and not v.startswith("#"):
                self.outside.append(f"{tag} {key}={v}")
        if tag == "figure":
            self.in_figure += 1
        if tag == "svg" and self.in_figure:
            self.svgs += 1
        if tag == "table":
            self.stack.append((a, []))
        elif tag == "tr" and self.stack:
            self.stack[-1][1].append((a, []))
        elif tag in ("td", "th") and self.stack and self.stack[-1][1]:
            self.cell = []

    def handle_endtag(self, tag):
        if tag == "figure":
            self.in_figure -= 1
        if tag in ("td", "th") and self.cell is not None:
            self.stack[-1][1][-1][1].append("".join(self.cell).strip())
            self.cell = None
        elif tag == "table" and self.stack:
            self.tables.append(self.stack.pop())

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)

    def table(self, key, value):
        return [t for t in self.tables if value in (t[0].get(key) or "").split()]


def peak_rows(table):
    """The rows of a peak table with a peak number, each as its cells."""
    return [cells for attrs, cells in table[1] if "data-peak" in attrs]


def check_peaks(doc, rows, kind_of_map):
    search = [r for r in rows if r["kind"] == "search"]
    fitted = [r for r in rows if r["kind"] == "fitted"]
    gltf = [r for r in rows if r["kind"] == "gltf"]
    tables = [t for t in doc.tables if t[0].get("id") == "peak-table"]
    got = peak_rows(tables[0]) if tables else []
    if len(got) != len(search):
        fail(f"{len(search)} search peaks in the table, {len(got)} on the page")
    for r, cells in zip(search, got):
        want = [r["number"], r["i"], r["j"], r["k"], r["search_1"], r["search_2"], r["search_3"]]
        if kind_of_map != "translation":
            want += [r["output_1"], r["output_2"], r["output_3"]]
        want += [r["height"], r["height_sigma"]]
        if kind_of_map == "rotation":
            want += [r["class"], r["equivalent_of"]]
        if cells != want:
            fail(f"search peak {r['number']}: {cells} on the page, {want} in the table")
    tables = [t for t in doc.tables if t[0].get("id") == "fitted-table"]
    got = peak_rows(tables[0]) if tables else []
    if len(got) != len(fitted):
        fail(f"{len(fitted)} fitted peaks in the table, {len(got)} on the page")
    for r, cells in zip(fitted, got):
        want = [r["number"], r["search_1"], r["search_2"], r["search_3"], r["output_1"],
                r["output_2"], r["output_3"], r["old_height"], r["height"], r["class"],
                r["equivalent_of"]]
        if [cells[0]] + cells[4:] != want:
            fail(f"fitted peak {r['number']}: {cells} on the page, {want} in the table")
    got = [cells for t in doc.table("class", "gltf") for cells in peak_rows(t)]
    if len(got) != len(gltf):
        fail(f"{len(gltf)} GLTF peaks in the table, {len(got)} on the page")
    for r, cells in zip(gltf, got):
        want = [r["number"], r["search_1"], r["search_2"], r["search_3"], r["height"],
                r["height_sigma"]]
        if cells[:6] != want:
            fail(f"GLTF peak {r['number']}: {cells} on the page, {want} in the table")
    return len(search) + len(fitted) + len(gltf)


def main():
    zent, cases, examples, kind = sys.argv[1:5]
    keep = sys.argv[sys.argv.index("--screenshot-to") + 1] if "--screenshot-to" in sys.argv else None
    exe = chromium()
    if not exe:
        print("report_check: chromium is not on the PATH; install with: "
              "sudo apt-get install chromium (test skipped)")
        sys.exit(77)
    src = os.path.join(examples, "selfrot") if kind == "example" else os.path.join(cases, KINDS[kind])
    work = tempfile.mkdtemp(prefix=f"zent_report_{kind}_")
    try:
        for n in os.listdir(src):
            if not n.startswith("expected") and os.path.isfile(os.path.join(src, n)):
                shutil.copy(os.path.join(src, n), work)
        with open(os.path.join(work, "input.cmd")) as f:
            subprocess.run([zent], stdin=f, capture_output=True, text=True, cwd=work)
        page = os.path.join(work, "zent-report.html")
        if not os.path.exists(page):
            fail("no zent-report.html beside the listing")
            raise SystemExit(report(kind))
        with open(os.path.join(work, "zent-results.json")) as f:
            results = json.load(f)
        own = Document()
        own.feed(open(page, encoding="utf-8").read())
        if own.scripts:
            fail(f"{own.scripts} scripts on the page")
        for o in own.outside:
            fail(f"a reference outside the page: {o}")
        pages = sum(len(p["svg"]) for p in results["plots"])
        if own.svgs != pages:
            fail(f"{own.svgs} SVG pages inline, the run drew {pages}")

        profile = os.path.join(work, "profile")
        shot = os.path.join(work, "shot.png")
        url = "file://" + page
        r = browser(exe, profile, "--window-size=1200,1600", "--hide-scrollbars",
                    "--screenshot=" + shot, url)
        if r.returncode != 0 or not os.path.exists(shot):
            fail(f"chromium made no screenshot (status {r.returncode}): {r.stderr[-2000:]}")
        else:
            check_screenshot(shot)
            if keep:
                shutil.copy(shot, keep)
        shutil.rmtree(profile, ignore_errors=True)
        r = browser(exe, profile, "--dump-dom", url)
        if r.returncode != 0 or "</html>" not in r.stdout:
            fail(f"chromium gave no document (status {r.returncode}): {r.stderr[-2000:]}")
            raise SystemExit(report(kind))
        doc = Document()
        doc.feed(r.stdout)
        if doc.svgs != pages:
            fail(f"the browser's document holds {doc.svgs} SVG pages, the run drew {pages}")
        if doc.table("class", "kv") == [] and results["exit_status"] == 0:
            fail("no settings on the page")
        table = os.path.join(work, "zent-peaks.csv")
        rows = list(csv.DictReader(open(table))) if os.path.exists(table) else []
        map_kind = results["map"]["kind"] if results["map"] else "rotation"
        n = check_peaks(doc, rows, map_kind)
        title = results["title"]
        if title not in r.stdout.replace("&amp;", "&"):
            fail(f"the title {title!r} is not on the page")
        for w in results["warnings"]:
            line = w["lines"][0].strip()
            if html_text(line) not in r.stdout:
                fail(f"the warning {line!r} is not on the page")
        print(f"{kind}: {n} peaks on the page as in the table, {pages} SVG pages inline")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    raise SystemExit(report(kind))


def html_text(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def report(kind):
    for f in failures:
        print("FAIL", f)
    if failures:
        return 1
    print(f"report page of the {kind} job: rendered, and as the peak table")
    return 0


if __name__ == "__main__":
    main()
