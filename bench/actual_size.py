"""What a user sees on pressing 1 (100 %) on a large photo that the viewer shows as a reduced
version, and what it costs the web process, with real X input (xdotool) through WebDriver.
Run under an X server and a session bus, as bench/actual-size.sh does.

Usage: python3 bench/actual_size.py PHOTO...
For each photo and each of two ways:
  as built      the full picture is fetched and decoded when 100 % asks for it
  decoded ahead the view holds the full picture before 100 % is asked for (the bench zooms
                in until the view has loaded it, then fits again: the view keeps it), as
                a view that decoded it while idle would
prints the time from the key press to the first frame that shows the full picture at 100 %,
how long frames showed a reduced version drawn larger than its own pixels, and the web
process's memory (RSS) with the fitted view idle and after 100 %.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from harness import Profile, Session, wait_until  # noqa: E402

# Every animation frame: its time, the picture element's own pixels and how wide it is drawn
# in device pixels.
RECORD = """
window.__frames = [];
window.__recording = true;
const step = (t) => {
  const i = document.querySelector('.viewer > img:not(.hidden)');
  if (i) window.__frames.push([t, i.naturalWidth,
    i.getBoundingClientRect().width * (window.devicePixelRatio || 1),
    i.getAttribute('src').includes('&s=')]);
  if (window.__recording) requestAnimationFrame(step);
};
requestAnimationFrame(step);
window.__pressed = performance.now();
"""
STOP = "window.__recording = false; return [window.__pressed, window.__frames];"
SHOWN_SOURCE = "return document.querySelector('.viewer > img:not(.hidden)').getAttribute('src')"


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True,
                          text=True).stdout


def web_process_kib(driver_pid):
    """VmRSS of the web process under the driver's program."""
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid=,rss=,comm="], capture_output=True,
                         text=True).stdout.split("\n")
    rows = [line.split(None, 3) for line in out if line.strip()]
    children = {}
    for pid, ppid, rss, comm in rows:
        children.setdefault(int(ppid), []).append((int(pid), int(rss), comm))
    todo, total = [driver_pid], 0
    while todo:
        for pid, rss, comm in children.get(todo.pop(), []):
            todo.append(pid)
            if comm.startswith("WebKitWebProces"):
                total += rss
    return total


def measure(path, ahead):
    full_width = int(subprocess.run(["identify", "-format", "%w", path], check=True,
                                    capture_output=True, text=True).stdout)
    profile = Profile()
    profile.write_settings({"splash": False, "openMode": "tabs"})
    session = Session(profile, ["--new-instance", path])
    try:
        if not wait_until(lambda: session.execute(
                "const i = document.querySelector('.viewer > img:not(.hidden)');"
                "return i && i.complete && i.naturalWidth > 0"), timeout=30):
            return "the picture did not load"
        time.sleep(1.5)
        width = session.execute("return document.querySelector('.viewer > img:not(.hidden)').naturalWidth")
        window = xdotool("search", "--onlyvisible", "--name", "Tarqel Halvenmoor").split()[-1]
        xdotool("windowfocus", "--sync", window)
        if ahead:
            for _ in range(12):
                if "&s=" not in session.execute(SHOWN_SOURCE):
                    break
                xdotool("key", "equal")
                time.sleep(0.3)
            if not wait_until(lambda: "&s=" not in session.execute(SHOWN_SOURCE), timeout=60):
                return "the full picture did not load"
            xdotool("key", "0")
            time.sleep(1.5)
        time.sleep(0.5)
        fitted = web_process_kib(session.driver.pid)
        session.execute(RECORD)
        xdotool("key", "1")
        wait_until(lambda: session.execute(
            "const i = document.querySelector('.viewer > img:not(.hidden)');"
            "return i.naturalWidth === arguments[0] && i.complete", full_width), timeout=60)
        time.sleep(0.5)
        pressed, frames = session.execute(STOP)
        after = web_process_kib(session.driver.pid)
        sharp = next((t for t, natural, drawn, _ in frames
                      if natural == full_width and drawn >= full_width - 1), None)
        magnified = [t for t, natural, drawn, reduced in frames
                     if reduced and drawn > natural + 1]
        blurred = (magnified[-1] - magnified[0]) if magnified else 0
        return (f"{width} px fitted; sharp 100 % after "
                f"{'-' if sharp is None else f'{sharp - pressed:.0f}'} ms, "
                f"a reduced version magnified in {len(magnified)} frames ({blurred:.0f} ms); "
                f"web process {fitted / 1024:.0f} MiB fitted, {after / 1024:.0f} MiB at 100 %")
    finally:
        session.close()
        profile.cleanup()


if __name__ == "__main__":
    for photo in sys.argv[1:]:
        for ahead in (False, True):
            label = "decoded ahead" if ahead else "as built"
            print(f"{os.path.basename(photo)}, {label}: {measure(photo, ahead)}", flush=True)
