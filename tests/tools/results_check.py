"""The results file of a run of one job kind: valid by the schema, and its values those of
the listing and the log.

Runs the program on the end-to-end case of the job kind in a fresh folder, validates
zent-results.json against docs/results.schema.json (python3-jsonschema), then reads the
listing (zent.prt) and the log and compares every value that both give: the commands,
warnings and fatal message, the reflection counts, the grid and statistics of the map,
the peak listings and the results of the job itself. Numbers are compared to the
decimals the listing prints them with.

    /usr/bin/python3 tests/tools/results_check.py <zent> <cases folder> <schema> <kind>

Exits 77 (a skipped test) when jsonschema is not installed.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("results_check: python3-jsonschema is missing; install with: "
          "sudo apt-get install python3-jsonschema (test skipped)")
    sys.exit(77)

# The job kinds: the case that runs each, and the job the results file must name.
KINDS = {
    "search": ("self_search", "search"),
    "fast": ("fast_self", "search"),
    "mtz": ("mtz_self", "search"),
    "pkfi": ("pkfi_self", "search"),
    "p1pc": ("p1pc_groups", "search"),
    "gltf": ("gltf_fft", "search"),
    "gltf_direct": ("gltf_direct", "search"),
    "tfun": ("tfun_type1", "TFUN"),
    "rsrf": ("rsrf_option2", "RSRF"),
    "loca": ("loca_check", "LOCA"),
    "locf": ("locf_fit", "LOCF"),
    "orba": ("orba_map", "ORBA"),
    "angles": ("locr_self", "angles"),
    "syms": ("syms_angles", "SYMS"),
    "xcor": ("xcor_angles", "XCOR"),
    "map": ("peak_map_self", "map"),
    "fatal": ("cmd_warnings_then_fatal", "RSRF"),
    "p61": ("p61_dimer_self", "search"),
    "cross": ("cross_edge", "search"),
}

NUMBER = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[EeDd][-+]?\d+)?")

failures = []


def fail(what):
    failures.append(what)


def numbers(text):
    return NUMBER.findall(text)


def decimals(token):
    """The last decimal place the token gives: 2 for 12.34, 1 for 0.134E+02."""
    t = token.upper().replace("D", "E")
    mantissa, _, exponent = t.partition("E")
    d = len(mantissa.split(".")[1]) if "." in mantissa else 0
    return d - int(exponent or 0)


def same(value, token, what):
    """A value of the results file against a number as the listing prints it."""
    if value is None:
        fail(f"{what}: null in the results file, {token} in the listing")
        return
    printed = float(token.replace("D", "E"))
    tol = 0.5 * 10.0 ** -decimals(token) * 1.0001 + 1e-9
    if abs(float(value) - printed) > tol:
        fail(f"{what}: {value} in the results file, {token} in the listing")


def same_all(values, tokens, what):
    if len(values) != len(tokens):
        fail(f"{what}: {len(values)} values in the results file, {len(tokens)} in the listing")
        return
    for i, (v, t) in enumerate(zip(values, tokens)):
        same(v, t, f"{what}[{i}]")


def lines_with(lines, text):
    return [l for l in lines if text in l]


def after(line, text):
    return line[line.index(text) + len(text):]


def table(lines, heading, ntok, start=0):
    """The rows of a table: lines of `ntok` numbers (or asterisks) after `heading`."""
    rows, seen = [], False
    for i in range(start, len(lines)):
        if not seen:
            seen = heading in lines[i]
            continue
        w = lines[i].split()
        if len(w) == ntok and re.fullmatch(r"\d+", w[0]):
            rows.append(w)
        elif rows and lines[i].strip():
            break
    return rows


def check_common(d, rc, log, prt, job):
    if d["exit_status"] != rc:
        fail(f"exit_status {d['exit_status']}, the run exited {rc}")
    finished = any("Program finished successfully." in l for l in log)
    if (rc == 0) != finished:
        fail("exit status and the closing line of the log disagree")
    if d["job"] != job:
        fail(f"job {d['job']}, expected {job}")
    if prt and not lines_with(prt, d["program"]["version"]):
        fail("the version is not the listing's")
    # The commands, as the listing lists them at the end.
    if prt:
        i = next(n for n, l in enumerate(prt) if "Listing of input commands ---" in l)
        listed = []
        for l in prt[i + 1:]:
            if "Program Storage Limits" in l:
                break
            if l.strip():
                listed.append(l[10:])
        if listed != d["commands"]:
            fail(f"commands {d['commands']} against the listing's {listed}")
    # Every warning and the fatal message, as the log has them.
    messages = [l for l in log if not l.startswith(" PARSER> ")]
    warned = [l for l in messages if "*Warning*" in l]
    if [w["lines"][0] for w in d["warnings"]] != warned:
        fail(f"warnings {[w['lines'][0] for w in d['warnings']]} against the log's {warned}")
    fatal = [l for l in messages if "*Fatal*" in l]
    if rc == 1:
        if not d["fatal"] or d["fatal"]["lines"][0] != fatal[0]:
            fail(f"fatal {d['fatal']} against the log's {fatal}")
    elif d["fatal"] is not None:
        fail("a fatal message in the results of a run that finished")


def check_crystals(d, prt):
    reads = [r for c in d["crystals"] for r in c["reads"]]
    reads.sort(key=lambda r: r["order"] if "order" in r else 0)
    files = [after(l, "Reading from reflection file").split("--", 1)[1].strip()
             for l in lines_with(prt, "Reading from reflection file")]
    total = [numbers(l)[0] for l in lines_with(prt, "reflections total were read in")]
    accepted = [numbers(l)[0] for l in lines_with(prt, "reflections are available for calculation")]
    # The reads in the order of the run: crystal A's and B's are interleaved in the
    # listing as the run read them; match each read to its file's next listing.
    listed = list(zip(files, total, accepted))
    if len(listed) != len(reads):
        fail(f"{len(reads)} reads in the results file, {len(listed)} in the listing")
        return
    pool = list(listed)
    for r in reads:
        hit = next((x for x in pool if x[0] == r["file"] and int(x[1]) == r["read"]
                    and int(x[2]) == r["accepted"]), None)
        if hit is None:
            fail(f"read of {r['file']} ({r['read']} read, {r['accepted']} accepted) not in the listing")
        else:
            pool.remove(hit)
    strong = [int(numbers(l)[0]) for l in lines_with(prt, "strong reflections will be used")]
    large = [r["large_terms"] for r in reads if r["large_terms"] is not None]
    if sorted(strong) != sorted(large):
        fail(f"large terms {large} against the listing's {strong}")
    for c in d["crystals"]:
        if c["reflections"] is not None and c["crystal"] == "A":
            if not [l for l in accepted if int(l) == c["reflections"]]:
                fail(f"crystal A's {c['reflections']} reflections are not in the listing")


def check_map(d, prt):
    m = d["map"]
    if m is None:
        fail("no map in the results file")
        return
    for key, text in (("maximum", "The maximum of the map is"),
                      ("minimum", "The minimum of the map is"),
                      ("mean", "The average of the map is"),
                      ("sd", "The s. d.   of the Map is")):
        l = lines_with(prt, text)
        if not l:
            fail(f"no line '{text}' in the listing")
            continue
        same(m[key], numbers(after(l[-1], text))[0], f"map {key}")
    out = lines_with(prt, "search grid points,")
    if m["skipped"] > 0:
        n = numbers(out[-1])
        if int(n[0]) != m["points"] or int(n[1]) != m["computed"]:
            fail(f"map points {m['points']}/{m['computed']} against the listing's {n[:2]}")
    elif out:
        fail("the listing says points were skipped, the results file does not")
    cut = lines_with(prt, "Peaks are selected above")
    if cut:
        n = numbers(cut[-1])
        same(m["peak_cut"], n[0], "peak cut")
        same(m["threshold"], n[1], "threshold")
    found = lines_with(prt, "Total number of peaks located")
    if found:
        if int(numbers(found[-1])[0]) != m["peaks_found"]:
            fail("peaks found differ")
    elif m["peaks_found"] != 0:
        fail("peaks found, none in the listing")
    for a in range(3):
        g = [l for l in prt if re.search(rf"(Angle|Offset) ?{a + 1} --", l)]
        if not g:
            continue
        n = numbers(after(g[0], "--"))
        same_all([m["grid"][a]["start"], m["grid"][a]["end"], m["grid"][a]["step"]], n[:3],
                 f"grid {a + 1}")
        if int(n[3]) != m["grid"][a]["points"]:
            fail(f"grid {a + 1} points")


def check_peaks(d, prt):
    kind = d["map"]["kind"] if d["map"] else "rotation"
    ntok = 9 if kind == "translation" else 12
    rows = table(prt, "Peaks --", ntok, next(i for i, l in enumerate(prt)
                                             if "Peak Search --" in l) if d["peaks"] else 0)
    if len(rows) != len(d["peaks"]):
        fail(f"{len(d['peaks'])} peaks in the results file, {len(rows)} in the listing")
        return
    for p, w in zip(d["peaks"], rows):
        what = f"peak {p['number']}"
        if int(w[0]) != p["number"] or [int(x) for x in w[1:4]] != p["grid"]:
            fail(f"{what}: number or grid")
        if kind == "translation":
            same_all(p["position"], w[4:7], what + " position")
            same(p["height"], w[7], what + " height")
            same(p["height_sigma"], w[8], what + " height/sigma")
            continue
        first, second = ("offset", "value") if kind == "real-space" else (
            "search_angles", "output_angles")
        same_all(p[first], w[4:7], f"{what} {first}")
        same_all(p[second], w[7:10], f"{what} {second}")
        same(p["height"], w[10], what + " height")
        if "*" in w[11]:
            if p["height_sigma"] is not None:
                fail(f"{what}: a ratio where the listing has none")
        else:
            same(p["height_sigma"], w[11], what + " height/sigma")


def check_fitted(d, prt):
    rows = table(prt, "Listing of the fitted angles", 12)
    if len(rows) != len(d["fitted_peaks"]):
        fail(f"{len(d['fitted_peaks'])} fitted peaks, {len(rows)} in the listing")
        return
    if not rows:
        fail("no fitted peak")
    for p, w in zip(d["fitted_peaks"], rows):
        what = f"fitted peak {p['number']}"
        same_all(p["start_angles"], w[1:4], what + " old angles")
        same_all(p["search_angles"], w[4:7], what + " angles")
        same_all(p["output_angles"], w[7:10], what + " output angles")
        same(p["old_height"], w[10], what + " old height")
        same(p["height"], w[11], what + " height")


def check_p1pc(d, prt):
    p = d["p1pc"]
    start = lines_with(prt, "The starting rotation angles are")
    overall = lines_with(prt, "The angles after overall refinement")
    if not p or len(p["peaks"]) != len(start) or not start:
        fail("P1PC peaks differ in number from the listing's")
        return
    groups = lines_with(prt, "P1PC after individual group refinement")
    rows = lines_with(prt, "For group #")
    for k, q in enumerate(p["peaks"]):
        def angles_and_value(line, text):
            a, v = after(line, text).split(", P1PC")
            return numbers(a) + numbers(v)
        n = angles_and_value(start[k], "are")
        same_all(q["start_angles"] + [q["start_p1pc"]], n, f"P1PC peak {q['peak']} start")
        n = angles_and_value(overall[k], "refinement")
        same_all(q["refined_angles"] + [q["refined_p1pc"]], n, f"P1PC peak {q['peak']} refined")
        g = q["group_refinement"]
        if g is None:
            continue
        same(g["p1pc"], numbers(after(groups[k], "refinement"))[0], "P1PC groups")
        mine = rows[k * len(g["groups"]):(k + 1) * len(g["groups"])]
        for grp, line in zip(g["groups"], mine):
            n = numbers(after(line, "#"))
            if int(n[0]) != grp["group"]:
                fail("group number")
            vals = grp["rotation"] + (grp["translation"] or [])
            same_all(vals, n[1:], f"group {grp['group']}")
    if p["rigid_groups"] == 0 and groups:
        fail("group refinement in the listing, none in the results file")


def check_gltf(d, prt):
    g = d["gltf"]
    heads = [i for i, l in enumerate(prt) if "For rotation peak number" in l]
    if not g or len(g["rotation_peaks"]) != len(heads) or not heads:
        fail("GLTF rotation peaks differ in number from the listing's")
        return
    for k, r in enumerate(g["rotation_peaks"]):
        i = heads[k]
        end = heads[k + 1] if k + 1 < len(heads) else len(prt)
        part = prt[i:end]
        if int(numbers(part[0])[0]) != r["peak"]:
            fail("GLTF rotation peak number")
        ang = next(l for l in part if " angles " in l and "Convention" in l)
        same_all(r["angles"], numbers(after(ang, "angles"))[:3], "GLTF angles")
        m = next(n for n, l in enumerate(part) if "The rotation matrix is" in l)
        mat = [l for l in part[m + 1:m + 6] if l.strip()][:3]
        for row, line in zip(r["matrix"], mat):
            same_all(row, numbers(line), "GLTF matrix")
        mp = r["map"]
        for key, text in (("points", "Total number of grid points "),
                          ("outside", "outside sphere"), ("packing", "packing"),
                          ("available", "calculation")):
            l = [x for x in part if "Total number of grid points" in x and text in x]
            if int(numbers(after(l[0], text))[0]) != mp[key]:
                fail(f"GLTF map {key}")
        for key, text in (("minimum", "The minimum of the GLTF is"),
                          ("mean", "The average of the GLTF is"),
                          ("sd", "The s.  d.  of the GLTF is"),
                          ("cutoff", "Peak height cut-off")):
            l = lines_with(part, text)
            if l:
                same(mp[key], numbers(after(l[0], text))[0], f"GLTF map {key}")
            elif mp[key] is not None:
                fail(f"GLTF map {key} not in the listing")
        rows = table(part, "Listing of the top", 11)
        if len(rows) != len(r["peaks"]):
            fail(f"GLTF peaks: {len(r['peaks'])} against the listing's {len(rows)}")
            continue
        for p, w in zip(r["peaks"], rows):
            what = f"GLTF peak {p['number']}"
            if [int(x) for x in w[1:4]] != p["grid"]:
                fail(what + " grid")
            same_all(p["translation"], w[4:7], what + " translation")
            same(p["height"], w[7], what + " height")
            same(p["height_sigma"], w[8], what + " height/sigma")
            if int(w[9]) != p["contacts"] or int(w[10]) != p["cell_contacts"]:
                fail(what + " contacts")


def check_tfun(d, prt, log):
    t = d["tfun"]
    l = lines_with(prt, "reflections are written to file")
    n = numbers(l[0])
    if int(n[0]) != t["coefficients_written"] or not l[0].rstrip().endswith(t["file"]):
        fail("TFUN coefficients written")
    same(t["scale"], numbers(after(lines_with(prt, "Scale factor to make")[0], "--"))[0],
         "TFUN scale")
    saved = lines_with(log, "Number of reflections saved")
    if int(numbers(after(saved[0], "saved"))[0]) != t["coefficients_saved"]:
        fail("TFUN coefficients saved")
    axis = lines_with(prt, "Local Symmetry Axis Angles :")
    same_all(t["angles"], numbers(after(axis[0], ":"))[:3], "TFUN angles")


def check_rsrf(d, prt):
    r = d["rsrf"]
    same_all(r["angles"], numbers(after(lines_with(prt, "Rotation angles :")[0], ":")),
             "RSRF angles")
    same_all(r["centre_a"], numbers(after(lines_with(prt, "center in A crystal :")[0], ":")),
             "RSRF centre A")
    same_all(r["centre_b"], numbers(after(lines_with(prt, "center in B crystal :")[0], ":")),
             "RSRF centre B")


def check_loca(d, prt):
    r = d["loca"]
    test = lines_with(prt, "Test Angle :")[0]
    same_all(r["test_angles"], numbers(after(test, ":").split(",")[0] + "," +
                                       ",".join(after(test, ":").split(",")[1:3]))[:3],
             "LOCA test angles")
    same(r["tolerance"], numbers(lines_with(prt, "difference allowed")[0])[0], "LOCA tolerance")
    # Every listed orientation is a point of the grid tried.
    for a in r["related"]:
        for k, g in enumerate(r["grid"]):
            off = (a["angles"][k] - g["start"]) / g["step"] if g["step"] else 0.0
            if abs(off - round(off)) > 1e-3 or not 0 <= round(off) < g["points"]:
                fail(f"LOCA angle {a['number']} is off the grid")
    rows = table(prt, "The Following Angles are related", 5)
    if len(rows) != len(r["related"]) or not rows:
        fail(f"LOCA: {len(r['related'])} related angles against {len(rows)}")
        return
    for a, w in zip(r["related"], rows):
        same_all(a["angles"], w[1:4], f"LOCA angle {a['number']}")
        same(a["score"], w[4], f"LOCA score {a['number']}")


def check_locf(d, prt):
    ops = d["locf"]["operators"]
    heads = [i for i, l in enumerate(prt) if "Local Symmetry Operation #" in l]
    if len(heads) != len(ops) or not ops:
        fail("LOCF operators differ in number")
        return
    for k, o in enumerate(ops):
        part = prt[heads[k]:heads[k + 1] if k + 1 < len(heads) else len(prt)]
        n = numbers(after(part[0], "#"))
        if int(n[0]) != o["operator"]:
            fail("LOCF operator number")
        same_all(o["polar_angles"], n[1:4], "LOCF polar angles")
        same(o["step"], numbers(lines_with(part, "Search Increment is")[0])[0], "LOCF step")
        width = len(o["offsets"])
        rows = [l.split() for l in part if len(l.split()) == width + 1
                and re.fullmatch(r"-?\d*\.\d\d", l.split()[0])
                and all(re.fullmatch(r"-?\d+", x) for x in l.split()[1:])]
        if len(rows) != len(o["values"]):
            fail("LOCF rows")
            continue
        for i, (row, w) in enumerate(zip(o["values"], rows)):
            same(o["offsets"][i], w[0], "LOCF offset")
            if [int(x) for x in w[1:]] != row:
                fail(f"LOCF row {i}: {row} against {w[1:]}")


def peak_class(p):
    """The class the listing prints for a peak of the results file, from its flags."""
    for f in ("identity", "crystallographic"):
        if f in p["flags"]:
            return f
    return "equivalent" if "equivalent" in p["flags"] else "unique"


def check_classes(peaks, prt, start, what):
    """The "Unique peaks" table that follows a listing against the peaks' flags."""
    if not peaks:
        return
    heads = [i for i, l in enumerate(prt) if "Unique peaks --" in l and i > start]
    if not heads:
        fail(f"{what}: no table of unique peaks in the listing")
        return
    rows = []
    for l in prt[heads[0]:]:
        w = l.split()
        if w and re.fullmatch(r"\d+", w[0]) and w[-1] in ("identity", "crystallographic",
                                                          "equivalent", "unique"):
            rows.append(w)
        elif rows:
            break
    if len(rows) != len(peaks):
        fail(f"{what}: {len(peaks)} peaks, {len(rows)} rows in the table of unique peaks")
        return
    for p, w in zip(peaks, rows):
        eq = int(w[1]) if len(w) == 3 else None
        if int(w[0]) != p["number"] or w[-1] != peak_class(p) or eq != p["equivalent_of"]:
            fail(f"{what} {p['number']}: {w} in the listing, flags {p['flags']}, "
                 f"equivalent of {p['equivalent_of']}")
        if (eq is not None) != ("equivalent" in p["flags"]):
            fail(f"{what} {p['number']}: the flag equivalent and the peak it repeats disagree")


def check_plots(d, work):
    for plot in d["plots"]:
        for name in [plot["file"]] + plot["svg"]:
            if not os.path.exists(os.path.join(work, name)):
                fail(f"plot file {name} of the results file was not written")
        if not plot["svg"]:
            fail(f"plot {plot['file']} without SVG pages")


def main():
    zent, cases, schema_path, kind = sys.argv[1:5]
    case, job = KINDS[kind]
    with open(schema_path) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    work = tempfile.mkdtemp(prefix=f"zent_results_{kind}_")
    try:
        src = os.path.join(cases, case)
        for n in os.listdir(src):
            if not n.startswith("expected"):
                shutil.copy(os.path.join(src, n), work)
        with open(os.path.join(work, "input.cmd")) as f:
            run = subprocess.run([zent], stdin=f, capture_output=True, text=True, cwd=work)
        log = run.stdout.splitlines()
        listing = os.path.join(work, "zent.prt")
        prt = open(listing).read().splitlines() if os.path.exists(listing) else []
        with open(os.path.join(work, "zent-results.json")) as f:
            text = f.read()
        d = json.loads(text)
        errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(d), key=str)
        for e in errors:
            fail(f"schema: {e.message} at {'/'.join(map(str, e.absolute_path))}")
        if errors:
            raise SystemExit(report(kind))
        check_common(d, run.returncode, log, prt, job)
        if prt:
            check_crystals(d, prt)
        if d["map"] is not None or kind in ("search", "fast", "mtz", "pkfi", "p1pc", "gltf",
                                              "gltf_direct", "tfun", "rsrf", "orba", "map",
                                              "p61", "cross"):
            check_map(d, prt)
            check_peaks(d, prt)
        if d["map"] is not None and d["map"]["kind"] == "rotation" and prt:
            check_classes(d["peaks"], prt, next(i for i, l in enumerate(prt)
                                                if "Peak Search --" in l), "peak")
        if kind in ("pkfi", "p61", "cross"):
            check_fitted(d, prt)
            check_classes(d["fitted_peaks"], prt, next(i for i, l in enumerate(prt)
                                                       if "Listing of the fitted" in l),
                          "fitted peak")
        check_plots(d, work)
        if kind == "p1pc":
            check_p1pc(d, prt)
        if kind.startswith("gltf"):
            check_gltf(d, prt)
        if kind == "tfun":
            check_tfun(d, prt, log)
        if kind == "rsrf":
            check_rsrf(d, prt)
        if kind == "loca":
            check_loca(d, prt)
        if kind == "locf":
            check_locf(d, prt)
        # The same run again gives the same file, byte for byte.
        os.remove(os.path.join(work, "zent-results.json"))
        with open(os.path.join(work, "input.cmd")) as f:
            subprocess.run([zent], stdin=f, capture_output=True, cwd=work)
        with open(os.path.join(work, "zent-results.json")) as f:
            if f.read() != text:
                fail("a second run wrote a different results file")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    raise SystemExit(report(kind))


def report(kind):
    for f in failures:
        print("FAIL", f)
    if failures:
        return 1
    print(f"results file of the {kind} job: valid, and as the listing")
    return 0


if __name__ == "__main__":
    main()
