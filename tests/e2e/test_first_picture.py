"""The photo the program starts on: the host makes its first reduced version while the engine
starts and hands the page its path and box, and the page's first request of it takes exactly
that picture, whatever size the main window opens at."""

import json
import os
import re

from harness import E2ETestCase, Profile, ffmpeg, wait_until

SHOWN_SOURCE = ("const i = document.querySelector('.viewer > img:not(.hidden)');"
                "return i && i.complete && i.naturalWidth ? i.getAttribute('src') : null")
# The start-up trace's word on the first request of the picture made ahead.
FIRST_REQUEST = re.compile(r"^startup-trace \S+ first picture ((?:not )?taken.*)$", re.M)
KEPT = {"x": 40, "y": 30, "decorated": True, "fullscreen": False}


class FirstPictureTest(E2ETestCase):
    def test_the_pages_first_request_takes_the_picture_made_ahead(self):
        # 1920 x 1080 screen at scale 1: the window's long side with room for a wheel step,
        # rounded up to 64, or the screen's box when the window takes the screen.
        cases = (
            ("the default window", None, 1408),
            ("a kept 1000 x 700 window", dict(KEPT, width=1000, height=700, maximized=False), 1152),
            ("a kept maximised window", dict(KEPT, width=1200, height=800, maximized=True), 1920),
        )
        for what, kept, box in cases:
            with self.subTest(what):
                self.profile = Profile()
                self.addCleanup(self.profile.cleanup)
                self.profile.extra_env["HMR_STARTUP_TRACE"] = "1"
                self.profile.write_settings({"lang": "de", "openMode": "tabs", "splash": False})
                if kept:
                    with open(os.path.join(self.profile.settings_dir, ".window-state.json"), "w",
                              encoding="utf-8") as f:
                        json.dump({"main": kept}, f)
                photo = os.path.join(self.profile.root, "photo.jpg")
                ffmpeg("-f", "lavfi", "-i", "color=steelblue:s=3000x2000", "-frames:v", "1", photo)

                session = self.session("--new-instance", photo)
                self.assertEqual(session.execute("return window.__HMR_FIRST_PICTURE"),
                                 {"path": photo, "box": box})
                told = wait_until(lambda: FIRST_REQUEST.search(session.output()), 20)
                self.assertIsNotNone(told, session.output())
                self.assertEqual(told.group(1), "taken")
                source = wait_until(lambda: session.execute(SHOWN_SOURCE), 10)
                self.assertIsNotNone(source)
                self.assertTrue(source.endswith(f"&s={box}"), source)
                session.close()
