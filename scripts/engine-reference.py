#!/usr/bin/env python3
"""Writes docs/engine-reference.md, the reference of the engine's exported
functions, from the public header engine/include/kbe/kbe.h: its sections
("// ---- name ----"), each function's declaration and the comment lines
above it. `--check` compares instead of writing and fails when the reference
is out of date."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADER = os.path.join(ROOT, "engine", "include", "kbe", "kbe.h")
TARGET = os.path.join(ROOT, "docs", "engine-reference.md")


def declarations(text):
    """Yields ("section", name) and ("function", declaration, comment)."""
    comment = []
    pending = None
    for line in text.splitlines():
        stripped = line.strip()
        if pending is not None:
            pending += " " + stripped
            if stripped.endswith(";"):
                yield ("function", pending, comment)
                pending, comment = None, []
            continue
        section = re.match(r"// ---- (.*?) -+$", stripped)
        if section:
            yield ("section", section.group(1))
            comment = []
        elif stripped.startswith("//"):
            comment.append(stripped[2:].strip())
        elif stripped.startswith("KBE_API "):
            pending = stripped[len("KBE_API "):]
            if stripped.endswith(";"):
                yield ("function", pending, comment)
                pending, comment = None, []
        else:
            comment = []


def render(text):
    out = [
        "# KBE3235 engine: exported functions",
        "",
        "Generated from `engine/include/kbe/kbe.h` by `scripts/engine-reference.py`; do not edit.",
        "",
        "Build with `pkg-config --cflags --libs kbe3235` (package keyhaven-dev) and",
        "`#include <kbe/kbe.h>`; the header serves C (C11 on) and C++. Every function returns a",
        "result code (`DBIResult`, 0 for success) unless shown otherwise; `DbiGetErrorString`",
        "gives its text. C names the records and handles plainly (`CURProps`, `hDBICur`) and",
        "each result code as `KBE_RC_<name>`; C++ finds them in namespace `kbe` (`kbe::rc::<name>`).",
        "Strings are zero-terminated Windows-1252 text. `examples/list_accounts.c` opens a",
        "password file and lists its accounts.",
    ]
    count = 0
    for item in declarations(text):
        if item[0] == "section":
            out += ["", "## " + item[1][0].upper() + item[1][1:], ""]
            continue
        _, decl, comment = item
        decl = re.sub(r"\s+", " ", decl).replace("KBE_NS ", "").replace("( ", "(")
        name = re.search(r"(\w+)\(", decl).group(1)
        line = f"- `{decl[:-1]}`"
        if comment:
            line += " — " + " ".join(comment)
        out.append(line)
        count += 1
    out.insert(11, "")
    out.insert(12, f"{count} functions in {sum(1 for line in out if line.startswith('## '))} groups.")
    return "\n".join(out) + "\n"


def main():
    with open(HEADER, encoding="utf-8") as f:
        reference = render(f.read())
    if "--check" in sys.argv[1:]:
        with open(TARGET, encoding="utf-8") as f:
            if f.read() != reference:
                sys.exit("docs/engine-reference.md is out of date: run scripts/engine-reference.py")
        return
    with open(TARGET, "w", encoding="utf-8") as f:
        f.write(reference)


if __name__ == "__main__":
    main()
