"""Memory of the program's process tree while the page works, each case in a fresh
program that starts empty and is measured first:
  tabs    50 photos opened in tabs, each shown, 15 of them shown again (timed), all closed
          (the last step of tabs, tiles and png also measured again 30 s after it)
  tiles   a folder of many photos in tiles, scrolled to the end and back (timed)
  photo   one photo on the command line (no empty start)
  png     a large PNG opened and its tab closed
Run under an X server and a session bus, as bench/memory.sh does with --page.

Usage: python3 bench/memory_page.py FOLDER BIG_PNG [CASE...]
Prints, at each step, the private dirty memory (MiB) of the program, its web process,
its network process and its decoding workers, their total, and the step's difference
from the empty start. Dirty only: the clean private pages are the engine's code read
from its libraries, which depend on what other processes map and cost no memory. HMR_BASE_EXE names another build (e.g. main's) that
runs each case before HMR_EXE does, so that the two stand side by side in one run.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from harness import EXE as harness_exe, Profile, Session, wait_until  # noqa: E402

SETTLE_S = 6
# The engine gives back some memory only on its timers (its caches' and allocator's, the
# decoding workers' idle exit): each last step is measured again this long after it.
LATE_S = 30
BACK_STEPS = 15  # after the last step, for the engine's timers and the allocator to let go


def processes():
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


def private_of_tree(root):
    """{process name: private KiB}, the names of the program's tree below `root`."""
    tree = processes()
    members, grew = {root}, True
    while grew:
        grew = False
        for pid, (ppid, _) in tree.items():
            if ppid in members and pid not in members:
                members.add(pid)
                grew = True
    parts = {}
    for pid in members:
        name = tree.get(pid, (0, "?"))[1]
        if name == "WebKitWebDriver":
            continue
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                kib = sum(int(line.split()[1]) for line in f
                          if line.startswith("Private_Dirty:"))
        except OSError:
            continue
        parts[name] = parts.get(name, 0) + kib
    return parts


class Run:
    def __init__(self, label, exe, settings, args=()):
        self.label = label
        self.profile = Profile()
        self.profile.write_settings({"lang": "de", "splash": False, **settings})
        self.session = Session(self.profile, list(args), binary=exe)
        self.start = None
        ready = wait_until(lambda: self.js(
            "return document.readyState === 'complete' && typeof window.__hmrEmit === 'function'"),
            timeout=30)
        if not ready:
            raise RuntimeError("the page did not start")

    def js(self, script, *args):
        return self.session.execute(script, *args)

    def key(self, key, ctrl=False):
        self.js("window.dispatchEvent(new KeyboardEvent('keydown', "
                "{key: arguments[0], ctrlKey: arguments[1], bubbles: true, cancelable: true}))",
                key, ctrl)

    def step_back(self):
        """Ms from the Left key until the previous tab's picture is decoded and drawn."""
        return self.session.execute_async(
            "const done = arguments[arguments.length - 1];"
            "const before = document.querySelector('.tab.active')?.title;"
            "const start = performance.now();"
            "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowLeft', bubbles: true}));"
            "const check = () => {"
            "  const i = document.querySelector('.viewer img:not(.hidden)');"
            "  if (document.querySelector('.tab.active')?.title !== before && i && i.complete"
            "      && i.naturalWidth > 0) requestAnimationFrame(() => done(performance.now() - start));"
            "  else requestAnimationFrame(check);"
            "};"
            "check();", timeout=20)

    def open_paths(self, paths):
        self.js("window.__hmrEmit('open-paths', JSON.stringify(arguments[0]))", paths)

    def report(self, step, settle=SETTLE_S):
        time.sleep(settle)
        parts = private_of_tree(self.session.driver.pid)
        total = sum(parts.values())
        if self.start is None:
            self.start = total
        detail = ", ".join(f"{name} {kib / 1024:.1f}" for name, kib in sorted(parts.items()))
        print(f"  {self.label:5} {step:34} {total / 1024:6.1f} MiB  {(total - self.start) / 1024:+6.1f}"
              f"  ({detail})", flush=True)

    def close(self):
        self.session.close()
        self.profile.cleanup()


PICTURE_SHOWN = ("const i = document.querySelector('.viewer img');"
                 "return !!(i && i.complete && i.naturalWidth > 0)")


def tabs_case(label, exe, photos):
    run = Run(label, exe, {"openMode": "tabs"})
    try:
        run.report("empty start")
        run.open_paths(photos)
        if not wait_until(lambda: run.js("return document.querySelectorAll('.tab').length > 0"
                                         " && document.title !== ''"), timeout=30):
            return print("  the tabs did not open")
        shown = 0
        for index in range(len(photos)):
            if wait_until(lambda: run.js(PICTURE_SHOWN), timeout=20):
                shown += 1
            if index + 1 < len(photos):
                before = run.js("return document.querySelector('.tab.active')?.title ?? ''")
                run.key("ArrowRight")
                wait_until(lambda: run.js(
                    "return (document.querySelector('.tab.active')?.title ?? '') !== arguments[0]",
                    before), timeout=10)
        run.report(f"{len(photos)} tabs open, {shown} shown", settle=2)
        steps = sorted(run.step_back() for _ in range(BACK_STEPS))
        print(f"  {run.label:5} back to a shown tab: median {steps[len(steps) // 2]:.0f} ms,"
              f" slowest {steps[-1]:.0f} ms (of {len(steps)}, key press to the picture drawn)")
        for _ in photos:
            run.key("w", ctrl=True)
        if not wait_until(lambda: run.js("return document.querySelectorAll('.tab').length === 0"),
                          timeout=20):
            return print("  the tabs did not close")
        run.report("all tabs closed")
        run.report(f"{LATE_S} s after closing", settle=LATE_S - SETTLE_S)
    finally:
        run.close()


def tiles_case(label, exe, folder):
    run = Run(label, exe, {"openMode": "tiles"})
    try:
        run.report("empty start")
        run.open_paths([folder])
        if not wait_until(lambda: run.js("return document.querySelectorAll('.tile img').length > 20"),
                          timeout=60):
            return print("  the tiles did not show")
        run.report(f"folder of {len(os.listdir(folder))} in tiles", settle=3)
        scroller = ("const all = [...document.querySelectorAll('*')].filter(e => "
                    "e.scrollHeight > e.clientHeight + 100 && getComputedStyle(e).overflowY !== 'visible');"
                    "const s = all[0]; if (!s) return -1;")
        for _ in range(200):
            left = run.js(scroller + "s.scrollTop += s.clientHeight;"
                          "return s.scrollHeight - s.scrollTop - s.clientHeight;")
            time.sleep(0.25)
            if left is None or left <= 0:
                break
        run.report("scrolled to the end", settle=3)
        back = run.session.execute_async(
            "const done = arguments[arguments.length - 1];" +
            scroller.replace("return -1;", "return done(-1);") +
            "const start = performance.now();"
            "s.scrollTop = 0;"
            "const check = () => {"
            "  const first = document.querySelector('.tile[data-index=\"0\"]');"
            "  const box = s.getBoundingClientRect();"
            "  const shown = [...document.querySelectorAll('.tile img')].filter(i => {"
            "    const r = i.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom; });"
            "  if (first && shown.length > 0 && shown.every(i => i.complete && i.naturalWidth > 0))"
            "    requestAnimationFrame(() => done(performance.now() - start));"
            "  else requestAnimationFrame(check);"
            "};"
            "check();", timeout=60)
        print(f"  {run.label:5} back at the top: {back:.0f} ms until every tile in view shows its"
              " thumbnail", flush=True)
        run.report("scrolled back to the top")
        run.report(f"{LATE_S} s after", settle=LATE_S - SETTLE_S)
    finally:
        run.close()


def photo_case(label, exe, photo):
    run = Run(label, exe, {"openMode": "tabs"}, [photo])
    try:
        if not wait_until(lambda: run.js(PICTURE_SHOWN), timeout=30):
            return print("  the photo did not show")
        run.report("one photo shown")
    finally:
        run.close()


def png_case(label, exe, png):
    run = Run(label, exe, {"openMode": "tabs"})
    try:
        run.report("empty start")
        run.open_paths([png])
        if not wait_until(lambda: run.js(PICTURE_SHOWN), timeout=60):
            return print("  the PNG did not show")
        run.report("8000 x 6000 PNG open", settle=2)
        run.key("w", ctrl=True)
        if not wait_until(lambda: not run.js("return !!document.querySelector('.viewer img')"),
                          timeout=10):
            return print("  the tab did not close")
        run.report("its tab closed")
        run.report(f"{LATE_S} s after closing", settle=LATE_S - SETTLE_S)
    finally:
        run.close()


def main():
    folder, png = sys.argv[1], sys.argv[2]
    cases = sys.argv[3:] or ["tabs", "tiles", "photo", "png"]
    photos = sorted(os.path.join(folder, name) for name in os.listdir(folder))
    builds = [("ours", os.path.abspath(os.environ.get("HMR_EXE", harness_exe)))]
    if os.environ.get("HMR_BASE_EXE"):
        builds.insert(0, ("base", os.environ["HMR_BASE_EXE"]))
    print("private dirty memory of the process tree, MiB; difference from the empty start")
    for case in cases:
        print(f"{case}:")
        for label, exe in builds:
            if case == "tabs":
                tabs_case(label, exe, photos[:50])
            elif case == "tiles":
                tiles_case(label, exe, folder)
            elif case == "photo":
                photo_case(label, exe, photos[0])
            elif case == "png":
                png_case(label, exe, png)


if __name__ == "__main__":
    main()
