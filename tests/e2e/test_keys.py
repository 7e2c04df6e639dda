"""Every key binding of the viewer page, pressed as real X key events (xdotool), so that each
is checked as the engine delivers it: on X11, Shift+Tab arrives as its own keysym, which no
synthetic WebDriver key shows. Each table row is a key and what the page looks like after it;
rows run in order, each on the state the row before left."""

import json
import os
import shutil
import subprocess
import time
import unittest

from harness import E2ETestCase, ffmpeg, main_window_id, make_image, wait_until, xdotool

ACTIVE_TAB = "return document.querySelector('.tab.active')?.dataset.index ?? null"
ACTIVE_TILE = "return document.querySelector('.tile.active')?.dataset.index ?? null"
TAB_COUNT = "return document.querySelectorAll('.tab[data-index]').length"
TILE_COUNT = "return document.querySelectorAll('.tile[data-index]').length"
# The picture's width on screen and its rotation, as the viewer sets them.
PICTURE_WIDTH = ("const f = document.querySelector('.viewer img:not(.hidden)');"
                 "return f ? Math.round(parseFloat(f.style.width)) : null")
PICTURE_ROTATION = ("return document.querySelector('.viewer img').style.transform"
                    ".match(/rotate\\(([-\\d.]+)deg/)[1]")
IN_SINGLE_VIEW = "return !!document.querySelector('.viewer') && !document.querySelector('.tiles')"
IN_TILES = "return !!document.querySelector('.tiles')"
MENU_OPEN = "return !!document.querySelector('.ctx')"
SETTINGS_OPEN = "return !!document.querySelector('.modal[role=dialog]')"
BARS_SHOWN = ("return ['.toolbar', '.statusbar'].every(s => {"
              " const e = document.querySelector(s); return !!e && e.getBoundingClientRect().height > 0; })")
RELOAD_MARK = "return window.__keysMark ?? null"
VIDEO_PLAYING = "const v = document.querySelector('video'); return !!v && !v.paused"


class KeyTableTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.pics = os.path.join(self.profile.root, "pics")
        os.makedirs(self.pics)

    def pictures(self, count, size="400x200"):
        paths = []
        for i in range(count):
            path = os.path.join(self.pics, f"{chr(ord('a') + i)}.png")
            make_image(path, size=size, color=("red", "green", "blue", "gray", "white")[i % 5])
            paths.append(path)
        return paths

    def open(self, mode, paths, width=1600, height=900):
        self.profile.write_settings({"lang": "de", "openMode": mode, "splash": False})
        session = self.session("--new-instance", *paths)
        self.window = main_window_id()
        xdotool("windowsize", "--sync", self.window, width, height)
        # The X window has its size at once, the page's layout a little later.
        self.assertTrue(wait_until(lambda: abs(session.execute("return window.innerWidth") - width)
                                   <= 64, 10), "the page never took the window's width")
        xdotool("windowfocus", "--sync", self.window)
        session.execute("window.__keysMark = 'kept'")
        return session

    def press(self, key):
        xdotool("windowfocus", "--sync", self.window)
        xdotool("key", "--clearmodifiers", key)
        time.sleep(0.15)

    def settings(self, session):
        return session.invoke("settings_get")["ok"]

    def run_table(self, session, rows):
        """Presses each row's key and waits for its check to hold."""
        for key, check, expected in rows:
            self.press(key)
            got = wait_until(lambda: session.execute(check) == expected, 5)
            self.assertTrue(got, f"after {key}: {check!r} is {session.execute(check)!r}, "
                                 f"expected {expected!r}")
            self.assertEqual(session.execute(RELOAD_MARK), "kept", f"{key} reloaded the page")

    def test_single_view_bindings(self):
        # Larger than the stage, so that fit and 100 % differ.
        session = self.open("tabs", self.pictures(3, size="2400x1200"))
        self.assertTrue(wait_until(lambda: session.execute(TAB_COUNT) == 3, 10))
        self.run_table(session, [
            ("ctrl+Tab", ACTIVE_TAB, "1"),
            ("ctrl+shift+Tab", ACTIVE_TAB, "0"),
            ("ctrl+shift+Tab", ACTIVE_TAB, "2"),  # wraps from the first to the last
            ("ctrl+Tab", ACTIVE_TAB, "0"),
            ("Right", ACTIVE_TAB, "1"),
            ("Left", ACTIVE_TAB, "0"),
            ("Next", ACTIVE_TAB, "1"),
            ("Prior", ACTIVE_TAB, "0"),
            ("space", ACTIVE_TAB, "1"),  # a picture: the next file
        ])
        # The fit follows the stage's size once the engine has laid out the resized window.
        fitted = ("const f = document.querySelector('.viewer img:not(.hidden)');"
                  "if (!f || innerWidth !== 1600 || innerHeight !== 900) return false;"
                  "const v = f.closest('.viewer');"
                  "const fit = 2400 * Math.min(v.clientWidth / 2400, v.clientHeight / 1200, 1);"
                  "return Math.abs(parseFloat(f.style.width) - fit) < 0.5")
        self.assertTrue(wait_until(lambda: session.execute(fitted), 10))
        fit_width = session.execute(PICTURE_WIDTH)
        self.assertLess(fit_width, 2400)
        # The zoom in per cent of the fitted size.
        zoom = ("const f = document.querySelector('.viewer img:not(.hidden)');"
                f"return Math.round(parseFloat(f.style.width) / {fit_width} * 100)")
        rotation = PICTURE_ROTATION
        self.run_table(session, [
            ("plus", zoom, 125),
            ("minus", zoom, 100),
            ("equal", zoom, 125),
            ("0", zoom, 100),
            ("1", zoom, round(2400 / fit_width * 100)),
            ("r", rotation, "90"),
            ("shift+r", rotation, "0"),
            ("ctrl+r", "return document.querySelector('.viewer-wrap').classList.contains('rulers')",
             True),
            ("ctrl+r", "return document.querySelector('.viewer-wrap').classList.contains('rulers')",
             False),
        ])
        # Switches kept in the settings: each press turns the saved value over.
        for key, name in (("ctrl+h", "guides"), ("F5", "slideshow")):
            before = self.settings(session)[name]
            for expected in (not before, before):
                self.press(key)
                self.assertTrue(wait_until(
                    lambda: self.settings(session)[name] is expected, 5), f"{key}: {name}")
        self.run_table(session, [
            ("Delete", TAB_COUNT, 2),  # no guide selected: the file closes
            ("ctrl+w", TAB_COUNT, 1),
            ("BackSpace", TAB_COUNT, 1),  # only the overview's single view goes back
        ])

    def test_menus_and_dialogs_take_every_key_first(self):
        session = self.open("tabs", self.pictures(3))
        self.assertTrue(wait_until(lambda: session.execute(TAB_COUNT) == 3, 10))
        self.run_table(session, [
            ("ctrl+comma", SETTINGS_OPEN, True),
            ("ctrl+o", SETTINGS_OPEN, True),
            ("Right", ACTIVE_TAB, "0"),
            ("Delete", TAB_COUNT, 3),
            ("ctrl+Tab", ACTIVE_TAB, "0"),
            ("Escape", SETTINGS_OPEN, False),
        ])
        self.assertEqual(len(self.windows()), 1, "Ctrl+O under the dialog opened nothing")
        box = session.execute("const r = document.querySelector('.tab.active').getBoundingClientRect();"
                              "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]")
        xdotool("mousemove", "--window", self.window, box[0], box[1], "click", 3)
        self.assertTrue(wait_until(lambda: session.execute(MENU_OPEN), 5))
        self.run_table(session, [
            ("Right", ACTIVE_TAB, "0"),
            ("Escape", MENU_OPEN, False),
            ("Right", ACTIVE_TAB, "1"),
        ])

    def windows(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                               capture_output=True, text=True).stdout.split()
        return [w for w in found if w == self.window or self.owned(w)]

    def owned(self, window):
        pid = subprocess.run(["xdotool", "getwindowpid", window], capture_output=True,
                             text=True).stdout.strip()
        own = subprocess.run(["xdotool", "getwindowpid", self.window], capture_output=True,
                             text=True).stdout.strip()
        return pid != "" and pid == own

    def test_open_and_paste_keys(self):
        session = self.open("tabs", self.pictures(1))
        self.assertTrue(wait_until(lambda: session.execute(TAB_COUNT) == 1, 10))
        for key in ("ctrl+o", "ctrl+shift+o"):
            self.press(key)
            dialog = wait_until(lambda: [w for w in self.windows() if w != self.window], 10)
            self.assertTrue(dialog, f"{key} opened no dialog")
            xdotool("windowfocus", "--sync", dialog[0])
            xdotool("key", "Escape")
            self.assertTrue(wait_until(lambda: self.windows() == [self.window], 10))
        subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], check=False)
        self.press("ctrl+v")
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelector('.status-msg')?.textContent ?? ''") ==
            "Die Zwischenablage enthält weder ein Bild noch Dateien.", 10))

    def test_overview_bindings(self):
        session = self.open("tiles", self.pictures(5, size="64x48"), width=700)
        self.assertTrue(wait_until(lambda: session.execute(TILE_COUNT) == 5, 10))
        columns = session.execute("return getComputedStyle(document.querySelector('.tiles'))"
                                  ".gridTemplateColumns.split(' ').length")
        self.assertGreater(columns, 1)
        self.assertLess(columns, 5)
        self.run_table(session, [
            ("Right", ACTIVE_TILE, "1"),
            ("Left", ACTIVE_TILE, "0"),
            ("Down", ACTIVE_TILE, str(columns)),
            ("Up", ACTIVE_TILE, "0"),
            ("End", ACTIVE_TILE, "4"),
            ("Down", ACTIVE_TILE, "4"),  # clamps, never wraps
            ("Home", ACTIVE_TILE, "0"),
            ("Return", IN_SINGLE_VIEW, True),
            ("Escape", IN_TILES, True),
            ("space", IN_SINGLE_VIEW, True),  # a picture opens
            ("BackSpace", IN_TILES, True),
            ("Delete", TILE_COUNT, 4),
            ("ctrl+Tab", ACTIVE_TILE, "1"),
            ("ctrl+shift+Tab", ACTIVE_TILE, "0"),
        ])
        # A select keeps its keys: the arrow changes it, not the active tile.
        if session.execute("return !!document.querySelector('select')"):
            session.execute("document.querySelector('select').focus()")
            self.run_table(session, [("End", ACTIVE_TILE, "0")])

    def test_list_arrows_left_and_right_do_nothing(self):
        session = self.open("list", self.pictures(3, size="64x48"))
        active = "return document.querySelector('tr.active')?.dataset.index ?? null"
        self.assertTrue(wait_until(lambda: session.execute(active) == "0", 10))
        self.run_table(session, [
            ("Down", active, "1"),
            ("Right", active, "1"),
            ("Left", active, "1"),
            ("Up", active, "0"),
        ])

    def test_space_plays_a_video_tile_without_opening_it(self):
        video = os.path.join(self.pics, "v.mp4")
        ffmpeg("-f", "lavfi", "-i", "testsrc=d=6", "-c:v", "libx264", "-pix_fmt", "yuv420p", video)
        session = self.open("tiles", [video, *self.pictures(1, size="64x48")])
        self.assertTrue(wait_until(lambda: session.execute(TILE_COUNT) == 2, 10))
        self.run_table(session, [("space", VIDEO_PLAYING, True)])
        self.assertTrue(session.execute(IN_TILES))
        self.run_table(session, [("space", VIDEO_PLAYING, False)])

    def test_full_screen_without_a_window_manager_keeps_the_bars(self):
        # Nothing applies the request here, so the window never enters full screen and the
        # page must not hide its bars for it, however often F11 is pressed.
        session = self.open("tabs", self.pictures(2))
        self.assertTrue(wait_until(lambda: session.execute(TAB_COUNT) == 2, 10))
        for _ in range(3):
            self.press("F11")
            time.sleep(1.2)
            self.assertTrue(session.execute(BARS_SHOWN))
            self.assertEqual(session.invoke("window.is_fullscreen", host_op=True)["ok"], False)


@unittest.skipUnless(shutil.which("openbox") and shutil.which("wmctrl"),
                     "needs the openbox window manager and wmctrl")
class FullScreenUnderAWindowManagerTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.start_window_manager()

    def test_f11_escape_and_quick_presses_follow_the_window(self):
        pics = os.path.join(self.profile.root, "pics")
        os.makedirs(pics)
        paths = []
        for name in ("a.png", "b.png"):
            paths.append(os.path.join(pics, name))
            make_image(paths[-1])
        self.profile.write_settings({"lang": "de", "openMode": "tiles", "splash": False})
        session = self.session("--new-instance", *paths)
        window = main_window_id()
        is_fullscreen = lambda: session.invoke("window.is_fullscreen", host_op=True)["ok"]

        def press(*keys):
            xdotool("windowactivate", "--sync", window)
            xdotool("key", "--clearmodifiers", "--delay", "30", *keys)

        self.assertTrue(wait_until(lambda: session.execute(TILE_COUNT) == 2, 10))
        press("Return")
        self.assertTrue(wait_until(lambda: session.execute(IN_SINGLE_VIEW), 5))
        press("F11")
        self.assertTrue(wait_until(lambda: is_fullscreen() and not session.execute(BARS_SHOWN), 5))
        # The first Escape leaves full screen, the second returns to the overview.
        press("Escape")
        self.assertTrue(wait_until(lambda: not is_fullscreen() and session.execute(BARS_SHOWN), 5))
        self.assertTrue(session.execute(IN_SINGLE_VIEW))
        press("Escape")
        self.assertTrue(wait_until(lambda: session.execute(IN_TILES), 5))
        # Two quick presses end where they began, with the page agreeing with the window.
        press("F11", "F11")
        time.sleep(2.5)
        self.assertFalse(is_fullscreen())
        self.assertTrue(session.execute(BARS_SHOWN))
        # Full screen changed by the window manager alone still reaches the page.
        subprocess.run(["wmctrl", "-i", "-r", window, "-b", "add,fullscreen"], check=True)
        self.assertTrue(wait_until(lambda: not session.execute(BARS_SHOWN), 5))
        press("F11")
        self.assertTrue(wait_until(lambda: not is_fullscreen() and session.execute(BARS_SHOWN), 5))


if __name__ == "__main__":
    unittest.main()
