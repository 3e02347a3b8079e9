#!/usr/bin/env python3
"""Writes the include graph that tools/check_layers.py prints into the "## Layering" block
of docs/ARCHITECTURE.md (the first fenced block after that heading)."""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DOC = os.path.join(HERE, "..", "docs", "ARCHITECTURE.md")

out = subprocess.run([sys.executable, os.path.join(HERE, "check_layers.py")], capture_output=True,
                     text=True).stdout
with open(DOC, encoding="utf-8") as fh:
    page = fh.read()
at = page.index("## Layering")
new = re.sub(r"```\n.*?```\n", lambda m: "```\n" + out + "```\n", page[at:], count=1, flags=re.S)
with open(DOC, "w", encoding="utf-8") as fh:
    fh.write(page[:at] + new)
print("updated" if new != page[at:] else "unchanged")
