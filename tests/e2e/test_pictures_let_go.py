"""Pictures that leave the page let go of their decoded pixels at once: the picture elements of
a closed tab (its thumbnail and the single view's picture) and of tiles scrolled out of the
overview are given an empty source as they go, instead of keeping their pictures until the
script engine next collects them."""

import os
import unittest

from harness import E2ETestCase, make_png_folder, wait_until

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
        session = self.session("--new-instance", folder)
        self.assertTrue(wait_until(lambda: session.execute(HOLD, ".tile img"), 20))
        session.execute("const t = document.querySelector('.tiles'); t.scrollTop = t.scrollHeight;")
        self.assertTrue(self.released(session, ".tile img"),
                        session.execute(HELD_SOURCE, ".tile img"))


if __name__ == "__main__":
    unittest.main()
