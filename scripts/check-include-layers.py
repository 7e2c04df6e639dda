#!/usr/bin/env python3
"""Fails when a folder of the back end reaches one it may not.

The back end's folders are layers; each may include and link only the ones
ALLOWED names for it, and every allowed edge runs down the README's list, so
there is no cycle either. Two graphs are read and both must keep to the
table:
- includes: a file belongs to its first folder under src/ (config/ is a
  folder of its own), and each `#include "folder/..."` of another folder is
  an edge;
- links: each hmr_* library belongs to the folder whose CMakeLists.txt makes
  it, and each hmr_* library it links is an edge. A folder must also link
  (directly or through what it links) every folder it includes.
Prints both graphs, then every edge that breaks a rule.

Usage: check-include-layers.py [ROOT]   (ROOT: the source tree, default this one)
"""
import pathlib
import re
import sys

# The README's order, top to bottom: a folder may use only folders above it.
ORDER = ["base", "commands", "media", "files", "clipboard", "transcode", "host", "config", "app"]

ALLOWED: dict[str, set[str]] = {
    "base": set(),
    "commands": {"base"},
    "media": {"base", "commands"},
    "files": {"base", "commands", "media"},
    "clipboard": {"base", "commands", "media"},
    "transcode": {"base", "commands"},
    "host": {"base", "commands", "media"},
    "config": {"base", "commands", "host"},
    "app": {"base", "commands", "media", "files", "clipboard", "transcode", "host", "config"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)
LIBRARY = re.compile(r"hmr_add_library\(\s*(hmr_\w+)")
LINKS = re.compile(r"target_link_libraries\(\s*(hmr_\w+)([^)]*)\)", re.DOTALL)


def folder_dirs(root: pathlib.Path) -> dict[str, pathlib.Path]:
    dirs = {name: root / "src" / name for name in ORDER if name != "config"}
    dirs["config"] = root / "config"
    return dirs


def include_graph(root: pathlib.Path) -> dict[str, set[str]]:
    edges: dict[str, set[str]] = {}
    for folder, path in folder_dirs(root).items():
        edges[folder] = set()
        for source in sorted(path.rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            for target in INCLUDE.findall(source.read_text(encoding="utf-8")):
                if target != folder and target in ALLOWED:
                    edges[folder].add(target)
    return edges


def link_graph(root: pathlib.Path) -> dict[str, set[str]]:
    """Folder -> folders whose libraries its libraries link directly."""
    owner: dict[str, str] = {}
    links: dict[str, set[str]] = {}
    for folder, path in folder_dirs(root).items():
        for cmake in sorted(path.rglob("CMakeLists.txt")):
            text = cmake.read_text(encoding="utf-8")
            for library in LIBRARY.findall(text):
                owner[library] = folder
            for library, deps in LINKS.findall(text):
                links.setdefault(library, set()).update(re.findall(r"\bhmr_\w+", deps))
    edges: dict[str, set[str]] = {folder: set() for folder in ALLOWED}
    for library, deps in links.items():
        if library not in owner:
            continue
        for dep in deps:
            if dep in owner and owner[dep] != owner[library]:
                edges[owner[library]].add(owner[dep])
    return edges


def reachable(edges: dict[str, set[str]], start: str) -> set[str]:
    seen: set[str] = set()
    todo = list(edges.get(start, ()))
    while todo:
        folder = todo.pop()
        if folder not in seen:
            seen.add(folder)
            todo.extend(edges.get(folder, ()))
    return seen


def problems(root: pathlib.Path) -> list[str]:
    found = []
    for folder, allowed in ALLOWED.items():
        for target in allowed:
            if ORDER.index(target) >= ORDER.index(folder):
                found.append(f"the table lets {folder} use {target}, which is not above it")
    includes, linked = include_graph(root), link_graph(root)
    for kind, graph in (("includes", includes), ("links", linked)):
        print(f"{kind}:")
        for folder in ORDER:
            print(f"  {folder} -> {', '.join(sorted(graph.get(folder, ()))) or '(nothing)'}")
            for target in sorted(graph.get(folder, set()) - ALLOWED[folder]):
                found.append(f"{folder} {kind} {target}, which it may not use")
    for folder in ORDER:
        for target in sorted(includes[folder] - reachable(linked, folder)):
            found.append(f"{folder} includes {target} but does not link it")
    return found


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else \
        pathlib.Path(__file__).resolve().parent.parent
    found = problems(root)
    for problem in found:
        print(problem, file=sys.stderr)
    if found:
        return 1
    print("every folder uses only the folders the table allows it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
