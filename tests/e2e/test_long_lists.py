"""A folder of 2,000 files in the overview: only the tiles or rows near the viewport are in the
page, and stepping with End, Home and the arrow keys keeps the active one in view."""

import os
import time
import unittest

from harness import E2ETestCase, make_png_folder, wait_until

COUNT = 2000

# The active element, whether it lies wholly inside the scrolling box, and the box's scroll.
ACTIVE = """
const box = document.querySelector(arguments[0]);
const active = box.querySelector('.active[data-index]');
if (!active) return null;
const outer = box.getBoundingClientRect();
const inner = active.getBoundingClientRect();
return {index: Number(active.dataset.index), scroll: box.scrollTop,
        inView: inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1};
"""


class LongListsTest(E2ETestCase):
    def open_folder(self, mode):
        folder = make_png_folder(os.path.join(self.profile.root, "pics"), COUNT)
        self.profile.write_settings({"lang": "de", "splash": False, "openMode": mode,
                                     "tileSize": 120})
        session = self.session("--new-instance", folder)
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelector('.active[data-index]') !== null"), 20))
        # A long folder joins the list in parts: End goes to the last item there is so far.
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelector('.statusbar').textContent.includes(arguments[0])",
            f"/ {COUNT}"), 20))
        return session

    def keys(self, session, *keys):
        actions = []
        for key in keys:
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        session._request("POST", f"/session/{session.id}/actions",
                         {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})

    def active_after(self, session, box, keys, index):
        """Presses the keys and waits until the item at `index` is active; returns its state."""
        self.keys(session, *keys)
        state = wait_until(lambda: (lambda s: s if s and s["index"] == index else None)(
            session.execute(ACTIVE, box)), 5)
        self.assertIsNotNone(state, f"{keys} did not activate {index}: "
                                    f"{session.execute(ACTIVE, box)}")
        # The scroll into view may follow the activation by a frame.
        time.sleep(0.15)
        return session.execute(ACTIVE, box)

    def step_through(self, session, box, row_step):
        rendered = session.execute("return document.querySelectorAll('[data-index]').length")
        self.assertLess(rendered, 400, "every item is rendered")

        end = self.active_after(session, box, ["\uE010"], COUNT - 1)  # End
        self.assertTrue(end["inView"], end)
        scroll = session.execute(f"const b = document.querySelector({box!r});"
                                 "return b.scrollHeight - b.clientHeight - b.scrollTop")
        self.assertLessEqual(scroll, 12, "End leaves the list scrolled to its end (but padding)")

        up = self.active_after(session, box, ["\uE013"], COUNT - 1 - row_step)  # ArrowUp
        self.assertTrue(up["inView"], up)
        self.assertEqual(up["scroll"], end["scroll"], "a step within the view scrolls nothing")

        home = self.active_after(session, box, ["\uE011"], 0)  # Home
        self.assertTrue(home["inView"], home)
        self.assertLess(home["scroll"], 40)

        state = self.active_after(session, box, ["\uE015"] * 40, 40 * row_step)  # ArrowDown
        self.assertTrue(state["inView"], state)
        self.assertGreater(state["scroll"], 0)
        # Scrolled with the least movement: the active row sits at the bottom edge.
        bottom_gap = session.execute(
            f"const b = document.querySelector({box!r});"
            "const a = b.querySelector('.active[data-index]');"
            "return b.getBoundingClientRect().bottom - a.getBoundingClientRect().bottom")
        self.assertLess(bottom_gap, 40, "the view moved further than needed")

    def test_tiles_step_with_end_home_and_arrows(self):
        session = self.open_folder("tiles")
        columns = session.execute(
            "return getComputedStyle(document.querySelector('.tiles'))"
            ".gridTemplateColumns.trim().split(/\\s+/).length")
        self.assertGreater(columns, 1)
        right = self.active_after(session, ".tiles", ["\uE014"] * 3, 3)  # ArrowRight
        self.assertEqual(right["scroll"], 0)
        self.step_through(session, ".tiles", columns)

    def test_list_steps_with_end_home_and_arrows(self):
        session = self.open_folder("list")
        self.step_through(session, ".list-body", 1)


if __name__ == "__main__":
    unittest.main()
