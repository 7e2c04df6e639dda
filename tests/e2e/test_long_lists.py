"""Long lists: only the tabs, tiles or rows near the viewport are in the page. A folder of 2,000
files in the overview steps with End, Home and the arrow keys; with 252 files the active item is
drawn inside its view after stepping round the ends, after a file joins at the end and after a
change of the open mode, and the wheel scrolls the tab strip to its last tab."""

import os
import subprocess
import unittest

from harness import (E2ETestCase, main_window_id, make_image, make_png_folder, wait_until,
                     xdotool)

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
        session.painted()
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


SHORT = 252

# The active item's element in the view `box`, and whether it lies wholly inside the box (the
# list's header and padding aside), along both axes; null while it is not drawn.
DRAWN = """
const box = document.querySelector(arguments[0]);
if (!box) return {index: null, view: null};
const active = box.querySelector('.active[data-index]');
if (!active) return {index: null, view: arguments[0]};
const outer = box.getBoundingClientRect();
const inner = active.getBoundingClientRect();
return {index: Number(active.dataset.index), view: arguments[0],
        inView: inner.left >= outer.left - 1 && inner.right <= outer.right + 1 &&
                inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1};
"""

VIEWS = {"tabs": ".tabbar", "tiles": ".tiles", "list": ".list-body"}
MODE_LABELS = {"tabs": "Tabs", "tiles": "Kacheln", "list": "Liste"}


class ActiveItemDrawnTest(E2ETestCase):
    """Real key presses, clicks and wheel turns through the X server."""

    def open_folder(self, mode, hand_over=False):
        self.folder = make_png_folder(os.path.join(self.profile.root, "pics"), SHORT)
        self.profile.write_settings({"lang": "de", "splash": False, "openMode": mode})
        # Without --new-instance the program is the running instance a second launch hands to.
        args = (self.folder,) if hand_over else ("--new-instance", self.folder)
        session = self.session(*args)
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelector('.statusbar').textContent.includes(arguments[0])"
            " && document.querySelector('.active[data-index]') !== null", f"/ {SHORT}"), 20))
        self.window = main_window_id()
        return session

    def press(self, *keys, repeat=1):
        xdotool("windowfocus", "--sync", self.window)
        xdotool("key", "--clearmodifiers", "--delay", "15", "--repeat", repeat, *keys)

    def click_mode(self, session, mode):
        x, y = session.execute(
            "const b = [...document.querySelectorAll('.seg button')]"
            ".find(b => b.title === arguments[0]).getBoundingClientRect();"
            "return [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)]",
            MODE_LABELS[mode])
        xdotool("mousemove", "--window", self.window, x, y, "click", "1")

    def assert_drawn(self, session, mode, index, what):
        """Waits until the item at `index` is active and drawn wholly inside the view of `mode`."""
        wanted = {"index": index, "view": VIEWS[mode], "inView": True}
        state = wait_until(lambda: (lambda s: s if s == wanted else None)(
            session.execute(DRAWN, VIEWS[mode])), 5)
        self.assertIsNotNone(state, f"{what}: item {index} is not drawn in view: "
                                    f"{session.execute(DRAWN, VIEWS[mode])}")

    def test_tabs_step_round_both_ends_and_the_wheel_reaches_the_last(self):
        session = self.open_folder("tabs")
        self.assert_drawn(session, "tabs", 0, "start")
        self.press("ctrl+shift+Tab")
        self.assert_drawn(session, "tabs", SHORT - 1, "Ctrl+Shift+Tab from the first tab")
        self.press("ctrl+Tab")
        self.assert_drawn(session, "tabs", 0, "Ctrl+Tab from the last tab")
        extent = session.execute(
            "const s = document.querySelector('.tabbar');"
            "const t = s.querySelector('.tab').getBoundingClientRect().width;"
            "return [s.scrollWidth, t * arguments[0]]", SHORT)
        self.assertGreaterEqual(extent[0], extent[1], "the strip's scroll width leaves tabs out")
        # A vertical wheel over the strip scrolls it sideways, all the way to the last tab.
        x, y = session.execute(
            "const r = document.querySelector('.tabbar').getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]")
        xdotool("mousemove", "--window", self.window, x, y)
        end_scroll = ("const s = document.querySelector('.tabbar');"
                      "return s.scrollWidth - s.clientWidth - s.scrollLeft")
        for _ in range(40):
            if session.execute(end_scroll) <= 1:
                break
            xdotool("click", "--repeat", "50", "--delay", "2", "5")
        self.assertLessEqual(session.execute(end_scroll), 1, "the wheel stops before the end")
        last = session.execute(
            "const s = document.querySelector('.tabbar').getBoundingClientRect();"
            "const t = document.querySelector(`.tab[data-index='${arguments[0]}']`);"
            "if (!t) return null; const r = t.getBoundingClientRect();"
            "return r.left >= s.left - 1 && r.right <= s.right + 1", SHORT - 1)
        self.assertTrue(last, "the last tab is not drawn at the strip's end")

    def late_file(self):
        late = os.path.join(self.profile.root, "late", "zz-late.png")
        os.makedirs(os.path.dirname(late))
        make_image(late)
        return late

    def second_launch_adds_at_the_end(self, mode):
        late = self.late_file()
        session = self.open_folder(mode, hand_over=True)
        self.assertEqual(self.start(late).wait(timeout=15), 0)
        self.assert_drawn(session, mode, SHORT, "after a second launch")

    def test_a_second_launch_draws_its_file_at_the_end_of_the_tabs(self):
        self.second_launch_adds_at_the_end("tabs")

    def test_a_second_launch_draws_its_file_at_the_end_of_the_list(self):
        self.second_launch_adds_at_the_end("list")

    def test_a_pasted_file_is_drawn_at_the_end_of_the_tiles(self):
        late = self.late_file()
        session = self.open_folder("tiles")
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        owner.stdin.write(late.encode())
        owner.stdin.close()
        self.addCleanup(lambda: (owner.terminate(), owner.wait()))
        self.assertTrue(wait_until(lambda: subprocess.run(
            ["xclip", "-o", "-selection", "clipboard"], capture_output=True).stdout
            == late.encode(), 5))
        self.press("ctrl+v")
        self.assert_drawn(session, "tiles", SHORT, "after Ctrl+V")

    def test_a_change_of_mode_draws_the_active_item(self):
        session = self.open_folder("list")
        self.press("End")
        self.press("Up", repeat=24)
        self.assert_drawn(session, "list", 227, "End and 24 times up")
        self.click_mode(session, "tabs")
        self.assert_drawn(session, "tabs", 227, "list to tabs")
        self.press("ctrl+Tab", repeat=SHORT - 227 + 51)
        self.assert_drawn(session, "tabs", 51, "stepping on in the tabs")
        self.click_mode(session, "tiles")
        self.assert_drawn(session, "tiles", 51, "tabs to tiles")
        self.click_mode(session, "list")
        self.assert_drawn(session, "list", 51, "tiles to list")


if __name__ == "__main__":
    unittest.main()
