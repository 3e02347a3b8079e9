#!/usr/bin/env python3
"""The map of the code stays true: every public name of a header under src/ is indexed in
docs/ARCHITECTURE.md or marked internal in its header, and the include graph that the page
shows is the one that tools/check_layers.py prints for the tree now.

A public name is the name of a function, struct, class, union, enum or constexpr constant
declared at namespace scope of namespace zent in a header (members, enumerators and names
in a nested namespace -- detail, an anonymous one, zent::testing -- are not). Unit tests and
their headers (*_test.cpp, test_*.h, test_support.h, test_paths.h) are left out. A name is
indexed when a span in backticks on the page starts with it (`name`, `name(...)`,
`name::member`). A name is internal when a comment line "// internal:" stands in the comment
block right above its declaration, or in the comment at the head of the header (before its
first line of code), which marks every name of the header.

Usage: architecture_index_test.py            the checks on the tree and on planted copies
       architecture_index_test.py --list     every public name with its header and state
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CHECK = os.path.join(ROOT, "tools", "check_layers.py")
INTERNAL = "// internal:"
LAYERING = "## Layering"
REGENERATE = "python3 tools/check_layers.py"


def is_test_file(name):
    return (name.endswith("_test.cpp") or (name.startswith("test_") and name.endswith(".h"))
            or name in ("test_support.h", "test_paths.h"))


def headers(src):
    """The headers of src/ that are not tests', as paths relative to src/, sorted."""
    out = []
    for root, _, files in os.walk(src):
        for name in files:
            if name.endswith(".h") and not is_test_file(name):
                out.append(os.path.relpath(os.path.join(root, name), src))
    return sorted(out)


def blank_code(text):
    """The text with comments, string and character literals and preprocessor lines
    replaced by blanks (new-lines kept), so that braces and lines keep their places."""
    out = list(text)
    i, n = 0, len(text)
    at_line_start = True

    def blank(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if at_line_start and re.match(r"[ \t]*#", text[i:i + 200]):
            j = i
            while True:  # the directive with its continuation lines
                e = text.find("\n", j)
                e = n if e < 0 else e
                if e > 0 and text[e - 1] == "\\" and e < n:
                    j = e + 1
                    continue
                break
            blank(i, e)
            i = e
            continue
        at_line_start = c == "\n"
        if text.startswith("//", i):
            e = text.find("\n", i)
            e = n if e < 0 else e
            blank(i, e)
            i = e
        elif text.startswith("/*", i):
            e = text.find("*/", i + 2)
            e = n if e < 0 else e + 2
            blank(i, e)
            i = e
        elif c == '"' and re.search(r'\bR$', text[max(0, i - 1):i]):
            m = re.match(r'"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            e = n if end < 0 else end + len(m.group(1)) + 2
            blank(i, e)
            i = e
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            blank(i, min(j + 1, n))
            i = j + 1
        else:
            i += 1
    return "".join(out)


def marked_head(lines):
    """Whether the comment at the head of the header (before its first code) marks it."""
    for line in lines:
        s = line.strip()
        if not s:
            continue
        if not s.startswith("//"):
            return False
        if s.startswith(INTERNAL):
            return True
    return False


def marked_above(lines, first):
    """Whether the comment block right above line `first` (0-based) holds the marker."""
    k = first - 1
    while k >= 0 and lines[k].strip().startswith("//"):
        if lines[k].strip().startswith(INTERNAL):
            return True
        k -= 1
    return False


IDENT = r"[A-Za-z_]\w*"
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "decltype", "alignas",
            "noexcept", "static_assert", "operator", "requires"}


def strip_template(head):
    """The declaration without a leading template<...> clause."""
    head = head.lstrip()
    while head.startswith("template"):
        depth, k = 0, head.index("<")
        for k in range(head.index("<"), len(head)):
            if head[k] == "<":
                depth += 1
            elif head[k] == ">":
                depth -= 1
                if depth == 0:
                    break
        head = head[k + 1:].lstrip()
    return head


def declared_names(stmt):
    """[(kind, name)] of one declaration at namespace scope: one name, or each declarator
    of a constant list (constexpr int a = 1, b = 2)."""
    d = declared_name(stmt)
    if not d or d[0] != "constant":
        return [d] if d else []
    s = " ".join(strip_template(stmt).split())
    out, depth = [d], 0
    for k, ch in enumerate(s):
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        elif ch == "," and depth == 0:
            m = re.match(r"\s*(" + IDENT + r")\s*[=\[{]", s[k + 1:])
            if m:
                out.append(("constant", m.group(1)))
    return out


def declared_name(stmt):
    """(kind, name) of one declaration at namespace scope, or None when it declares
    nothing public (a using, static_assert, extern variable, operator)."""
    s = " ".join(strip_template(stmt).split())
    s = re.sub(r"\[\[[^\]]*\]\]\s*", "", s)
    if re.match(r"(using|typedef|static_assert|namespace|extern)\b", s) and \
            "constexpr" not in s.split():
        return None
    m = re.match(r"(struct|class|union)\s+(?:alignas\([^)]*\)\s*)?(" + IDENT + ")", s)
    if m:
        return m.group(1), m.group(2)
    m = re.match(r"enum\s+(?:class\s+|struct\s+)?(" + IDENT + ")", s)
    if m:
        return "enum", m.group(1)
    # The part before an initializer, and before the first parenthesis outside <...>.
    depth, cut = 0, None
    for k, ch in enumerate(s):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth = max(0, depth - 1)
        elif depth == 0 and ch in "(=[{":
            cut = (k, ch)
            break
    if cut is None:
        return None
    before = s[:cut[0]].rstrip()
    if re.search(r"\boperator\s*\S*$", before):
        return None
    m = re.search(r"(" + IDENT + r")$", before)
    if not m or m.group(1) in KEYWORDS:
        return None
    if cut[1] == "(":
        return "function", m.group(1)
    if re.search(r"\bconstexpr\b", before):
        return "constant", m.group(1)
    return None


def public_names(path):
    """[(name, kind, line)] of the header's public names that are not marked internal."""
    with open(path, encoding="utf-8") as fh:
        text = fh.read()
    lines = text.split("\n")
    if marked_head(lines):
        return []
    code = blank_code(text)
    found = []
    # The open namespaces: 'zent' (namespace zent itself) or 'other' (a namespace nested in
    # it, anonymous or named, or any other). Every other block is skipped whole.
    stack = []
    stmt_start = None
    head = []
    i, n = 0, len(code)

    def at_zent_scope():
        return bool(stack) and stack[-1] == "zent"

    def finish():
        nonlocal head, stmt_start
        if head and at_zent_scope():
            first = code.count("\n", 0, stmt_start)
            if not marked_above(lines, first):
                for kind, name in declared_names("".join(head)):
                    found.append((name, kind, first + 1))
        head, stmt_start = [], None

    while i < n:
        c = code[i]
        if stmt_start is None and not c.isspace() and c not in "{};":
            stmt_start = i
        if c == "{":
            text_head = " ".join("".join(head).split())
            m = re.match(r"^(inline\s+)?namespace\s*([\w:]*)$", text_head)
            if m:
                stack.append("zent" if not stack and m.group(2) == "zent" else "other")
                head, stmt_start = [], None
                i += 1
                continue
            # Skip the block whole; a function body ends the declaration, a class body or
            # a braced initializer does not.
            depth, j = 0, i
            while j < n:
                if code[j] == "{":
                    depth += 1
                elif code[j] == "}":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            bare = strip_template(text_head)
            keeps_going = re.match(r"(struct|class|union|enum)\b", bare) or "=" in text_head \
                or re.search(r"\bconstexpr\b[^(]*$", text_head)
            head.append(" {} ")
            i = j + 1
            if not keeps_going:
                finish()
            continue
        if c == "}":
            finish()
            if stack:
                stack.pop()
            i += 1
            continue
        if c == ";":
            finish()
            i += 1
            continue
        head.append(c)
        i += 1
    return found


def indexed_names(doc):
    """The names that open a span in backticks on the page."""
    with open(doc, encoding="utf-8") as fh:
        text = fh.read()
    text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    spans = re.findall(r"`([^`\n]*)`", text)
    return {m.group(0) for m in (re.match(IDENT, span) for span in spans) if m}


def unindexed(src, doc):
    """{header: [names]} of the public names that the page does not index."""
    index = indexed_names(doc)
    missing = {}
    for h in headers(src):
        names = []
        for name, _, _ in public_names(os.path.join(src, h)):
            if name not in index and name not in names:
                names.append(name)
        if names:
            missing[h] = names
    return missing


def layering_block(doc):
    """The fenced block of the section "Layering", or None."""
    with open(doc, encoding="utf-8") as fh:
        text = fh.read()
    m = re.search(r"^" + re.escape(LAYERING) + r"\s*$(.*?)(?=^## |\Z)", text, re.S | re.M)
    if not m:
        return None
    b = re.search(r"^```[^\n]*\n(.*?)^```", m.group(1), re.S | re.M)
    return b.group(1) if b else None


def layer_graph(src, doc):
    p = subprocess.run([sys.executable, CHECK, src, doc], capture_output=True, text=True)
    return p.stdout


def stale_graph(src, doc):
    """A message when the page's include graph is not what check_layers.py prints."""
    shown = layering_block(doc)
    now = layer_graph(src, doc)
    if shown is None:
        return f"{doc} has no section '{LAYERING}' with a fenced block"
    if shown != now:
        import difflib
        diff = "".join(difflib.unified_diff(shown.splitlines(True), now.splitlines(True),
                                            "page", "check_layers.py now"))
        return (f"the include graph in '{LAYERING}' of {doc} is stale; replace the fenced "
                f"block by the output of `{REGENERATE}`:\n{diff}")
    return None


def report(missing):
    lines = [f"{sum(len(v) for v in missing.values())} public name(s) neither indexed in "
             "docs/ARCHITECTURE.md nor marked '// internal:' in their header:"]
    for h, names in missing.items():
        lines.append(f"  src/{h}: " + ", ".join(names))
    return "\n".join(lines)


PLANTED = """\
// A header planted by the test.
#pragma once
#include <vector>
namespace zent {
struct PlantedIndexRecord {
  int member_function(int k) const;
  int field = 0;
};
enum class PlantedIndexKind { kOne, kTwo };
inline constexpr int kPlantedIndexLimit = 3;
std::vector<int> planted_index_routine(const PlantedIndexRecord& r,
                                       int (*callback)(int));
template <class T>
T planted_index_template(T v) { return v; }
// A helper of its folder.
// internal: only the planted folder calls it
void planted_internal_helper();
namespace detail {
void planted_detail_helper();
}
namespace {
constexpr int kPlantedHidden = 1;
}
}  // namespace zent
"""
PLANTED_WANT = ["PlantedIndexRecord", "PlantedIndexKind", "kPlantedIndexLimit",
                "planted_index_routine", "planted_index_template"]
PLANTED_HEAD = """\
// Helpers of the planted folder.
// internal: every name below is for this folder only
#pragma once
namespace zent {
void planted_head_marked();
struct PlantedHeadMarked {};
}  // namespace zent
"""
PLANTED_TEST = "#pragma once\nnamespace zent {\nvoid planted_test_helper();\n}\n"


def main(argv):
    doc = os.path.join(ROOT, "docs", "ARCHITECTURE.md")
    src = os.path.join(ROOT, "src")
    if "--list" in argv:
        index = indexed_names(doc)
        for h in headers(src):
            for name, kind, line in public_names(os.path.join(src, h)):
                print(f"src/{h}:{line}: {kind} {name}{'' if name in index else '  (not indexed)'}")
        return 0

    failures = []
    missing = unindexed(src, doc)
    if missing:
        failures.append(report(missing))
    stale = stale_graph(src, doc)
    if stale:
        failures.append(stale)
    # The extraction finds names of every kind in the real tree (so that a parse that
    # finds nothing cannot pass).
    kinds = {k for h in headers(src) for _, k, _ in public_names(os.path.join(src, h))}
    for kind in ("function", "struct", "class", "enum", "constant"):
        if kind not in kinds:
            failures.append(f"no public {kind} found in src/: the header scan is broken")

    # A planted header in a copy of the tree: exactly its unindexed public names are
    # refused, with the header named; the internal ones, the members, the nested
    # namespaces and the tests' headers pass.
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "src")
        shutil.copytree(src, copy)
        doc_copy = os.path.join(tmp, "ARCHITECTURE.md")
        shutil.copy(doc, doc_copy)
        for path, text in [("geometry/planted.h", PLANTED), ("geometry/planted_head.h", PLANTED_HEAD),
                           ("geometry/test_planted.h", PLANTED_TEST)]:
            with open(os.path.join(copy, path), "w", encoding="utf-8") as fh:
                fh.write(text)
        got = unindexed(copy, doc_copy)
        got_planted = got.pop("geometry/planted.h", [])
        if got_planted != PLANTED_WANT or got != missing:
            failures.append(f"planted header: refused {got_planted} (others {got}), "
                            f"want {PLANTED_WANT}")
        elif "src/geometry/planted.h: PlantedIndexRecord" not in report({"geometry/planted.h": got_planted}):
            failures.append("the refusal does not name the planted header")
        # Indexed on the page, the planted names pass.
        with open(doc_copy, "a", encoding="utf-8") as fh:
            fh.write("\n" + ", ".join(f"`{n}`" for n in PLANTED_WANT) + "\n")
        got = unindexed(copy, doc_copy)
        if "geometry/planted.h" in got:
            failures.append(f"indexed planted names still refused: {got['geometry/planted.h']}")
        # A page whose graph is one file off: refused as stale.
        with open(doc_copy, encoding="utf-8") as fh:
            page = fh.read()
        edited = re.sub(r"(geometry/\s+-> driver/core/ \()(\d+)", lambda m: m.group(1) + str(int(m.group(2)) + 1),
                        page, count=1)
        with open(doc_copy, "w", encoding="utf-8") as fh:
            fh.write(edited)
        if edited == page or not stale_graph(src, doc_copy):
            failures.append("a stale include graph on the page passes")

    for f in failures:
        print("FAIL:", f)
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
