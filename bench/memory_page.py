"""Memory of the program's process tree while the page works: a folder of many
photos in tiles, scrolled through; and a large PNG opened and closed again.
Run under an X server and a session bus, as bench/memory.sh does with --page.

Usage: python3 bench/memory_page.py FOLDER|- BIG_PNG
Prints the PSS (MiB) of the program, its web process and its network process
at each step.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from harness import Profile, Session, wait_until  # noqa: E402


def children():
    tree = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    text = f.read()
            except OSError:
                continue
            name = text[text.index("(") + 1:text.rindex(")")]
            ppid = int(text[text.rindex(")") + 2:].split()[1])
            tree[int(entry)] = (ppid, name)
    return tree


def pss_of_tree(root):
    tree = children()
    members, grew = {root}, True
    while grew:
        grew = False
        for pid, (ppid, _) in tree.items():
            if ppid in members and pid not in members:
                members.add(pid)
                grew = True
    parts = {}
    for pid in members:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                kib = next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except (OSError, StopIteration):
            continue
        name = tree.get(pid, (0, "?"))[1]
        parts[name] = parts.get(name, 0) + kib
    return parts


def report(step, session):
    time.sleep(4)
    parts = pss_of_tree(session.driver.pid)
    parts.pop("WebKitWebDriver", None)
    total = sum(parts.values())
    detail = ", ".join(f"{name} {kib / 1024:.0f}" for name, kib in sorted(parts.items()))
    print(f"{step}: {total / 1024:.0f} MiB ({detail})")


def folder(path):
    profile = Profile()
    session = Session(profile, [path])
    try:
        wait_until(lambda: session.execute(
            "return document.querySelectorAll('.tile img, img').length > 20"), timeout=60)
        time.sleep(3)
        report(f"folder of {len(os.listdir(path))} photos in tiles", session)
        scroller = ("const all = [...document.querySelectorAll('*')].filter(e => "
                    "e.scrollHeight > e.clientHeight + 100 && getComputedStyle(e).overflowY !== 'visible');"
                    "const s = all[0]; if (!s) return -1;")
        for _ in range(60):
            left = session.execute(scroller + "s.scrollTop += s.clientHeight;"
                                   "return s.scrollHeight - s.scrollTop - s.clientHeight;")
            time.sleep(0.25)
            if left is None or left <= 0:
                break
        report("after scrolling to the end", session)
        session.execute(scroller + "s.scrollTop = 0; return 0;")
        time.sleep(2)
        report("after scrolling back to the top", session)
    finally:
        session.close()
        profile.cleanup()


def big_png(path):
    profile = Profile()
    session = Session(profile, [path])
    try:
        shown = wait_until(lambda: session.execute(
            "const i = document.querySelector('.viewer img');"
            "return i && i.complete && i.naturalWidth > 0"), timeout=60)
        if not shown:
            return print("the PNG did not show")
        time.sleep(1)
        report("8000 x 6000 PNG open", session)
        subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Tarqel Halvenmoor",
                        "windowfocus", "--sync", "key", "ctrl+w"], capture_output=True)
        closed = wait_until(lambda: not session.execute(
            "return !!document.querySelector('.viewer img')"), timeout=10)
        if not closed:
            return print("the tab did not close")
        time.sleep(6)
        report("its tab closed", session)
    finally:
        session.close()
        profile.cleanup()


if __name__ == "__main__":
    if sys.argv[1] != "-":
        folder(sys.argv[1])
    big_png(sys.argv[2])
