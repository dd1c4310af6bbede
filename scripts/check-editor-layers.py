#!/usr/bin/env python3
"""Checks the editor's layers. Top to bottom: the shell (src/editor), cables/ (with its
layers/), widgets/, look/, render/, repaint/; a file includes editor headers only from its
own folder or a folder below it. Outside render/, the rendering layer is reached through its
one public header, render/Render.h. The panels sit above widgets, look and render (and call
the shell's menus). Prints every include that breaks a rule; exits 1 when there is one."""
import pathlib
import re
import sys

layers = ["editor/repaint", "editor/render", "editor/look", "editor/widgets", "editor/cables", "editor"]
src = pathlib.Path(__file__).resolve().parent.parent / "src"
include = re.compile(r'^#include "((?:editor|panels)/[^"]*)"', re.M)


def layer(folder):
    """The layer a folder belongs to, as an index into layers; None outside the editor."""
    for i, name in enumerate(layers):
        if folder == name or folder.startswith(name + "/"):
            return i
    return None


broken = []
for path in sorted(list(src.glob("editor/**/*.[hc]*")) + list(src.glob("panels/*.[hc]*"))):
    file = path.relative_to(src).as_posix()
    here = str(pathlib.PurePosixPath(file).parent)
    for included in include.findall(path.read_text()):
        there = str(pathlib.PurePosixPath(included).parent)
        if there == "panels":
            if here not in ("editor", "panels"):
                broken.append(f"{file}: {included} (only the shell builds the panels)")
            continue
        if layer(there) == layer(here):
            continue
        if there == "editor/render" and included != "editor/render/Render.h":
            broken.append(f"{file}: {included} (outside render/, include editor/render/Render.h)")
        elif here == "panels":
            if layer(there) == layers.index("editor/cables"):
                broken.append(f"{file}: {included} (panels sit below the cables)")
        elif layer(there) > layer(here):
            broken.append(f"{file}: {included} ({there} lies above {here})")

print("\n".join(broken) if broken else "editor layers: every include goes down")
sys.exit(1 if broken else 0)
