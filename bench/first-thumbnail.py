#!/usr/bin/env python3
"""The time from opening a folder to its first visible thumbnail, in the real program.

Each round starts a fresh program (tiles, no splash; nothing decoded yet, so no decoding worker
runs), opens the folder as a second launch would ("open-paths"), and takes the time in the page
from that event to the first thumbnail picture that has loaded. With several --exe the programs
take turns round by round, so that the machine's load falls on all alike; the medians are printed.

Run it under an X server and a D-Bus session, as the e2e tests run:
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \\
      python3 bench/first-thumbnail.py FOLDER --exe build/halvenmoor [--exe other/halvenmoor] [--rounds 9]
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/e2e"))
import harness  # noqa: E402

PROBE = """
window.__bench = {start: 0, first: 0};
document.addEventListener('load', (event) => {
  const target = event.target;
  if (window.__bench.first || !(target instanceof HTMLImageElement)) return;
  if (!/[?&]w=/.test(target.currentSrc || target.src)) return;
  window.__bench.first = performance.now();
}, true);
"""


def one_round(exe, folder):
    profile = harness.Profile()
    session = None
    try:
        profile.write_settings({"lang": "en", "splash": False, "openMode": "tiles"})
        harness.EXE = exe
        session = harness.Session(profile, ("--new-instance",))
        if not harness.wait_until(lambda: session.execute(
                "return document.readyState === 'complete'"
                " && typeof window.__hmrEmit === 'function'"
                " && document.visibilityState === 'visible'"), timeout=20):
            raise SystemExit("the page did not start")
        time.sleep(0.5)
        session.execute(PROBE)
        session.execute("window.__bench.start = performance.now();"
                        "window.__hmrEmit('open-paths', JSON.stringify([arguments[0]]));", folder)
        if not harness.wait_until(lambda: session.execute("return window.__bench.first > 0"),
                                  timeout=30, interval=0.02):
            raise SystemExit("no thumbnail came")
        bench = session.execute("return window.__bench")
        return bench["first"] - bench["start"]
    finally:
        if session:
            session.close()
        profile.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--exe", action="append", required=True)
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()
    folder = os.path.abspath(args.folder)
    times = {exe: [] for exe in args.exe}
    for _ in range(args.rounds):
        for exe in args.exe:
            times[exe].append(one_round(os.path.abspath(exe), folder))
    for exe, values in times.items():
        print(f"{exe}: first thumbnail {statistics.median(values):.1f} ms median "
              f"(min {min(values):.1f}, max {max(values):.1f}, {len(values)} rounds)")


if __name__ == "__main__":
    main()
