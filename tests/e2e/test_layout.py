"""The page's layout measured in the real engine: element boxes and the colour of single pixels,
not screenshot comparisons. The tool bar at narrow widths in both languages, the list's active
row and header line while it scrolls, and the active tab joining the stage."""

import os
import subprocess
import tempfile
import time

from harness import E2ETestCase, main_window_id, make_image, wait_until, xdotool

# Every control of the tool bar that lies outside the window, is cut by a parent, or overlaps
# another; empty when everything can be reached and read.
TOOLBAR_FAULTS = """
const bar = document.querySelector('.toolbar');
const controls = [...bar.querySelectorAll('button, select, input, .zoom-label')]
  .filter(e => e.getClientRects().length > 0);
const faults = [];
const rects = controls.map(e => e.getBoundingClientRect());
controls.forEach((e, i) => {
  const r = rects[i];
  const name = e.title || e.textContent.trim() || e.tagName;
  if (r.left < 0 || r.right > innerWidth + 0.5) faults.push(name + ' outside the window');
  if (r.width < 8 || r.height < 8) faults.push(name + ' squeezed');
  for (let p = e.parentElement; p && p !== document.body; p = p.parentElement) {
    const c = p.getBoundingClientRect();
    if (getComputedStyle(p).overflow !== 'visible' &&
        (r.left < c.left - 0.5 || r.right > c.right + 0.5)) faults.push(name + ' cut off');
  }
  rects.forEach((o, j) => {
    if (j > i && !controls[j].contains(e) && !e.contains(controls[j]) &&
        r.left < o.right - 0.5 && o.left < r.right - 0.5 &&
        r.top < o.bottom - 0.5 && o.top < r.bottom - 0.5)
      faults.push(name + ' overlaps ' + (controls[j].title || controls[j].tagName));
  });
});
const stage = document.querySelector('.stage').getBoundingClientRect();
if (bar.getBoundingClientRect().bottom > stage.top + 0.5) faults.push('tool bar over the stage');
return faults;
"""


class LayoutTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.pics = os.path.join(self.profile.root, "pics")
        os.makedirs(self.pics)

    def pictures(self, count, size="64x48"):
        paths = []
        for i in range(count):
            path = os.path.join(self.pics, f"p{i:03}.png")
            make_image(path, size=size, color=("red", "green", "blue")[i % 3])
            paths.append(path)
        return paths

    def open(self, settings, paths):
        self.profile.write_settings({"splash": False, **settings})
        session = self.session("--new-instance", *paths)
        self.window = main_window_id()
        return session

    def resize(self, session, width, height=700):
        xdotool("windowsize", "--sync", self.window, width, height)
        self.assertTrue(wait_until(lambda: session.execute("return innerWidth") == width, 5))
        time.sleep(0.2)

    def pixel(self, session, x, y):
        """The colour the page shows at (x, y), as "r,g,b". The engine now and then hands out a
        black snapshot while it repaints, so a black pixel is looked at again."""
        colour = "0,0,0"
        with tempfile.TemporaryDirectory() as folder:
            shot = os.path.join(folder, "shot.png")
            for _ in range(10):
                session.screenshot(shot)
                out = subprocess.run(["convert", shot, "-crop", f"1x1+{x}+{y}", "-depth", "8",
                                      "txt:-"], check=True, capture_output=True, text=True).stdout
                colour = out.splitlines()[1].split("(")[1].split(")")[0].replace(" ", "")
                if colour != "0,0,0":
                    break
                time.sleep(0.3)
        return colour

    def css_colour(self, session, variable):
        return session.execute(
            "const e = document.createElement('div');"
            f"e.style.color = 'var({variable})'; document.body.append(e);"
            "const c = getComputedStyle(e).color; e.remove();"
            "return c.match(/\\d+/g).slice(0, 3).join(',')")

    def test_tool_bar_keeps_every_control_reachable(self):
        paths = self.pictures(3, size="800x600")
        for lang in ("de", "en"):
            for mode in ("tabs", "tiles"):
                session = self.open({"lang": lang, "openMode": mode}, paths)
                self.assertTrue(wait_until(lambda: session.execute(
                    "return document.querySelectorAll('[data-index]').length === 3"), 10))
                for width in (480, 760, 1100, 1400):
                    self.resize(session, width)
                    faults = session.execute(TOOLBAR_FAULTS)
                    self.assertEqual(faults, [], f"{lang}, {mode}, {width} px")
                    labels = session.execute(
                        "return [...document.querySelectorAll('.seg button')]"
                        ".map(b => getComputedStyle(b).fontSize)")
                    self.assertEqual(set(labels), {"0px" if width <= 1100 else "13px"},
                                     f"mode labels at {width} px")
                session.close()

    def test_list_active_row_stays_below_the_header_and_the_header_keeps_its_line(self):
        session = self.open({"lang": "de", "openMode": "list"}, self.pictures(60))
        self.resize(session, 900, 500)
        # The list renders the rows that fill its view and a spacer for the others.
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelectorAll('tr[data-index]').length > 0"
            " && !!document.querySelector('tr.list-spacer')"), 10))
        window = self.window
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "End")
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelector('tr.active')?.dataset.index") == "59", 5))
        for _ in range(20):
            xdotool("key", "Up")
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelector('tr.active')?.dataset.index") == "39", 5))
        time.sleep(0.3)
        gap = session.execute(
            "const head = document.querySelector('.list th').getBoundingClientRect();"
            "const row = document.querySelector('tr.active').getBoundingClientRect();"
            "return row.top - head.bottom")
        self.assertGreaterEqual(gap, -0.5, "the active row lies under the header")
        self.assertLess(gap, 1, "the row moved further than needed")
        # The header's bottom line is still drawn under the header after scrolling.
        self.assertGreater(session.execute("return document.querySelector('.list-body').scrollTop"), 0)
        x, y = session.execute(
            "const th = document.querySelector('.list th:nth-child(2)').getBoundingClientRect();"
            "return [Math.round(th.left + th.width / 2), Math.round(th.bottom - 1)]")
        self.assertEqual(self.pixel(session, x, y), self.css_colour(session, "--line"))

    def test_active_tab_joins_the_stage_in_both_themes(self):
        for theme in ("dark", "light"):
            session = self.open({"lang": "de", "openMode": "tabs", "theme": theme},
                                self.pictures(3))
            self.assertTrue(wait_until(lambda: session.execute(
                "return document.querySelectorAll('.tab[data-index]').length === 3"), 10))
            time.sleep(0.3)
            bottom, active_x, other_x = session.execute(
                "const bar = document.querySelector('.tabbar').getBoundingClientRect();"
                "const a = document.querySelector('.tab.active').getBoundingClientRect();"
                "const o = document.querySelector('.tab:not(.active)').getBoundingClientRect();"
                "return [Math.round(bar.bottom - 1), Math.round(a.left + a.width / 2),"
                " Math.round(o.left + o.width / 2)]")
            stage, line = self.css_colour(session, "--stage"), self.css_colour(session, "--line")
            self.assertEqual(self.pixel(session, active_x, bottom), stage, theme)
            self.assertEqual(self.pixel(session, other_x, bottom), line, theme)
            session.close()
