"""Frame times in the engine while the user zooms and pans the 24 MP photo, and the
playback quality of a 1080p H.264 video, with real X input (xdotool) through
WebDriver. Run under an X server and a session bus, as bench/engine-frames.sh does.

Usage: python3 bench/engine_frames.py PHOTO VIDEO
Prints, for the wheel zoom and the pan: frames, median / 95th percentile / worst
interval between animation frames (ms); for the video: frames shown and dropped.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from harness import Profile, Session, wait_until  # noqa: E402

RECORD = """
window.__frames = [];
window.__recording = true;
const step = (t) => { window.__frames.push(t); if (window.__recording) requestAnimationFrame(step); };
requestAnimationFrame(step);
"""
STOP = "window.__recording = false; return window.__frames;"


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True,
                          text=True).stdout


def main_window():
    ids = xdotool("search", "--onlyvisible", "--name", "Tarqel Halvenmoor").split()
    geometry = xdotool("getwindowgeometry", "--shell", ids[-1])
    values = dict(line.split("=") for line in geometry.split())
    return ids[-1], int(values["WIDTH"]), int(values["HEIGHT"])


def summary(frames):
    gaps = sorted(b - a for a, b in zip(frames, frames[1:]))
    if not gaps:
        return "no frames"
    pick = lambda q: gaps[min(len(gaps) - 1, int(q * len(gaps)))]
    return (f"{len(gaps)} frames, median {pick(0.5):.1f} ms, p95 {pick(0.95):.1f} ms, "
            f"worst {gaps[-1]:.1f} ms")


def gesture(session, action):
    session.execute(RECORD)
    action()
    time.sleep(0.3)
    return summary(session.execute(STOP))


SHOWN = "return document.querySelector('.viewer img').getAttribute('src')"


def x_screenshot(window, path):
    # The X server's pixels, as the user sees them (WebDriver's own screenshot
    # waits forever on a view that draws without compositing).
    subprocess.run(["import", "-window", window, path], check=True, capture_output=True)


def compare_with_full(session, profile, window):
    """The fitted picture as first shown against the same view drawn from the full file."""
    first = os.path.join(profile.root, "first.png")
    full = os.path.join(profile.root, "full.png")
    before = session.execute(SHOWN)
    x_screenshot(window, first)
    xdotool("click", "--repeat", 15, "--delay", 40, 4)
    wait_until(lambda: "&s=" not in session.execute(SHOWN), timeout=20)
    time.sleep(0.5)
    xdotool("click", "--repeat", 15, "--delay", 40, 5)
    time.sleep(1)
    x_screenshot(window, full)
    if "&s=" not in before:
        return print("fitted picture: the full file from the start")
    # Only the picture counts: the rest of the window is the same in both.
    r = session.execute("const r = document.querySelector('.viewer img').getBoundingClientRect();"
                        "const v = document.querySelector('.viewer').getBoundingClientRect();"
                        "const x = Math.max(r.left, v.left), y = Math.max(r.top, v.top);"
                        "return [Math.ceil(x), Math.ceil(y), Math.floor(Math.min(r.right, v.right) - x),"
                        " Math.floor(Math.min(r.bottom, v.bottom) - y)];")
    crop = f"{r[2] - 2}x{r[3] - 2}+{r[0] + 1}+{r[1] + 1}"
    for name in (first, full):
        subprocess.run(["convert", name, "-crop", crop, "+repage", name], check=True)
    metrics = [f"area {r[2]}x{r[3]}"]
    for metric in ("MAE", "PSNR"):
        result = subprocess.run(["compare", "-metric", metric, first, full, "null:"],
                                capture_output=True, text=True)
        metrics.append(f"{metric} {result.stderr.strip()}")
    print("fitted picture, reduced against full:", ", ".join(metrics))


def photo(path):
    profile = Profile()
    session = Session(profile, [path])
    try:
        loaded = wait_until(lambda: session.execute(
            "const i = document.querySelector('.viewer img');"
            "return i && i.complete && i.naturalWidth > 0 && document.visibilityState === 'visible'"),
            timeout=30)
        if not loaded:
            return print("photo: the picture did not load")
        time.sleep(1)
        window, width, height = main_window()
        cx, cy = width // 2, height // 2
        xdotool("mousemove", "--window", window, cx, cy)
        compare_with_full(session, profile, window)

        def zoom():
            xdotool("click", "--repeat", 40, "--delay", 25, 4)  # wheel up: zoom in
            xdotool("click", "--repeat", 40, "--delay", 25, 5)

        print("wheel zoom:", gesture(session, zoom))
        xdotool("click", "--repeat", 12, "--delay", 25, 4)
        time.sleep(0.5)
        scale = session.execute("return document.querySelector('.viewer img').style.width")

        def pan():
            xdotool("mousemove", "--window", window, cx - 200, cy - 100)
            xdotool("mousedown", 1)
            for i in range(60):
                xdotool("mousemove", "--window", window, cx - 200 + i * 7, cy - 100 + i * 3)
                time.sleep(0.012)
            xdotool("mouseup", 1)

        print(f"pan (picture {scale} wide):", gesture(session, pan))
    finally:
        session.close()
        profile.cleanup()


def video(path):
    profile = Profile()
    session = Session(profile, [path])
    try:
        playing = wait_until(lambda: session.execute(
            "const v = document.querySelector('video');"
            "return v && !v.paused && v.currentTime > 0.5"), timeout=30)
        if not playing:
            return print("video: it did not play")
        time.sleep(6)
        quality = session.execute(
            "const v = document.querySelector('video'); const q = v.getVideoPlaybackQuality();"
            "return [q.totalVideoFrames, q.droppedVideoFrames, v.currentTime, v.videoWidth,"
            " v.videoHeight];")
        print(f"video {quality[3]}x{quality[4]}: {quality[0]} frames in {quality[2]:.1f} s, "
              f"{quality[1]} dropped")
    finally:
        session.close()
        profile.cleanup()


if __name__ == "__main__":
    photo(sys.argv[1])
    video(sys.argv[2])
