"""The page's layout measured in the real engine: element boxes and the colour of single pixels,
not screenshot comparisons. The tool bar and the media bar at every width from the window's
least to 1,600 px in both languages, the list's active row and header line while it scrolls, and
the active tab joining the stage."""

import os
import subprocess
import tempfile
import time

from harness import E2ETestCase, ffmpeg, main_window_id, make_image, wait_until, xdotool

# Waits until the page has the window width arguments[0] and its boxes have settled (the same in
# two frames running), then reports every fault of the tool bar and the media bar: a control
# outside the window or its bar, squeezed, cut by a parent or overlapping another; the tool bar
# over the stage; and a tool bar on more rows than its controls need with the mode labels hidden.
SWEEP = r"""
const width = arguments[0], done = arguments[arguments.length - 1];
const visible = e => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
const nameOf = e => e.title || e.getAttribute('aria-label') || e.textContent.trim() || e.className || e.tagName;

function controlFaults(bar, selector) {
  const faults = [];
  const outer = bar.getBoundingClientRect();
  const controls = [...bar.querySelectorAll(selector)].filter(visible);
  const rects = controls.map(e => e.getBoundingClientRect());
  controls.forEach((e, i) => {
    const r = rects[i], name = nameOf(e);
    if (r.left < -0.5 || r.right > innerWidth + 0.5) faults.push(name + ' outside the window');
    if (r.left < outer.left - 0.5 || r.right > outer.right + 0.5 ||
        r.top < outer.top - 0.5 || r.bottom > outer.bottom + 0.5) faults.push(name + ' outside its bar');
    if (r.width < 8 || r.height < 8) faults.push(name + ' squeezed');
    for (let p = e.parentElement; p && p !== bar.parentElement; p = p.parentElement) {
      const c = p.getBoundingClientRect();
      if (getComputedStyle(p).overflow !== 'visible' &&
          (r.left < c.left - 0.5 || r.right > c.right + 0.5)) faults.push(name + ' cut off');
    }
    rects.forEach((o, j) => {
      if (j > i && !controls[j].contains(e) && !e.contains(controls[j]) &&
          r.left < o.right - 0.5 && o.left < r.right - 0.5 &&
          r.top < o.bottom - 0.5 && o.top < r.bottom - 0.5)
        faults.push(name + ' overlaps ' + nameOf(controls[j]));
    });
  });
  return faults;
}

// The widths the open-mode labels take in the row (0 for a hidden label).
function labelWidths(bar) {
  return [...bar.querySelectorAll('.seg button')].map(button => {
    const walker = document.createTreeWalker(button, NodeFilter.SHOW_TEXT);
    let text = 0;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      text += range.getBoundingClientRect().width;
    }
    return text > 0 ? text + parseFloat(getComputedStyle(button).columnGap || '0') : 0;
  });
}

function toolbar() {
  const bar = document.querySelector('.toolbar');
  const faults = controlFaults(bar, 'button, select, input, .zoom-label');
  const stage = document.querySelector('.stage').getBoundingClientRect();
  if (bar.getBoundingClientRect().bottom > stage.top + 0.5) faults.push('tool bar over the stage');
  const items = [...bar.querySelectorAll(':scope > .tool-side > *')].filter(visible);
  const centres = items.map(e => { const r = e.getBoundingClientRect(); return (r.top + r.bottom) / 2; })
    .sort((a, b) => a - b);
  const rows = centres.filter((c, i) => i === 0 || c - centres[i - 1] > 8).length;
  const style = getComputedStyle(bar);
  const room = bar.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const ends = new Set([...bar.querySelectorAll('.tool-side.end > :first-child')]);
  const labels = labelWidths(bar);
  let need = parseFloat(style.columnGap) * (items.length - 1) - labels.reduce((a, b) => a + b, 0);
  for (const e of items) {
    const s = getComputedStyle(e);
    need += e.getBoundingClientRect().width + parseFloat(s.marginRight) +
      (ends.has(e) ? 0 : parseFloat(s.marginLeft));
  }
  if (rows > 1 && need <= room + 0.5)
    faults.push(`${rows} rows where the icons alone take ${Math.ceil(need)} of ${room} px`);
  return {faults, rows, labels: labels.every(w => w > 0) ? 'shown' : labels.some(w => w > 0) ? 'some' : 'hidden'};
}

function measure() {
  const bar = toolbar();
  const media = document.querySelector('.mediabar');
  const mediaFaults = media ? controlFaults(media, 'button, input, .mb-title, .mb-seek > span') : ['no media bar'];
  return {faults: [...bar.faults, ...mediaFaults.map(f => 'media bar: ' + f)], rows: bar.rows, labels: bar.labels};
}

let last = '', frames = 0;
function settle() {
  if (++frames > 300) return done({faults: ['the page did not settle at ' + innerWidth + ' px'], rows: 0, labels: ''});
  if (innerWidth === width) {
    const now = JSON.stringify(measure());
    if (now === last) return done(JSON.parse(now));
    last = now;
  }
  requestAnimationFrame(settle);
}
settle();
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
        session.painted()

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

    def test_tool_bar_and_media_bar_fit_every_width_in_both_languages(self):
        paths = self.pictures(3, size="800x600")
        song = os.path.join(self.pics, "song.mp3")
        ffmpeg("-f", "lavfi", "-i", "sine=d=4", "-c:a", "libmp3lame", song)
        for lang in ("de", "en"):
            for mode in ("tabs", "tiles"):
                # The single view of a picture has the most tools; the overview has the tile
                # size and the sort controls. The song brings the media bar.
                session = self.open({"lang": lang, "openMode": mode}, [*paths, song])
                self.assertTrue(wait_until(lambda: session.execute(
                    "return document.querySelectorAll('[data-index]').length === 4"
                    " && !!document.querySelector('.mediabar')"), 10))
                rows = {}
                for width in range(480, 1601, 20):
                    xdotool("windowsize", "--sync", self.window, width, 700)
                    state = session.execute_async(SWEEP, width, timeout=10)
                    where = f"{lang}, {mode}, {width} px"
                    self.assertEqual(state["faults"], [], where)
                    if width <= 1100:
                        self.assertEqual(state["labels"], "hidden", f"mode labels at {where}")
                    self.assertNotEqual(state["labels"], "some", f"mode labels at {where}")
                    if rows:
                        narrower = rows[max(rows)]
                        self.assertLessEqual(state["rows"], narrower,
                                             f"{where} takes more rows than {width - 20} px")
                    rows[width] = state["rows"]
                self.assertEqual(state["labels"], "shown", f"mode labels at {lang}, {mode}, 1600 px")
                self.assertEqual(rows[1600], 1, f"{lang}, {mode}")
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
        session.painted()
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
            session.painted()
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
