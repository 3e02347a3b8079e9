"""The Python module against the program: the same peaks, map and results as a run of the
binary on the same commands; a fatal end as ZentError; runs in two threads apart; a
gemmi-made MTZ file as crystal A; the map file read back."""

import json
import math
import os
import re
import shutil
import subprocess
import threading

import numpy as np
import pytest

import zent

SOURCE = os.environ.get("ZENT_SOURCE_DIR",
                        os.path.join(os.path.dirname(__file__), os.pardir, os.pardir))
EXAMPLE = os.path.join(SOURCE, "examples", "selfrot")
ZENT = os.environ.get("ZENT")


def example_commands(kappa=180):
    with open(os.path.join(EXAMPLE, "input.cmd")) as f:
        text = f.read()
    return text.replace("SLIM  3 180 180 0", f"SLIM  3 {kappa} {kappa} 0")


def example_folder(tmp_path, name="run"):
    folder = tmp_path / name
    folder.mkdir()
    shutil.copy(os.path.join(EXAMPLE, "ncs-dimer.hkl"), folder)
    return folder


def undated(text):
    """A listing without the date and time of its page headers."""
    return re.sub(r"[ 0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]",
                  "DD-MMM-YY HH:MM:SS", text)


def nint(v):
    """The program's nearest integer (halves away from zero), as the map file rounds."""
    return np.where(v >= 0, np.floor(v + 0.5), -np.floor(-v + 0.5))


@pytest.fixture(scope="module")
def binary_run(tmp_path_factory):
    """The example run by the program itself, in a folder of its own."""
    assert ZENT, "ZENT names the program"
    folder = example_folder(tmp_path_factory.mktemp("binary"))
    p = subprocess.run([ZENT], input=example_commands(), capture_output=True, text=True,
                       cwd=folder)
    assert p.returncode == 0, p.stderr
    return folder, p


def test_example_gives_the_peaks_and_map_of_the_program(tmp_path, binary_run):
    bfolder, bproc = binary_run
    folder = example_folder(tmp_path)
    r = zent.run(example_commands(), workdir=folder)
    assert r.status == 0
    with open(bfolder / "zent-results.json") as f:
        expected = json.load(f)
    # The results file: the same values (the module's, and the file it wrote).
    assert r.results == expected
    with open(folder / "zent-results.json") as f:
        assert json.load(f) == expected
    # The peaks as records and as an array.
    assert len(r.peaks) == len(expected["peaks"]) > 3
    for p, e in zip(r.peaks, expected["peaks"]):
        assert p.number == e["number"] and list(p.grid) == e["grid"]
        assert list(p.search_angles) == e["search_angles"]
        assert p.height == e["height"] and list(p.flags) == e["flags"]
    a = r.peaks_array()
    assert a.dtype.names[:3] == ("number", "grid", "angles")
    assert a["height"].tolist() == pytest.approx([e["height"] for e in expected["peaks"]])
    assert a["equivalent_of"].tolist() == [e["equivalent_of"] or 0 for e in expected["peaks"]]
    # The log and the listing are the program's, but for the date of the page headers.
    assert r.log == bproc.stdout
    with open(bfolder / "zent.prt") as f:
        listing = f.read()
    assert undated(r.listing) == undated(listing)
    # The map: the values the program saved, its grid and angles.
    m = r.map
    assert m.values.dtype == np.float32 and m.values.shape == (61, 31, 1)
    assert (m.angle_type, m.convention, m.kind) == ("P", "XZK", "rotation")
    assert [a.name for a in m.axes] == ["phi", "psi", "kappa"]
    assert [(a.begin, a.step, a.count) for a in m.axes] == [(0, 3, 61), (0, 3, 31), (180, 0, 1)]
    saved = zent.read_map(bfolder / "selfrot.map")
    assert saved.grid == m.grid and saved.axes == m.axes
    assert np.array_equal(saved.values, nint(m.values))
    # The top peak's height is the map's value at its grid point.
    top = r.peaks[0]
    assert m.values[top.grid[0] - 1, top.grid[1] - 1, top.grid[2] - 1] == np.float32(top.height)
    # The files of the run, all in its folder.
    names = sorted(os.path.basename(p) for p in r.files)
    assert names == sorted(["zent.prt", "zent-results.json", "zent-report.html", "zent-peaks.csv",
                            "selfrot.map", "selfrot.ps", "selfrot-1.svg"])
    assert all(os.path.dirname(p) == str(folder) for p in r.files)
    assert not os.path.exists("selfrot.map") or os.path.samefile(os.getcwd(), folder)


def test_a_fatal_end_raises_zent_error_with_the_log(tmp_path):
    cases = [
        # a missing reflection file: the reader's message
        ("ACEL 62 74 88\nASYM P212121\nAOBS absent.hkl\nSTOP\n",
         "Error opening A crystal reflection file absent.hkl"),
        # an output that is an input: nothing written
        (example_commands().replace("MAPF  selfrot.map", "MAPF  ncs-dimer.hkl"),
         "named by MAPF for output is also the input file of AOBS"),
    ]
    for commands, message in cases:
        folder = example_folder(tmp_path, f"case{cases.index((commands, message))}")
        with pytest.raises(zent.ZentError) as info:
            zent.run(commands, workdir=folder)
        e = info.value
        assert message in str(e) and message in e.message
        assert "*Fatal*" in e.log and "PROGRAM ABORT" in e.log
        assert e.result.status == 1
        assert e.result.results is None or e.result.results["exit_status"] == 1
    # The interpreter goes on: a run after a fatal one is whole.
    assert zent.run(example_commands(), workdir=example_folder(tmp_path, "after")).status == 0


def test_arguments_are_checked():
    for bad in (0, -2, 1.5, "2", True):
        with pytest.raises(ValueError):
            zent.run("STOP\n", threads=bad)
    with pytest.raises(TypeError):
        zent.run(["TITL a", 3])
    with pytest.raises(FileNotFoundError):
        zent.run("STOP\n", workdir="/nonexistent/zent/folder")


def test_commands_as_lines_and_a_fresh_folder():
    lines = example_commands().splitlines()
    lines = [l.replace("ncs-dimer.hkl", os.path.join(EXAMPLE, "ncs-dimer.hkl")) for l in lines]
    r = zent.run(lines, threads=2)
    one = zent.run(lines, threads=1)
    try:
        assert r.threads == 2 and r.status == 0
        # The threads share the work, the results are the same.
        assert "Threads used:  2" in r.log and "Threads used:  1" in one.log
        assert r.peaks == one.peaks
        assert (r.map.values == one.map.values).all()
        assert os.path.isdir(r.workdir) and os.path.commonpath([r.workdir] + r.files) == r.workdir
        assert r.results["crystals"][0]["file"] == os.path.join(EXAMPLE, "ncs-dimer.hkl")
    finally:
        shutil.rmtree(r.workdir)
        shutil.rmtree(one.workdir)


def test_two_runs_in_two_threads_keep_their_own_results(tmp_path):
    # Two sections of the self-rotation function, alone and then side by side, twice.
    kappas = (180, 120)
    alone = {k: zent.run(example_commands(k), workdir=example_folder(tmp_path, f"alone{k}"))
             for k in kappas}
    assert alone[180].results["peaks"] != alone[120].results["peaks"]
    got = {}
    errors = []

    def work(k, n):
        try:
            got[(k, n)] = zent.run(example_commands(k),
                                   workdir=example_folder(tmp_path, f"t{k}_{n}"))
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k, n)) for n in range(2) for k in kappas]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for (k, n), r in got.items():
        assert r.results == alone[k].results, (k, n)
        assert np.array_equal(r.map.values, alone[k].map.values)
        assert r.log == alone[k].log


def test_runs_in_one_folder_in_two_threads(tmp_path):
    # Two runs in one folder, each with listing and map files of its own.
    folder = example_folder(tmp_path)
    out = {}

    def work(k):
        text = example_commands(k).replace("MAPF  selfrot.map", f"MAPF  k{k}.map")
        text = text.replace("CNTF  selfrot.ps", f"CNTF  k{k}.ps")
        out[k] = zent.run(f"PRIN k{k}.prt\n" + text, workdir=folder)

    threads = [threading.Thread(target=work, args=(k,)) for k in (180, 90)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in (180, 90):
        r = out[k]
        assert r.results["listing"] == f"k{k}.prt"
        assert os.path.isfile(folder / f"k{k}-results.json")
        saved = zent.read_map(folder / f"k{k}.map")
        assert np.array_equal(saved.values, nint(r.map.values))
        assert saved.axes[2].begin == k


def gemmi_mtz():
    """The example's reflections as an MTZ file made by gemmi (amplitudes and sigmas)."""
    gemmi = pytest.importorskip("gemmi")
    rows = []
    with open(os.path.join(EXAMPLE, "ncs-dimer.hkl")) as f:
        for line in f:
            if line.strip():
                rows.append([int(line[0:4]), int(line[4:8]), int(line[8:12]),
                             float(line[12:20]), float(line[20:28])])
    mtz = gemmi.Mtz(with_base=True)
    mtz.spacegroup = gemmi.find_spacegroup_by_name("P 21 21 21")
    mtz.set_cell_for_all(gemmi.UnitCell(62, 74, 88, 90, 90, 90))
    mtz.add_dataset("dimer")
    mtz.add_column("FP", "F")
    mtz.add_column("SIGFP", "Q")
    mtz.set_data(np.array(rows, dtype=np.float32))
    return mtz


def test_a_gemmi_mtz_goes_in_without_a_file_of_the_users(tmp_path):
    mtz = gemmi_mtz()
    folder = tmp_path / "mtz"
    folder.mkdir()
    text = zent.commands(data=mtz, workdir=folder, labels=["FP", "SIGFP"], resolution=(10, 3.5),
                         radius=22, angles="P", limits=[(0, 180, 3), (0, 90, 3), (180, 180, 0)],
                         peaks=(3, 20))
    assert "AOBS crystal-a.mtz" in text and text.endswith("STOP\n")
    r = zent.run(text, workdir=folder)
    assert os.path.isfile(folder / "crystal-a.mtz")
    a = r.results["crystals"][0]
    # The cell and space group come from the file's header.
    assert a["cell"] == [62, 74, 88, 90, 90, 90] and a["space_group"]["number"] == 19
    # The same search as on the text file: the same peaks, to the rounding of the file.
    text_run = zent.run(example_commands(), workdir=example_folder(tmp_path))
    assert [p.grid for p in r.peaks] == [p.grid for p in text_run.peaks]
    for p, q in zip(r.peaks, text_run.peaks):
        assert p.height == pytest.approx(q.height, abs=0.05)
    # A path names the file as it stands.
    assert "AOBS data.mtz" in zent.commands(data="data.mtz")
    with pytest.raises(ValueError):
        zent.commands(data=mtz)


def test_commands_builds_a_cross_search(tmp_path):
    text = zent.commands(cell=(62, 74, 88, 90, 90, 90), space_group="P212121", data="a.hkl",
                         cross=True, cell_b=(50, 50, 50, 90, 90, 90), space_group_b=19,
                         data_b="b.hkl", labels_b=["F", "SIGF"], title="cross",
                         extra=["PKFI 3"])
    assert text.splitlines() == [
        "TITL cross", "ACEL 62 74 88 90 90 90", "ASYM P212121", "AOBS a.hkl", "CROS",
        "BCEL 50 50 50 90 90 90", "BSYM 19", "BOBS b.hkl", "BFOR F SIGF", "PKFI 3", "STOP"]
    with pytest.raises(ValueError):
        zent.commands(limits=[(0, 1, 1)])


def test_read_map_of_a_wide_euler_map(tmp_path):
    # More than 31 points across a page: the rows go on over continuation lines.
    folder = example_folder(tmp_path)
    text = example_commands().replace("SANG  P", "SANG  E").replace(
        "SLIM  1 0 180 3", "SLIM  1 0 357 3").replace("SLIM  2 0 90 3", "SLIM  2 0 30 15").replace(
        "SLIM  3 180 180 0", "SLIM  3 0 90 45")
    text = text.replace("CNTF  selfrot.ps\n", "").replace("CNTL  2 1000 1\n", "")
    r = zent.run(text, workdir=folder)
    m = zent.read_map(folder / "selfrot.map")
    assert m.grid == r.map.grid == (120, 3, 3)
    assert [a.name for a in m.axes] == ["theta1", "theta2", "theta3"]
    assert (m.angle_type, m.convention) == ("E", "ZYZ")
    assert np.array_equal(m.values, nint(r.map.values))
    sec, (rows, cols) = r.map.section("theta3", 45)
    assert sec.shape == (120, 3) and (rows.name, cols.name) == ("theta1", "theta2")
    assert np.array_equal(sec, r.map.values[:, :, 1])
    with pytest.raises(ValueError):
        r.map.section("theta3", 44)
    assert math.isclose(m.axis(1).values[-1], 357)
