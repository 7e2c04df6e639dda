"""The viewer page's shell in the real engine: key handling (reload keys included), the
context menu, the settings dialog and the slideshow."""

import json
import os
import subprocess
import time
import unittest

from harness import E2ETestCase, make_image, wait_until

# WebDriver key codes.
CONTROL = "\ue009"
ESCAPE = "\ue00c"
ARROW_RIGHT = "\ue014"
F5 = "\ue035"

ACTIVE_TAB = "return document.querySelector('.tab.active')?.dataset.index ?? null"


class ViewerShellTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.pics = os.path.join(self.profile.root, "pics")
        os.makedirs(self.pics)
        self.paths = []
        for name, color in (("a.png", "red"), ("b.png", "green"), ("c.png", "blue")):
            path = os.path.join(self.pics, name)
            make_image(path, color=color)
            self.paths.append(path)

    def open_tabs(self, settings=None):
        self.profile.write_settings({"lang": "de", "openMode": "tabs", "splash": False,
                                     **(settings or {})})
        session = self.session("--new-instance", *self.paths)
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelectorAll('.tab[data-index]').length === 3"), 10))
        # A mark that a reload of the page would wipe out.
        session.execute("window.__shellMark = 'kept'")
        return session

    def keys(self, session, *keys, modifier=None):
        actions = []
        if modifier:
            actions.append({"type": "keyDown", "value": modifier})
        for key in keys:
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        if modifier:
            actions.append({"type": "keyUp", "value": modifier})
        session._request("POST", f"/session/{session.id}/actions",
                         {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        time.sleep(0.2)

    def right_click(self, session, selector):
        box = session.execute(
            f"const r = document.querySelector({json.dumps(selector)}).getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]")
        self.pointer(session, box[0], box[1], button=2)

    def click_entry(self, session, label):
        box = session.execute(
            "const b = [...document.querySelectorAll('.ctx-item')]"
            ".find(b => b.firstElementChild.textContent === arguments[0]).getBoundingClientRect();"
            "return [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)]", label)
        self.pointer(session, box[0], box[1])

    def pointer(self, session, x, y, button=0):
        session._request("POST", f"/session/{session.id}/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": x, "y": y, "origin": "viewport"},
                        {"type": "pointerDown", "button": button},
                        {"type": "pointerUp", "button": button}]}]})
        time.sleep(0.2)

    def settings_file(self):
        with open(os.path.join(self.profile.settings_dir, "settings.json"), encoding="utf-8") as f:
            return json.load(f)

    def test_keys_step_and_never_reload(self):
        session = self.open_tabs()
        self.assertEqual(session.execute(ACTIVE_TAB), "0")
        self.keys(session, ARROW_RIGHT)
        self.assertEqual(wait_until(lambda: session.execute(ACTIVE_TAB) == "1", 5), True)
        self.keys(session, "\ue004", modifier=CONTROL)  # Ctrl+Tab
        self.assertEqual(wait_until(lambda: session.execute(ACTIVE_TAB) == "2", 5), True)
        self.keys(session, "r", modifier=CONTROL)
        self.assertTrue(wait_until(lambda: session.execute(
            "return [...document.querySelectorAll('.icon-btn.active')]"
            ".some(b => b.title.startsWith('Lineale (Ctrl+R)'))"), 5))
        self.keys(session, F5)
        self.assertTrue(wait_until(lambda: session.execute(
            "return [...document.querySelectorAll('.icon-btn.active')]"
            ".some(b => b.title === 'Diashow beenden (F5)')"), 5))
        self.assertEqual(session.execute("return window.__shellMark ?? null"), "kept")
        self.keys(session, "w", modifier=CONTROL)
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelectorAll('.tab[data-index]').length === 2"), 5))
        self.assertEqual(session.execute("return window.__shellMark ?? null"), "kept")

    def test_overview_keys_select_open_and_return(self):
        self.profile.write_settings({"lang": "de", "openMode": "tiles", "splash": False})
        session = self.session("--new-instance", *self.paths)
        active = "return document.querySelector('.tile.active')?.dataset.index ?? null"
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelectorAll('.tile[data-index]').length === 3"), 10))
        for key, expected in ((ARROW_RIGHT, "1"), ("\ue010", "2"), ("\ue011", "0"),
                              ("\ue015", "2")):  # End, Home, ArrowDown clamps to the last
            self.keys(session, key)
            self.assertTrue(wait_until(lambda: session.execute(active) == expected, 5), key)
        self.right_click(session, '.tile[data-index="1"]')
        self.assertEqual(session.execute(
            "return document.querySelector('.ctx-item')?.firstElementChild.textContent"),
            "Anzeigen")
        self.keys(session, ESCAPE)
        self.keys(session, "\ue007")  # Enter
        back = "return !!document.querySelector('.icon-btn[title^=\"Zurück zur Übersicht\"]')"
        self.assertTrue(wait_until(lambda: session.execute(back), 5))
        self.assertFalse(session.execute("return !!document.querySelector('.tiles')"))
        self.keys(session, ESCAPE)
        self.assertTrue(wait_until(lambda: session.execute(
            "return !!document.querySelector('.tiles')"), 5))
        self.assertEqual(session.execute(active), "1")

    def test_single_view_starts_playback_and_names_the_window(self):
        videos = []
        for name in ("v1.mp4", "v2.mp4"):
            path = os.path.join(self.pics, name)
            subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=d=6",
                            "-c:v", "libx264", "-pix_fmt", "yuv420p", path], check=True)
            videos.append(path)
        self.profile.write_settings({"lang": "de", "openMode": "tiles", "splash": False})
        session = self.session("--new-instance", *videos)
        playing = "const v = document.querySelector('video'); return !!v && !v.paused"
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelectorAll('.tile[data-index]').length === 2"), 10))
        time.sleep(1)
        self.assertFalse(session.execute(playing), "the overview starts nothing by itself")
        self.keys(session, "\ue007")  # Enter opens the single view of the first video
        self.assertTrue(wait_until(lambda: session.execute(
            "const v = document.querySelector('video');"
            "return !!v && !v.paused && v.currentTime > 0.3"), 10))
        title = wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--name", "^v1\\.mp4 – Tarqel Halvenmoor$"],
            capture_output=True, text=True).stdout.strip(), 5)
        self.assertTrue(title)

    def test_context_menu_entries_act_on_their_item(self):
        session = self.open_tabs()
        self.right_click(session, '.tab[data-index="1"]')
        labels = wait_until(lambda: session.execute(
            "return [...document.querySelectorAll('.ctx .ctx-item')]"
            ".map(b => b.firstElementChild.textContent)") or None, 5)
        self.assertIsNotNone(labels)
        self.assertEqual(session.execute(ACTIVE_TAB), "1")
        self.assertEqual(labels, [
            "Lineale einblenden", "Hilfslinien ausblenden", "In neuem Fenster öffnen",
            "Im Dateimanager zeigen", "Pfad kopieren", "Tab schliessen"])
        box = session.execute("const r = document.querySelector('.ctx').getBoundingClientRect();"
                              "return [r.right, r.bottom, innerWidth, innerHeight]")
        self.assertLessEqual(box[0], box[2] - 4)
        self.assertLessEqual(box[1], box[3] - 4)

        # Copy path writes the item's path to the system clipboard.
        self.click_entry(session, "Pfad kopieren")
        self.assertFalse(session.execute("return !!document.querySelector('.ctx')"))
        copied = wait_until(lambda: (lambda text: text if text == self.paths[1] else None)(
            subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                           text=True, timeout=5).stdout), 5)
        self.assertEqual(copied, self.paths[1], session.execute(
            "return document.querySelector('.status-msg')?.textContent ?? ''"))

        # Escape closes a menu without acting; the close entry closes its own item.
        self.right_click(session, '.tab[data-index="2"]')
        self.keys(session, ESCAPE)
        self.assertFalse(session.execute("return !!document.querySelector('.ctx')"))
        self.right_click(session, '.tab[data-index="2"]')
        self.click_entry(session, "Tab schliessen")
        self.assertTrue(wait_until(lambda: session.execute(
            "return [...document.querySelectorAll('.tab-label')].map(t => t.textContent.trim())"
            ".join(',') === 'a.png,b.png'"), 5))

    def test_settings_dialog_is_bound_to_the_settings(self):
        session = self.open_tabs()
        self.keys(session, ",", modifier=CONTROL)
        self.assertTrue(wait_until(lambda: session.execute(
            "return !!document.querySelector('.modal[role=dialog]')"), 5))
        version = session.execute("return document.querySelector('.modal > .small').textContent")
        self.assertRegex(version, r"^Tarqel Halvenmoor \d+\.\d+\.\d+ · PNG · JPG")
        # Keys other than Escape do nothing while the dialog is open.
        self.keys(session, ARROW_RIGHT)
        self.assertEqual(session.execute(ACTIVE_TAB), "0")

        session.execute("const s = [...document.querySelectorAll('.modal select')][1];"
                        "s.value = 'en'; s.dispatchEvent(new Event('change'));")
        session.execute("document.querySelector('input.seconds').value = '';"
                        "document.querySelector('input.seconds')"
                        ".dispatchEvent(new Event('input', {bubbles: true}))")
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelector('.modal legend').textContent === 'Open as'"), 5))
        stored = wait_until(lambda: (lambda s: s if s.get("lang") == "en" else None)(
            self.settings_file()) if os.path.exists(
                os.path.join(self.profile.settings_dir, "settings.json")) else None, 5)
        self.assertIsNotNone(stored)
        self.assertIsNone(stored["slideSeconds"])

        # A press on the backdrop itself closes the dialog; the box does not.
        self.pointer(session, 5, 5)
        self.assertTrue(wait_until(lambda: session.execute(
            "return !document.querySelector('.modal')"), 5))

    def test_slideshow_steps_and_pauses_under_the_dialog(self):
        session = self.open_tabs({"slideSeconds": 1})
        self.keys(session, F5)
        self.assertTrue(wait_until(lambda: session.execute(ACTIVE_TAB) == "1", 4))
        self.assertTrue(wait_until(lambda: session.execute(ACTIVE_TAB) == "2", 4))
        self.assertTrue(wait_until(lambda: session.execute(ACTIVE_TAB) == "0", 4))
        self.keys(session, ",", modifier=CONTROL)
        shown = session.execute(ACTIVE_TAB)
        time.sleep(2.5)
        self.assertEqual(session.execute(ACTIVE_TAB), shown)
        self.keys(session, ESCAPE)
        self.assertTrue(wait_until(lambda: session.execute(ACTIVE_TAB) != shown, 4))


if __name__ == "__main__":
    unittest.main()
