"""Windows under a window manager in the open mode "window": every further window, from the
command line, a second launch or "Open in new window", opens a step right and down from the ones
already open and wholly on the screen; the question before many new windows is wide enough for
its title."""

import json
import os
import shutil
import subprocess
import unittest

from harness import TITLE, E2ETestCase, close_window, make_image, wait_until, xdotool

SCREEN = (1920, 1080)
STEP = 32


def xprop(window, *properties):
    return subprocess.run(["xprop", "-id", str(window), *properties], capture_output=True,
                          text=True).stdout


def frame_of(window):
    """The window's box with the window manager's frame, from xwininfo and _NET_FRAME_EXTENTS."""
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    x, y = int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])
    width, height = int(fields["Width"]), int(fields["Height"])
    extents = xprop(window, "_NET_FRAME_EXTENTS").partition("=")[2]
    left, right, top, bottom = (int(v) for v in extents.split(",")) if extents else (0, 0, 0, 0)
    return {"x": x - left, "y": y - top, "width": width + left + right,
            "height": height + top + bottom, "client": (x, y, width, height)}


def program_windows():
    """The program's shown windows (every process), by X window id."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE],
                           capture_output=True, text=True).stdout.split()
    return {wid: frame_of(wid) for wid in found}


@unittest.skipUnless(shutil.which("openbox"), "needs the openbox window manager")
class WindowCascadeTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.start_window_manager()
        self.pics = os.path.join(self.profile.root, "pics")
        os.makedirs(self.pics)

    def close_program_windows(self):
        """Closes every window of the program as a user would: the windows opened for further
        files belong to processes of their own. xdotool's search comes back empty for a moment
        while another window goes away, so only a few empty searches in a row count."""
        empty = 0

        def closed():
            nonlocal empty
            windows = program_windows()
            for window in windows:
                close_window(window)
            empty = 0 if windows else empty + 1
            return empty >= 3
        self.assertTrue(wait_until(closed, 15, interval=0.3), program_windows())

    def pictures(self, count):
        paths = [os.path.join(self.pics, f"p{i:02}.png") for i in range(count)]
        for path in paths:
            make_image(path)
        return paths

    def keep_geometry(self, x, y, width, height):
        os.makedirs(self.profile.settings_dir, exist_ok=True)
        with open(os.path.join(self.profile.settings_dir, ".window-state.json"), "w") as f:
            json.dump({"main": {"x": x, "y": y, "width": width, "height": height,
                                "maximized": False, "decorated": True, "fullscreen": False}}, f)

    def wait_for_windows(self, count):
        windows = wait_until(lambda: (lambda w: w if len(w) == count else None)(
            program_windows()), 20)
        self.assertIsNotNone(windows, f"{count} windows expected: {program_windows()}")
        return windows

    def assert_apart_and_on_screen(self, windows):
        frames = list(windows.values())
        for i, frame in enumerate(frames):
            self.assertTrue(0 <= frame["x"] and frame["x"] + frame["width"] <= SCREEN[0] and
                            0 <= frame["y"] and frame["y"] + frame["height"] <= SCREEN[1],
                            f"a window leaves the screen: {frame}")
            for other in frames[i + 1:]:
                self.assertFalse(abs(frame["x"] - other["x"]) < STEP // 2 and
                                 abs(frame["y"] - other["y"]) < STEP // 2,
                                 f"two windows on top of each other: {frame}, {other}")

    def test_further_windows_open_in_a_cascade_kept_on_the_screen(self):
        paths = self.pictures(4)
        self.profile.write_settings({"lang": "en", "splash": False, "openMode": "window"})
        # Four steps on, a window of this size would leave the screen on the right.
        self.keep_geometry(1000, 300, 800, 560)
        # The first file opens in this window, each further one in a process of its own.
        session = self.session(*paths[:3])
        self.addCleanup(self.close_program_windows)
        windows = self.wait_for_windows(3)
        first = next(w for w, f in windows.items() if f["client"][2:] == (800, 560) and
                     "p00.png" in xprop(w, "_NET_WM_NAME"))
        origin = windows[first]
        self.assertEqual((origin["x"], origin["y"]), (1000, 300), "the kept place is not used")
        offsets = sorted((f["x"] - origin["x"], f["y"] - origin["y"]) for f in windows.values())
        self.assertEqual(offsets, [(0, 0), (STEP, STEP), (2 * STEP, 2 * STEP)])

        # A second launch is a process of its own in this mode.
        self.start(paths[3])
        windows = self.wait_for_windows(4)
        self.assert_apart_and_on_screen(windows)

        # "Open in new window" from the context menu, with the pointer.
        x, y = session.execute(
            "const r = document.querySelector('.stage').getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]")
        # The later windows lie over the first one: it comes to the front first.
        xdotool("windowactivate", "--sync", first)
        xdotool("mousemove", "--window", first, x, y, "click", "3")
        entry = wait_until(lambda: session.execute(
            "const e = [...document.querySelectorAll('.ctx-item')]"
            ".find(e => e.textContent.includes('Open in new window'));"
            "if (!e) return null; const r = e.getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]"), 5)
        self.assertIsNotNone(entry, "no context menu")
        xdotool("mousemove", "--window", first, *entry, "click", "1")
        windows = self.wait_for_windows(5)
        self.assert_apart_and_on_screen(windows)

    def test_the_question_before_many_windows_is_wide_enough_for_its_title(self):
        paths = self.pictures(10)
        self.profile.write_settings({"lang": "en", "splash": False, "openMode": "window"})
        self.start(*paths)
        self.addCleanup(self.close_program_windows)
        # The first file opens here; the question, over this window, asks about the other nine.
        question = wait_until(lambda: [w for w in program_windows()
                                       if xprop(w, "WM_TRANSIENT_FOR").count("window id")], 20)
        self.assertTrue(question, "no question appeared")
        window = question[0]
        self.assertIn(f'_NET_WM_NAME(UTF8_STRING) = "{TITLE}"', xprop(window, "_NET_WM_NAME"))
        width = frame_of(window)["client"][2]
        self.assertGreaterEqual(width, 360, "the question is too narrow for its title")
        xdotool("windowactivate", "--sync", window)
        xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: window not in program_windows(), 5))


if __name__ == "__main__":
    unittest.main()
