"""ZENT from Python: run any job of the program and get its peaks, map and results as values.

    import zent
    result = zent.run(open("input.cmd").read(), workdir="examples/selfrot")
    for p in result.peaks:
        print(p.number, p.search_angles, p.height)

A run is the program's run: the same commands, the same listing, results file, peak table
and report written in the work folder, the same exit status. Nothing is shared between
runs: two runs in one process, or in two threads, do not see each other.
"""

import collections
import math
import os
import tempfile

import numpy as np

from . import _zent

__all__ = ["run", "Result", "Peak", "Map", "Axis", "ZentError", "commands", "read_map"]

# The names a results file gives the three angles of a type, in the order of the listing.
_ANGLE_NAMES = {"E": ("theta1", "theta2", "theta3"), "P": ("phi", "psi", "kappa")}
_COORD_NAMES = {"translation": ("x", "y", "z"), "real-space": ("offset1", "offset2", "offset3")}


class ZentError(RuntimeError):
    """A run that ended on a fatal message (exit status 1).

    ``str(error)`` and ``error.message`` are the fatal text as the program writes it on
    standard error; ``error.log`` is the run's whole log and ``error.result`` the
    :class:`Result` of the run as far as it went (its results file included).
    """

    def __init__(self, message, log="", result=None):
        super().__init__(message)
        self.message = message
        self.log = log
        self.result = result


Peak = collections.namedtuple(
    "Peak",
    ["number", "grid", "search_angles", "output_angles", "offset", "value", "position",
     "height", "height_sigma", "flags", "equivalent_of"])
Peak.__doc__ = """One listed peak of the map, with the fields of the results file's ``peaks``.

``grid`` holds the 1-based indices (I, J, K); a rotation peak has ``search_angles`` (and
``output_angles`` when the run asks for them), a real-space peak ``offset`` and ``value``,
a translation peak ``position``; the others are None. ``height`` is the map's value,
``height_sigma`` (height - mean) / sd, ``flags`` the peak's classes ("identity",
"crystallographic", "equivalent") and ``equivalent_of`` the number of the peak it repeats.
"""


class Axis(collections.namedtuple("Axis", ["name", "begin", "step", "count"])):
    """One axis of a map: its name ("phi", "theta1", ...), first value, step and points."""

    __slots__ = ()

    @property
    def values(self):
        """The axis values as a float64 array: begin + step * (0 .. count-1)."""
        return self.begin + self.step * np.arange(self.count, dtype=np.float64)

    def index(self, value):
        """The 0-based index of the grid value ``value`` (within 0.05; ValueError off the grid)."""
        if self.count == 1 or self.step == 0:
            i = 0
        else:
            i = int(round((value - self.begin) / self.step))
        if not 0 <= i < self.count or abs(self.begin + self.step * i - value) > 0.05:
            raise ValueError(f"{self.name} = {value} is not on the grid of the map")
        return i


class Map:
    """A map of the program: float32 ``values`` on a grid of three axes.

    ``values[i, j, k]`` is the value at the i-th point of axis 1, the j-th of axis 2 and
    the k-th of axis 3 (0-based; the listing counts from 1). ``axes`` are the three
    :class:`Axis` records, ``angle_type`` "E" (Euler) or "P" (polar), ``convention``
    ("ZYZ", "ZXZ", "XZK", "XYK"), ``grid`` the points along each axis and ``kind``
    "rotation", "translation" or "real-space" (the axes of the last two are grid
    coordinates, not angles). Points without a value hold -999 as in the map file.
    """

    def __init__(self, values, axes, angle_type, convention, kind="rotation"):
        self.values = np.asarray(values, dtype=np.float32)
        self.axes = tuple(axes)
        self.angle_type = angle_type
        self.convention = convention
        self.kind = kind
        self.grid = tuple(a.count for a in self.axes)

    def __array__(self, dtype=None):
        return self.values if dtype is None else self.values.astype(dtype)

    def __repr__(self):
        axes = ", ".join(f"{a.name} {a.begin:g}+{a.step:g}x{a.count}" for a in self.axes)
        return f"<zent.Map {self.kind} {self.angle_type}/{self.convention}: {axes}>"

    def axis(self, name):
        """The axis of that name ("kappa") or number (1, 2, 3)."""
        if isinstance(name, int):
            return self.axes[name - 1]
        for a in self.axes:
            if a.name == name:
                return a
        raise KeyError(name)

    def section(self, name, value):
        """The 2-D section where axis ``name`` (a name or 1..3) is ``value``.

        Returns ``(values, (row_axis, column_axis))``: rows run along the first of the
        other two axes, columns along the second (values[row, column]).
        """
        axis = self.axis(name)
        n = self.axes.index(axis)
        i = axis.index(value)
        others = tuple(a for a in self.axes if a is not axis)
        return np.take(self.values, i, axis=n), others


def _map_axes(kind, angle_type, begin, step, count):
    names = _COORD_NAMES.get(kind) or _ANGLE_NAMES.get(angle_type, ("angle1", "angle2", "angle3"))
    return [Axis(names[a], float(begin[a]), float(step[a]), int(count[a])) for a in range(3)]


class Result:
    """What a run gives back.

    ``status``
        the exit status the program would give (0; a fatal end raises ZentError).
    ``log``, ``listing``
        the log (standard output of the program) and the listing file's text ("" when
        the listing went to no file of the run, as with ``PRIN /dev/null``).
    ``warnings``
        the warnings of the log, as the results file lists them.
    ``results``
        the results file (docs/results.md) as Python objects.
    ``peaks``
        the listed peaks as :class:`Peak` records; ``peaks_array()`` gives them as a numpy
        structured array.
    ``map``
        the finished map as a :class:`Map` (scaled as the listing shows it), None when
        the job made none.
    ``files``
        the paths of the files the run wrote (absolute, sorted).
    ``workdir``, ``threads``
        the folder the run worked in and the thread count asked for.
    """

    def __init__(self, status, log, listing, results, map_, files, workdir, threads, stderr=""):
        self.status = status
        self.log = log
        self.listing = listing
        self.results = results
        self.map = map_
        self.files = files
        self.workdir = workdir
        self.threads = threads
        self.stderr = stderr
        self.warnings = [w.get("text", "") if isinstance(w, dict) else w
                         for w in (results or {}).get("warnings", [])]
        self.peaks = [_peak(p) for p in (results or {}).get("peaks", [])]

    def __repr__(self):
        return (f"<zent.Result status={self.status} peaks={len(self.peaks)} "
                f"map={'yes' if self.map is not None else 'none'} workdir={self.workdir!r}>")

    def peaks_array(self):
        """The peaks as a numpy structured array.

        Fields: number, grid (3 int32), angles (3 float32: the search angles, the offsets
        or the position by the map's kind), output_angles (3 float32, NaN when none),
        height, height_sigma (NaN when none), equivalent_of (0 when none) and flags (a
        text of the classes joined by ",").
        """
        dtype = np.dtype([("number", np.int32), ("grid", np.int32, (3,)),
                          ("angles", np.float32, (3,)), ("output_angles", np.float32, (3,)),
                          ("height", np.float32), ("height_sigma", np.float32),
                          ("equivalent_of", np.int32), ("flags", "U40")])
        nan3 = (math.nan,) * 3
        rows = []
        for p in self.peaks:
            where = p.search_angles or p.offset or p.position or nan3
            rows.append((p.number, p.grid, where, p.output_angles or nan3, p.height,
                         math.nan if p.height_sigma is None else p.height_sigma,
                         p.equivalent_of or 0, ",".join(p.flags)))
        return np.array(rows, dtype=dtype)


def _peak(p):
    return Peak(number=p.get("number"), grid=tuple(p.get("grid") or ()),
                search_angles=_triple(p.get("search_angles")),
                output_angles=_triple(p.get("output_angles")), offset=_triple(p.get("offset")),
                value=_triple(p.get("value")), position=_triple(p.get("position")),
                height=p.get("height"), height_sigma=p.get("height_sigma"),
                flags=tuple(p.get("flags") or ()), equivalent_of=p.get("equivalent_of"))


def _triple(v):
    return None if v is None else tuple(v)


def _snapshot(folder):
    seen = {}
    for root, _dirs, names in os.walk(folder):
        for n in names:
            path = os.path.join(root, n)
            try:
                st = os.stat(path)
            except OSError:
                continue
            seen[path] = (st.st_mtime_ns, st.st_size, st.st_ino)
    return seen


def _check_threads(threads):
    if threads is None:
        return None
    if isinstance(threads, bool) or not isinstance(threads, int) or threads < 1:
        raise ValueError(f"threads must be None or a positive integer, not {threads!r}")
    return threads


def _command_text(commands):
    if isinstance(commands, str):
        return commands if commands.endswith("\n") or not commands else commands + "\n"
    lines = list(commands)
    for line in lines:
        if not isinstance(line, str):
            raise TypeError("commands must be a text or a list of lines (str)")
    return "".join(line if line.endswith("\n") else line + "\n" for line in lines)


def run(commands, workdir=None, threads=None):
    """Runs one job of the program and returns its :class:`Result`.

    ``commands`` is the command text (as the program reads from a command file) or a list
    of its lines. Files named in it are read and written relative to ``workdir``
    (absolute names as they stand); without one, the run gets a fresh temporary folder of
    its own, which is left in place for its files (``Result.workdir``). The process's
    current folder is never changed, so runs in several threads do not interfere.

    ``threads`` is None or a positive integer: the number of threads the heavy steps
    share (as the program's ``--threads``); None leaves it to the commands (THRE), else
    every core is used. The results do not depend on it.

    A fatal end (the program's exit status 1) raises :class:`ZentError` with the fatal
    message, the log and the result; it never ends the interpreter.
    """
    threads = _check_threads(threads)
    text = _command_text(commands)
    if workdir is None:
        workdir = tempfile.mkdtemp(prefix="zent-")
    workdir = os.path.abspath(os.fspath(workdir))
    if not os.path.isdir(workdir):
        raise FileNotFoundError(f"work folder {workdir} does not exist")
    before = _snapshot(workdir)
    out = _zent.run(text, workdir, threads or 0)
    after = _snapshot(workdir)
    files = sorted(p for p, s in after.items() if before.get(p) != s)
    results = None
    if out["results"]:
        import json
        results = json.loads(out["results"])
    for name in _named_outputs(results):
        path = name if os.path.isabs(name) else os.path.join(workdir, name)
        if os.path.isfile(path) and path not in files:
            files.append(path)
    listing = ""
    name = out["listing_name"]
    if name:
        path = name if os.path.isabs(name) else os.path.join(workdir, name)
        if os.path.isfile(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                listing = f.read()
    map_ = None
    m = out["map"]
    if m is not None:
        axes = _map_axes(m["kind"], m["angle_type"], m["begin"], m["step"], m["grid"])
        map_ = Map(m["values"], axes, m["angle_type"], m["convention"], m["kind"])
    result = Result(out["status"], out["log"], listing, results, map_, files, workdir, threads,
                    out["stderr"])
    if out["status"] != 0:
        message = out["stderr"].strip() or f"the run ended with status {out['status']}"
        raise ZentError(message, out["log"], result)
    return result


def _named_outputs(results):
    """Outputs the results name that may lie outside the work folder (absolute names)."""
    if not results:
        return []
    names = [p["file"] for p in results.get("plots", [])]
    names += [s for p in results.get("plots", []) for s in p.get("svg", [])]
    written = (results.get("map") or {}).get("written_to")
    if written:
        names.append(written)
    return [n for n in names if os.path.isabs(n)]


def _crystal_file(value, folder, default_name):
    """A reflection file for a command: a path as given, or a gemmi.Mtz written to the folder."""
    if value is None:
        return None
    if isinstance(value, (str, os.PathLike)):
        return os.fspath(value)
    if hasattr(value, "write_to_file") and hasattr(value, "columns"):
        if folder is None:
            raise ValueError("a gemmi.Mtz needs the workdir it is written to")
        path = os.path.join(os.fspath(folder), default_name)
        value.write_to_file(path)
        return default_name
    raise TypeError(f"a reflection file is a path or a gemmi.Mtz, not {type(value).__name__}")


def _numbers(values):
    return " ".join(f"{v:g}" if isinstance(v, float) else str(v) for v in values)


def commands(cell=None, space_group=None, data=None, labels=None, resolution=None, radius=None,
             angles=None, limits=None, peaks=None, cross=False, cell_b=None, space_group_b=None,
             data_b=None, labels_b=None, title=None, workdir=None, extra=()):
    """Builds a command text from keyword arguments, for :func:`run`.

    ``cell`` (6 numbers) and ``space_group`` (name or number) of crystal A; ``data``, its
    reflection file: a path, or a ``gemmi.Mtz`` that is written to ``workdir`` as
    ``crystal-a.mtz`` (``workdir`` is then required, and is the folder to run in);
    ``labels``, the MTZ or mmCIF column labels to read (e.g. ``["FP", "SIGFP"]``).
    ``resolution`` (low, high), ``radius`` of integration, ``angles`` the search angle
    type ("P" polar or "E" Euler, with an optional convention: "E ZXZ"), ``limits`` three
    (begin, end, step) triples, one per angle (step 0 for a fixed angle), ``peaks`` a
    (cut in sd, count) pair. ``cross=True`` makes a cross-rotation search of A against B,
    described by ``cell_b``, ``space_group_b``, ``data_b`` (written as ``crystal-b.mtz``)
    and ``labels_b``; ``title`` goes on the page header; ``extra`` lines are added as
    they stand before STOP. Unset items keep the program's defaults.
    """
    lines = []
    if title:
        lines.append(f"TITL {title}")
    if cell is not None:
        lines.append(f"ACEL {_numbers(cell)}")
    if space_group is not None:
        lines.append(f"ASYM {space_group}")
    a = _crystal_file(data, workdir, "crystal-a.mtz")
    if a:
        lines.append(f"AOBS {a}")
    if labels:
        lines.append(f"AFOR {' '.join(labels)}")
    if cross:
        lines.append("CROS")
        if cell_b is not None:
            lines.append(f"BCEL {_numbers(cell_b)}")
        if space_group_b is not None:
            lines.append(f"BSYM {space_group_b}")
        b = _crystal_file(data_b, workdir, "crystal-b.mtz")
        if b:
            lines.append(f"BOBS {b}")
        if labels_b:
            lines.append(f"BFOR {' '.join(labels_b)}")
    if resolution is not None:
        lines.append(f"RESO {_numbers(resolution)}")
    if radius is not None:
        lines.append(f"RADI {_numbers([radius])}")
    if angles is not None:
        lines.append(f"SANG {angles}")
    if limits is not None:
        limits = list(limits)
        if len(limits) != 3:
            raise ValueError("limits are three (begin, end, step) triples, one per angle")
        for n, lim in enumerate(limits, start=1):
            lines.append(f"SLIM {n} {_numbers(lim)}")
    if peaks is not None:
        lines.append(f"PEAK {_numbers(peaks)}")
    lines.extend(extra)
    lines.append("STOP")
    return "\n".join(lines) + "\n"


def read_map(path):
    """Reads a map file that a run saved (MAPF) and returns it as a :class:`Map`.

    The values are those of the file (integers on the listing's scale, -999 where a point
    has no value); the axes come from its header.
    """
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    angle_type, convention = "E", "ZYZ"
    begin, end, step, count = [0.0] * 3, [0.0] * 3, [0.0] * 3, [1] * 3
    kind = "rotation"
    i = 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if not words:
            continue
        key = words[0].lower()
        if key == "stop":
            break
        if len(words) == 2 and words[1] == "Angles":
            angle_type = "E" if words[0] == "Euler" else "P"
        elif len(words) == 2 and words[1] == "Convention":
            convention = words[0]
        elif key == "angle" and len(words) >= 6:
            a = int(words[1]) - 1
            begin[a], end[a], step[a] = (float(w) for w in words[2:5])
            count[a] = int(words[5])
        elif key == "tfunction":
            kind = "translation"
        elif key == "rsrf" and len(words) > 1 and "Search" in words:
            kind = "real-space"
    values = np.full(count, -999.0, dtype=np.float32, order="F")
    section = None
    while i < len(lines):
        line = lines[i]
        i += 1
        if "Section (in Angle" in line:
            words = line.replace("(", " ").replace(")", " ").replace("=", " ").split()
            # Section in Angle S = n with Angle A across and Angle D down the page
            nums = [int(w) for w in words if w.lstrip("-").isdigit()]
            sect, sec, across, down = nums[0], nums[1], nums[2], nums[3]
            section = (sect - 1, sec - 1, across - 1, down - 1)
            continue
        if section is None or not line.strip():
            continue
        sect, sec, across, down = section
        nacross = count[across]
        row = int(line[1:6])
        cells = _row_values(line[6:])
        while len(cells) < nacross and i < len(lines) and lines[i].startswith("      ") \
                and lines[i].strip():
            cells += _row_values(lines[i][6:])
            i += 1
        for col, v in enumerate(cells[:nacross]):
            idx = [0, 0, 0]
            idx[across], idx[down], idx[sect] = col, row - 1, sec
            values[tuple(idx)] = v
    axes = _map_axes(kind, angle_type, begin, step, count)
    return Map(values, axes, angle_type, convention, kind)


def _row_values(text):
    """The I4 fields of a map row (a value wider than its field overflows it)."""
    out = []
    for k in range(0, len(text.rstrip()), 4):
        field = text[k:k + 4]
        out.append(float(field) if field.strip() and field.strip() != "****" else -999.0)
    return out
