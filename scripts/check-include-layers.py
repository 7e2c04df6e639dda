#!/usr/bin/env python3
"""Fails when the back end's folders include each other in a circle.

A file belongs to its first folder under src/; each `#include "folder/..."` of
another folder is an edge. The folders must form layers: every include runs
downward, so the graph has no cycle. Prints the graph, and the cycle if any.
"""
import pathlib
import re
import sys

src = pathlib.Path(__file__).resolve().parent.parent / "src"
include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)

edges: dict[str, set[str]] = {}
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp") or len(path.relative_to(src).parts) < 2:
        continue
    folder = path.relative_to(src).parts[0]
    edges.setdefault(folder, set())
    for target in include.findall(path.read_text(encoding="utf-8")):
        if target != folder and (src / target).is_dir():
            edges[folder].add(target)

for folder in sorted(edges):
    print(f"{folder} -> {', '.join(sorted(edges[folder])) or '(nothing)'}")

# Depth-first search; a grey node met again closes a cycle.
state: dict[str, str] = {}
trail: list[str] = []


def visit(folder: str) -> list[str] | None:
    state[folder] = "grey"
    trail.append(folder)
    for target in sorted(edges.get(folder, ())):
        if state.get(target) == "grey":
            return trail[trail.index(target):] + [target]
        if target not in state:
            found = visit(target)
            if found:
                return found
    state[folder] = "black"
    trail.pop()
    return None


for folder in sorted(edges):
    if folder not in state:
        cycle = visit(folder)
        if cycle:
            print("include cycle between folders: " + " -> ".join(cycle), file=sys.stderr)
            sys.exit(1)
print("no include cycle between the folders of src/")
