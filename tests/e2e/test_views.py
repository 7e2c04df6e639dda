"""The views in the real engine: thumbnail requests at the screen's device pixel ratio, drag
reordering of tabs with the real mouse, and the image viewer's wheel zoom, pixel grid, rulers
and guides."""

import os
import subprocess
import time
import unittest
from unittest import mock

from harness import E2ETestCase, make_image, wait_until, xdotool

TAB_NAMES = "return [...document.querySelectorAll('.tab .tab-label > span:last-child')]" \
            ".map(s => s.textContent)"
ACTIVE_TAB = "return document.querySelector('.tab.active .tab-label > span:last-child')" \
             "?.textContent ?? null"
ZOOM = "return document.querySelector('.zoom-label')?.textContent ?? null"


class ViewsTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.pics = os.path.join(self.profile.root, "pics")
        os.makedirs(self.pics)
        self.paths = []
        for name, size, color in (("a.png", "64x48", "red"), ("b.png", "400x300", "green"),
                                  ("c.png", "1600x1200", "blue")):
            path = os.path.join(self.pics, name)
            make_image(path, size, color)
            self.paths.append(path)

    def open(self, settings, paths=None):
        self.profile.write_settings({"lang": "de", "splash": False, **settings})
        session = self.session("--new-instance", *(paths or self.paths))
        # Every item is rendered, or as many as fill the view (a long list renders no more).
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelectorAll('[data-index]').length === arguments[0]"
            " || !!document.querySelector('.tiles-spacer, .list-spacer, .tab-spacer')",
            len(paths or self.paths)), 10))
        return session

    def thumbnail_widths(self, session, selector):
        """The "w" of every loaded thumbnail, once all have loaded."""
        script = (f"const images = [...document.querySelectorAll({selector!r})];"
                  "if (!images.length || images.some(i => !i.complete || !i.naturalWidth))"
                  " return null;"
                  "return images.map(i => new URL(i.src).searchParams.get('w'));")
        return wait_until(lambda: session.execute(script), 10)

    def check_thumbnail_sizes(self, tile_w, list_w):
        session = self.open({"openMode": "tiles", "tileSize": 180})
        self.assertEqual(self.thumbnail_widths(session, ".thumb img"), [tile_w] * 3)
        # The engine reports the laid-out tracks, which the arrow keys count as columns:
        # as many columns of at least 180 pixels (8 apart, 10 of padding) as fit.
        tracks, width = session.execute(
            "const g = document.querySelector('.tiles');"
            "return [getComputedStyle(g).gridTemplateColumns.trim().split(/\\s+/).length,"
            " g.clientWidth]")
        self.assertEqual(tracks, (width - 20 + 8) // (180 + 8))
        session.execute("document.querySelectorAll('.seg button')[3].click()")
        self.assertEqual(self.thumbnail_widths(session, ".c-thumb img"), [list_w] * 3)
        return session

    def test_thumbnails_are_asked_for_in_device_pixels(self):
        session = self.check_thumbnail_sizes("256", "64")
        self.assertEqual(session.execute("return window.devicePixelRatio"), 1)

    def test_thumbnails_at_twice_the_pixel_density(self):
        with mock.patch.dict(os.environ, {"GDK_SCALE": "2"}):
            session = self.check_thumbnail_sizes("512", "128")
        self.assertEqual(session.execute("return window.devicePixelRatio"), 2)

    # ---- drag reordering with the mouse -----------------------------------------------------

    def screen_point(self, session, selector, fraction=0.5):
        """Screen coordinates of a point across the element, at mid-height."""
        box = session.execute(
            f"const r = document.querySelector({selector!r}).getBoundingClientRect();"
            "return [r.left + r.width * arguments[0], r.top + r.height / 2]", fraction)
        window = xdotool("search", "--onlyvisible", "--name", "Tarqel Halvenmoor").split()[0]
        geometry = dict(line.strip().split(": ", 1) for line in
                        xdotool("getwindowgeometry", window).splitlines()[1:])
        left, top = map(int, geometry["Position"].split()[0].split(","))
        return round(left + box[0]), round(top + box[1])

    def hover(self, session, point):
        """Moves the mouse to the point and waits until the page has seen it there."""
        session.execute("window.__hovered = false;"
                        "addEventListener('pointermove', () => { window.__hovered = true; },"
                        " { once: true })")
        for dx in range(1, 20):
            xdotool("mousemove", point[0] - dx % 2, point[1])
            if wait_until(lambda: session.execute("return window.__hovered"), 0.2):
                return
        self.fail("the page never saw the pointer")

    def wheel_up(self, session, total):
        """Turns the wheel until the page has seen `total` wheel events in all. The X server
        may drop a synthetic wheel click, so each is repeated until the page counts it."""
        session.execute("if (window.__wheels === undefined) { window.__wheels = 0;"
                        " addEventListener('wheel', () => window.__wheels++, true); }")
        for _ in range(total * 5):
            seen = session.execute("return window.__wheels")
            if seen >= total:
                break
            xdotool("click", 4)
            wait_until(lambda: session.execute("return window.__wheels") > seen, 0.5)
        self.assertEqual(session.execute("return window.__wheels"), total)

    def drag(self, start, end, steps=8):
        xdotool("mousemove", *start)
        xdotool("mousedown", 1)
        for step in range(1, steps + 1):
            xdotool("mousemove", round(start[0] + (end[0] - start[0]) * step / steps),
                    round(start[1] + (end[1] - start[1]) * step / steps))
            time.sleep(0.03)
        xdotool("mouseup", 1)
        time.sleep(0.3)

    def test_dragging_a_tab_moves_it_and_keeps_the_active_one(self):
        session = self.open({"openMode": "tabs", "sortKey": "name"})
        self.assertEqual(session.execute(TAB_NAMES), ["a.png", "b.png", "c.png"])
        self.assertEqual(session.execute(ACTIVE_TAB), "a.png")

        # A press that moves less than 6 pixels is a click on the tab.
        second = self.screen_point(session, ".tab[data-index='1']")
        self.drag(second, (second[0] + 4, second[1]), steps=2)
        self.assertEqual(session.execute(TAB_NAMES), ["a.png", "b.png", "c.png"])
        self.assertEqual(session.execute(ACTIVE_TAB), "b.png")

        # The first tab onto the right half of the last one goes to the end; the click the
        # engine sends after the release selects nothing.
        first = self.screen_point(session, ".tab[data-index='0']", 0.3)
        last = self.screen_point(session, ".tab[data-index='2']", 0.75)
        self.drag(first, last)
        self.assertEqual(session.execute(TAB_NAMES), ["b.png", "c.png", "a.png"])
        self.assertEqual(session.execute(ACTIVE_TAB), "b.png")
        self.assertEqual(session.execute(
            "return document.querySelectorAll('.drag-source, .drop-before, .drop-after').length"
            " + document.body.classList.contains('reordering')"), 0)
        self.assertEqual(
            session.execute("return document.querySelector('.sort-select select').value"), "")

    def test_a_tabs_close_button_never_starts_a_drag(self):
        session = self.open({"openMode": "tabs"})
        close = self.screen_point(session, ".tab[data-index='0'] .tab-close")
        target = self.screen_point(session, ".tab[data-index='2']", 0.75)
        self.drag(close, target)
        self.assertEqual(session.execute(TAB_NAMES), ["a.png", "b.png", "c.png"])

    def test_a_row_dragged_to_the_lists_top_edge_scrolls_it_up(self):
        paths = []
        for number in range(40):
            path = os.path.join(self.pics, f"r{number:02}.png")
            os.link(self.paths[0], path)
            paths.append(path)
        session = self.open({"openMode": "list"}, paths)
        session.execute("document.querySelector('.list-body').scrollTop = 400")
        # The page's own record of the moves it got: the engine merges quick moves, so the
        # scrolling is checked against the moves that arrived, 16 pixels for each in the band.
        session.execute(
            "window.__moves = []; const list = document.querySelector('.list-body');"
            "addEventListener('pointermove', e => window.__moves.push("
            "[e.clientY - list.getBoundingClientRect().top, list.scrollTop]), true)")
        start = self.screen_point(session, "tbody tr[data-index='20']", 0.3)
        top = round(session.execute(
            "return document.querySelector('.list-body').getBoundingClientRect().top"))
        xdotool("mousemove", *start)
        xdotool("mousedown", 1)
        try:
            for y in range(start[1], top + 60, -20):  # toward the top, outside the band
                xdotool("mousemove", start[0], y)
                time.sleep(0.05)
            for step in range(3):
                xdotool("mousemove", start[0] + step, top + 20)
                time.sleep(0.15)
            last_in_band = ("const m = window.__moves;"
                            "return m.length > 0 && m[m.length - 1][0] < 36")
            self.assertTrue(wait_until(lambda: session.execute(last_in_band), 20))
            # A last move below the band: moves arrive in order, so once it is there every
            # move before it has been handled (or merged into it).
            xdotool("mousemove", start[0] + 3, top + 60)
            self.assertTrue(wait_until(lambda: not session.execute(last_in_band), 20))
            moves, final = session.execute(
                "return [window.__moves, document.querySelector('.list-body').scrollTop]")
        finally:
            xdotool("mouseup", 1)
        in_band = [move for move in moves if move[0] < 36]
        self.assertTrue(in_band)
        # Each move's scroll position is read before the page handles it.
        self.assertEqual(moves[0][1], 400)
        self.assertEqual(final, 400 - 16 * len(in_band))

    # ---- the image viewer -------------------------------------------------------------------

    def test_wheel_zooms_at_the_pointer_and_grid_shows_above_400_percent(self):
        session = self.open({"openMode": "tabs", "rulers": True}, [self.paths[0]])
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelector('.viewer > img:not(.hidden)') !== null"), 10))
        self.assertEqual(session.execute(ZOOM), "100 %")
        centre = self.screen_point(session, ".viewer")
        self.hover(session, centre)
        self.wheel_up(session, 1)
        self.assertEqual(session.execute(ZOOM), "115 %")
        self.assertEqual(session.execute("return document.scrollingElement.scrollTop"), 0)
        self.assertEqual(session.execute(
            "return document.querySelector('.pixel-grid')"), None)

        self.wheel_up(session, 11)
        self.assertTrue(wait_until(lambda: session.execute(ZOOM) == "465 %", 5))
        image = session.execute(
            "const i = document.querySelector('.viewer > img');"
            "return [i.classList.contains('pixelated'), parseFloat(i.style.width)]")
        self.assertEqual(image[0], True)
        self.assertAlmostEqual(image[1], 64 * 1.15 ** 11, places=2)
        # The grid is drawn: some of its pixels are not transparent.
        drawn = wait_until(lambda: session.execute(
            "const c = document.querySelector('.pixel-grid');"
            "if (!c || !c.width) return 0;"
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "let n = 0; for (let k = 3; k < d.length; k += 4) if (d[k]) n++; return n;"), 5)
        self.assertTrue(drawn)

    def test_a_guide_pulled_from_the_left_ruler_and_one_dropped_back(self):
        session = self.open({"openMode": "tabs", "rulers": True, "guides": False},
                            [self.paths[1]])
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelector('.viewer > img:not(.hidden)') !== null"), 10))
        ruler = self.screen_point(session, ".ruler-v")
        viewer = self.screen_point(session, ".viewer")
        self.drag(ruler, viewer)
        guides = session.execute(
            "return [...document.querySelectorAll('.guide-v')].map(g => g.style.left)")
        self.assertEqual(len(guides), 1)
        self.assertEqual(session.execute(
            "return document.querySelector('.guide-v').classList.contains('active')"), True)

        # A press on the top ruler released there creates a guide and drops it at once.
        top = self.screen_point(session, ".ruler-h")
        self.drag(top, (top[0] + 1, top[1]), steps=1)
        self.assertEqual(session.execute("return document.querySelectorAll('.guide-h').length"),
                         0)
        self.assertEqual(session.execute("return document.querySelectorAll('.guide-v').length"),
                         1)

        # Both rulers are painted in the light theme's colours.
        corner_colours = ("return [...document.querySelectorAll('.ruler')].map(c => c.width ?"
                          " [...c.getContext('2d').getImageData(2, 2, 1, 1).data] : null)")
        light = [0xf3, 0xf4, 0xf6, 255]
        self.assertTrue(wait_until(lambda: session.execute(corner_colours) == [light, light], 5))

        # A theme switch repaints them without any pointer movement.
        session.execute("document.querySelector('[title=\"Dunkles Design\"]').click()")
        dark = [0x26, 0x28, 0x2c, 255]
        self.assertTrue(wait_until(lambda: session.execute(corner_colours) == [dark, dark], 5))


if __name__ == "__main__":
    unittest.main()
