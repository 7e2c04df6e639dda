"""Pictures that leave the page let go of their decoded pixels at once: the picture elements of
a closed tab (its thumbnail and the single view's picture) and of tiles scrolled out of the
overview are given an empty source as they go, instead of keeping their pictures until the
script engine next collects them. And once the workspace empties, or many have gone, the
engine's web process is asked to give back what it still keeps of them."""

import os
import re
import time
import unittest

from harness import E2ETestCase, make_png_folder, wait_until

# The start-up trace's word on each release of the engine's memory.
RELEASE = re.compile(r"^startup-trace \S+ (engine memory (?:not )?released)$", re.M)

# Holds on to elements the page is about to drop, so the test can look at them afterwards.
HOLD = """
const found = document.querySelector(arguments[0]);
if (!found || !found.complete || found.naturalWidth === 0) return false;
(window.__held ??= {})[arguments[0]] = found;
return true;
"""
HELD_SOURCE = "const held = window.__held[arguments[0]]; return [held.isConnected, held.src];"


class PicturesLetGoTest(E2ETestCase):
    def released(self, session, selector):
        return wait_until(lambda: (lambda s: not s[0] and s[1] == "data:,")(
            session.execute(HELD_SOURCE, selector)), 10)

    def test_a_closed_tab_lets_go_of_its_thumbnail_and_its_picture(self):
        folder = make_png_folder(os.path.join(self.profile.root, "pics"), 3)
        self.profile.write_settings({"lang": "de", "splash": False, "openMode": "tabs"})
        session = self.session("--new-instance", *sorted(
            os.path.join(folder, name) for name in os.listdir(folder)))
        for selector in (".tab.active img", ".viewer img"):
            self.assertTrue(wait_until(lambda: session.execute(HOLD, selector), 20), selector)
        session.execute("document.querySelector('.tab.active .tab-close').click()")
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelectorAll('.tab').length") == 2, 10))
        for selector in (".tab.active img", ".viewer img"):
            self.assertTrue(self.released(session, selector),
                            f"{selector}: {session.execute(HELD_SOURCE, selector)}")
        # The tabs left keep their thumbnails.
        self.assertTrue(wait_until(lambda: session.execute(
            "return [...document.querySelectorAll('.tab img')].every(i => i.src.includes('w=64'))"
            " && document.querySelectorAll('.tab img').length === 2"), 10))

    def test_a_tile_scrolled_out_of_the_overview_lets_go_of_its_thumbnail(self):
        folder = make_png_folder(os.path.join(self.profile.root, "pics"), 600)
        self.profile.write_settings({"lang": "de", "splash": False, "openMode": "tiles",
                                     "tileSize": 120})
        self.profile.extra_env["HMR_STARTUP_TRACE"] = "1"
        session = self.session("--new-instance", folder)
        self.assertTrue(wait_until(lambda: session.execute(HOLD, ".tile img"), 20))
        session.execute("const t = document.querySelector('.tiles'); t.scrollTop = t.scrollHeight;")
        self.assertTrue(self.released(session, ".tile img"),
                        session.execute(HELD_SOURCE, ".tile img"))
        # Hundreds let go while the folder stays open, page by page: the engine gives them back too.
        for _ in range(6):
            session.execute("const t = document.querySelector('.tiles'); t.scrollTop = 0;")
            self.assertTrue(wait_until(lambda: session.execute(HOLD, ".tile img"), 20))
            session.execute("const t = document.querySelector('.tiles');"
                            " t.scrollTop = t.scrollHeight;")
            self.assertTrue(self.released(session, ".tile img"))
        self.assertTrue(wait_until(lambda: RELEASE.findall(session.output()), 10),
                        session.output())
        self.assertEqual(RELEASE.findall(session.output()), ["engine memory released"])

    def test_an_emptied_workspace_has_the_engine_give_its_memory_back(self):
        folder = make_png_folder(os.path.join(self.profile.root, "pics"), 3)
        paths = sorted(os.path.join(folder, name) for name in os.listdir(folder))
        self.profile.extra_env["HMR_STARTUP_TRACE"] = "1"
        self.profile.write_settings({"lang": "de", "splash": False, "openMode": "tabs"})
        session = self.session("--new-instance", *paths)
        releases = lambda: RELEASE.findall(session.output())  # noqa: E731
        tabs = lambda: session.execute("return document.querySelectorAll('.tab').length")  # noqa: E731
        close_all = ("document.querySelectorAll('.tab-close').forEach(b => b.click());"
                     "return document.querySelectorAll('.tab').length")
        self.assertTrue(wait_until(lambda: tabs() == 3, 20))
        self.assertTrue(wait_until(lambda: session.execute(HOLD, ".viewer img"), 20))
        self.assertEqual(releases(), [], "nothing is released while the page shows pictures")

        self.assertEqual(session.execute(close_all), 0)
        self.assertTrue(wait_until(lambda: releases(), 10), session.output())
        self.assertEqual(releases(), ["engine memory released"])

        # Files opened again before the release is due call it off.
        session.execute("window.__hmrEmit('open-paths', JSON.stringify(arguments[0]))", paths)
        self.assertTrue(wait_until(lambda: tabs() == 3, 20))
        session.execute(close_all)
        session.execute("window.__hmrEmit('open-paths', JSON.stringify(arguments[0]))", paths[:1])
        self.assertTrue(wait_until(lambda: tabs() == 1, 20))
        time.sleep(3.5)  # no event says that nothing happened: longer than the quiet before it
        self.assertEqual(releases(), ["engine memory released"])


if __name__ == "__main__":
    unittest.main()
