#!/usr/bin/env python3
"""Opens a folder of many tiny PNGs in the real program and reports how the page copes.

Run it under an X server and a D-Bus session, as the e2e tests run:
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
      python3 bench/big-folder.py --exe build/halvenmoor [--mode tiles|list|tabs] [--count 10000]

Reports, for the opening of the folder and the filling in of its file information:
  - the longest task of the page (long-task entries when the engine has them, and the longest
    gap between the ticks of a 4 ms timer, which is what a trivial script waits for an answer);
  - where the first task after the folder's files arrive spends its time: the script until the
    next frame (creating the items, rendering the view, the layouts it forces), and the frame
    until a timer set in it runs (style, layout, paint, and the timers already due);
  - the time from the open until every `files_info` answer has arrived and been merged;
  - the web process's PSS and RSS before the open and after it has settled.
"""

import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/e2e"))
import harness  # noqa: E402

PROBE = """
window.__bench = {ticks: 0, maxGap: 0, gaps: [], calls: [], longTasks: [], firstItems: {},
                  infos: {asked: 0, answered: 0, last: 0},
                  start: 0, types: PerformanceObserver.supportedEntryTypes || []};
const bench = window.__bench;
if (bench.types.includes('longtask')) {
  new PerformanceObserver(list => {
    for (const entry of list.getEntries()) bench.longTasks.push(entry.duration);
  }).observe({type: 'longtask', buffered: true});
}
let previous = performance.now();
(function tick() {
  const now = performance.now();
  bench.maxGap = Math.max(bench.maxGap, now - previous);
  if (now - previous > 50) {
    bench.gaps.push([Math.round(previous - bench.start), Math.round(now - previous)]);
  }
  previous = now;
  bench.ticks++;
  setTimeout(tick, 4);
})();
const handler = window.webkit.messageHandlers.hmr;
const post = handler.postMessage.bind(handler);
handler.postMessage = (message) => {
  const answer = post(message);
  const sent = performance.now();
  if (message && message.cmd !== 'files_info') {
    answer.then(() => bench.calls.push([message.cmd, Math.round(sent - bench.start),
                                        Math.round(performance.now() - bench.start)]));
  }
  if (message && message.cmd === 'expand_paths') {
    answer.then(() => {
      const answered = performance.now();
      requestAnimationFrame(() => {
        const frame = performance.now();
        bench.firstItems = {script: frame - answered};
        setTimeout(() => { bench.firstItems.frame = performance.now() - frame; }, 0);
      });
    });
  }
  if (message && message.cmd === 'files_info') {
    bench.infos.asked += message.args.paths.length;
    const count = message.args.paths.length;
    answer.then(() => setTimeout(() => {
      bench.infos.answered += count;
      bench.infos.last = performance.now();
    }, 0));
  }
  return answer;
};
return bench.types;
"""


def make_folder(root, count):
    return harness.make_png_folder(os.path.join(root, "pics"), count)


def children(pid):
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(pid)], capture_output=True,
                         text=True).stdout
    return [(int(line.split()[0]), line.split()[1]) for line in out.splitlines() if line.strip()]


def web_process(driver_pid):
    """The WebKitWebProcess below the program that the driver started."""
    for pid, comm in children(driver_pid):
        for child, name in children(pid):
            if name.startswith("WebKitWebProces"):
                return child
    return None


def memory_kib(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("Rss", "Pss"):
                values[key] = int(rest.split()[0])
    return values


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", default=harness.EXE)
    parser.add_argument("--mode", default="tiles", choices=("tiles", "list", "tabs"))
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--sort", default="", help="sortKey setting, e.g. name (own order: empty)")
    parser.add_argument("--settle", type=float, default=3.0, help="seconds after the last answer")
    parser.add_argument("--timeout", type=float, default=120.0)
    args = parser.parse_args()
    harness.EXE = os.path.abspath(args.exe)

    profile = harness.Profile()
    session = None
    try:
        folder = make_folder(profile.root, args.count)
        profile.write_settings({"lang": "en", "splash": False, "openMode": args.mode,
                                "sortKey": args.sort})
        session = harness.Session(profile, ("--new-instance",))
        if not harness.wait_until(lambda: session.execute(
                "return document.readyState === 'complete'"
                " && typeof window.__hmrEmit === 'function'"
                " && document.visibilityState === 'visible'"), timeout=20):
            raise SystemExit("the page did not start")
        time.sleep(1.0)
        web = web_process(session.driver.pid)
        before = memory_kib(web) if web else {}
        types = session.execute(PROBE)
        session.execute("window.__bench.start = performance.now();"
                        "window.__hmrEmit('open-paths', JSON.stringify([arguments[0]]));", folder)
        done = harness.wait_until(lambda: session.execute(
            "const b = window.__bench;"
            "return b.infos.asked > 0 && b.infos.answered === b.infos.asked"
            " && b.infos.asked >= arguments[0];", args.count), timeout=args.timeout, interval=0.25)
        time.sleep(args.settle)
        after = memory_kib(web) if web else {}
        bench = session.execute("return window.__bench")
        rendered = session.execute("return document.querySelectorAll('[data-index]').length")
        result = {
            "mode": args.mode,
            "sort": args.sort,
            "files": args.count,
            "all_infos_in": bool(done),
            "infos_asked": bench["infos"]["asked"],
            "infos_answered": bench["infos"]["answered"],
            "time_to_all_sizes_ms": round(bench["infos"]["last"] - bench["start"])
            if done else None,
            "longest_timer_gap_ms": round(bench["maxGap"]),
            "gaps_over_50ms_at_ms": bench["gaps"][:20],
            "other_calls_sent_answered_ms": bench["calls"][:10],
            "first_items_script_ms": round(bench["firstItems"].get("script", 0)),
            "first_items_frame_ms": round(bench["firstItems"].get("frame", 0)),
            "long_tasks_supported": "longtask" in types,
            "longest_long_task_ms": round(max(bench["longTasks"], default=0)),
            "long_tasks_over_100ms": sum(1 for d in bench["longTasks"] if d > 100),
            "rendered_elements_with_data_index": rendered,
            "web_process_pss_mib_before": round(before.get("Pss", 0) / 1024),
            "web_process_rss_mib_before": round(before.get("Rss", 0) / 1024),
            "web_process_pss_mib_after": round(after.get("Pss", 0) / 1024),
            "web_process_rss_mib_after": round(after.get("Rss", 0) / 1024),
        }
        print(json.dumps(result, indent=2))
    finally:
        if session:
            session.close()
        profile.cleanup()


if __name__ == "__main__":
    main()
