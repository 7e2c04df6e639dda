"""Second launch, geometry persistence, the page's rights and the navigation lock."""

import json
import os
import time
import unittest

from harness import SILENT_EXE, E2ETestCase, close_window, splash_and_main, wait_until, windows_of

RECORD_EVENTS = """
window.__seenEvents = [];
const emit = window.__hmrEmit;
window.__hmrEmit = (name, payload) => { window.__seenEvents.push([name, JSON.parse(payload)]); emit(name, payload); };
return true;
"""


class SecondLaunchTest(E2ETestCase):
    def test_paths_of_a_second_launch_arrive_in_order(self):
        session = self.session()
        session.execute(RECORD_EVENTS)
        os.makedirs(os.path.join(self.profile.root, "pics"))
        second = self.start("photo.jpg", "--flag", "/x/clip.mp4", cwd=os.path.join(self.profile.root, "pics"))
        self.assertEqual(second.wait(timeout=15), 0)
        events = wait_until(lambda: [e for e in session.execute("return window.__seenEvents")
                                     if e[0] == "open-paths"], 10)
        self.assertEqual(events, [["open-paths", [os.path.join(self.profile.root, "pics", "photo.jpg"),
                                                  "/x/clip.mp4"]]])

    def test_a_bare_second_launch_sends_nothing(self):
        session = self.session()
        session.execute(RECORD_EVENTS)
        self.assertEqual(self.start("--only-switches").wait(timeout=15), 0)
        time.sleep(0.5)
        self.assertEqual(session.execute("return window.__seenEvents"), [])


class GeometryTest(E2ETestCase):
    def state_file(self):
        return os.path.join(self.profile.settings_dir, ".window-state.json")

    def test_geometry_survives_a_restart_and_splash_is_never_kept(self):
        first = self.start()
        main = wait_until(lambda: [w for w in windows_of(first.proc.pid) if w["width"] == 1200], 10)
        self.assertTrue(main)
        import subprocess
        subprocess.run(["xdotool", "windowsize", main[0]["id"], "900", "600"], check=True)
        subprocess.run(["xdotool", "windowmove", main[0]["id"], "100", "80"], check=True)
        wait_until(lambda: [w for w in windows_of(first.proc.pid) if w["width"] == 900], 5)
        close_window(main[0]["id"])
        self.assertEqual(first.wait(timeout=10), 0)
        with open(self.state_file(), encoding="utf-8") as f:
            stored = json.load(f)
        self.assertIn("main", stored)
        self.assertNotIn("splash", stored)

        second = self.start()
        restored = wait_until(lambda: [w for w in windows_of(second.proc.pid) if w["width"] == 900], 10)
        self.assertTrue(restored, windows_of(second.proc.pid))
        self.assertEqual((restored[0]["width"], restored[0]["height"]), (900, 600))

    def test_restored_geometry_is_clamped_to_the_minimum_and_the_screen(self):
        os.makedirs(self.profile.settings_dir, exist_ok=True)
        first = self.start("--new-instance")
        wins = wait_until(lambda: windows_of(first.proc.pid), 10)
        close_window(wins[0]["id"])
        first.wait(timeout=10)
        with open(self.state_file(), encoding="utf-8") as f:
            stored = json.load(f)
        stored["main"]["width"], stored["main"]["height"] = 100, 50
        stored["main"]["x"], stored["main"]["y"] = 30000, 30000
        with open(self.state_file(), "w", encoding="utf-8") as f:
            json.dump(stored, f)
        second = self.start("--new-instance")
        wins = wait_until(lambda: windows_of(second.proc.pid), 10)
        self.assertTrue(wins)
        w = wins[0]
        self.assertEqual((w["width"], w["height"]), (480, 360))
        self.assertTrue(0 <= w["x"] <= 1920 - 480 and 0 <= w["y"] <= 1080 - 360, w)


class RightsTest(E2ETestCase):
    def test_main_may_use_its_host_operations(self):
        session = self.session()
        self.assertEqual(session.invoke("app.version", host_op=True), {"ok": "1.2.0"})
        self.assertEqual(session.invoke("window.is_fullscreen", host_op=True), {"ok": False})
        self.assertEqual(session.invoke("window.set_title", {"title": "x – y"}, host_op=True), {"ok": None})
        self.assertEqual(session.invoke("window.close", host_op=True),
                         {"err": "window.close not allowed on window main"})

    def test_splash_gets_no_host_operation_but_the_commands(self):
        session = self.session(binary=SILENT_EXE, wait_shown=False)
        main = session.execute("return location.href")
        for handle in session.window_handles():
            session.switch_to(handle)
            if wait_until(lambda: session.execute("return !!window.webkit"), 2) and \
                    session.execute("return window.innerWidth") == 520:
                break
        else:
            self.fail("no splash window to drive")
        self.assertEqual(session.invoke("window.set_title", {"title": "x"}, host_op=True),
                         {"err": "window.set_title not allowed on window splash"})
        self.assertEqual(session.invoke("settings_get"), {"ok": {}})
        self.assertTrue(main.startswith("app://localhost/"))

    def test_the_page_opens_no_url_itself(self):
        # Links leave the page only through the navigation policy; the page
        # has no operation that hands a URL of its own to the desktop.
        session = self.session()
        self.assertEqual(session.invoke("opener.open_url", {"url": "https://example.org/"},
                                        host_op=True),
                         {"err": "opener.open_url not allowed on window main"})

    def test_navigation_away_from_the_page_is_refused(self):
        session = self.session()
        session.execute("location.href = 'https://example.org/'; return true;")
        time.sleep(1.0)
        self.assertTrue(session.execute("return location.href").startswith("app://localhost/"))
        session.execute("location.href = 'file:///etc/passwd'; return true;")
        time.sleep(0.5)
        self.assertTrue(session.execute("return location.href").startswith("app://localhost/"))

    def test_theme_follows_the_page_choice(self):
        session = self.session()
        session.invoke("window.set_theme", {"theme": "dark"}, host_op=True)
        self.assertTrue(wait_until(lambda: session.execute(
            "return matchMedia('(prefers-color-scheme: dark)').matches"), 5))
        session.invoke("window.set_theme", {"theme": "light"}, host_op=True)
        self.assertTrue(wait_until(lambda: session.execute(
            "return matchMedia('(prefers-color-scheme: light)').matches"), 5))


if __name__ == "__main__":
    unittest.main()


class NewInstanceTest(E2ETestCase):
    def children_started_with(self, marker):
        found = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")[:-1]
            except OSError:
                continue
            if marker.encode() in args:
                found.append((int(pid), [a.decode() for a in args]))
        return found

    def test_children_get_exactly_the_switch_and_one_path_and_no_descriptors(self):
        session = self.session()
        path = os.path.join(self.profile.root, "with blank.png")
        self.assertEqual(session.invoke("open_in_new_instance", {"paths": [path]}), {"ok": None})
        children = wait_until(lambda: self.children_started_with(path), 10)
        self.assertTrue(children)
        pid, args = children[0]
        self.addCleanup(lambda: os.kill(pid, 15))
        self.assertEqual(args[1:], ["--new-instance", path])
        # Beyond stdin, stdout and stderr the child holds nothing of its parent's
        # (no media-server socket, no D-Bus connection, no pipes).
        with open(f"/proc/{pid}/status") as f:
            parent = next(int(line.split()[1]) for line in f if line.startswith("PPid:"))

        def links(p):
            out = set()
            for fd in os.listdir(f"/proc/{p}/fd"):
                if int(fd) > 2:
                    try:
                        out.add(os.readlink(f"/proc/{p}/fd/{fd}"))
                    except OSError:
                        pass
            return out

        shared = {l for l in links(parent) & links(pid) if l.startswith(("socket:", "pipe:"))}
        self.assertEqual(shared, set())
        self.assertEqual(session.invoke("open_in_new_instance", {"paths": []}), {"ok": None})

    def test_a_path_with_a_nul_byte_starts_no_instance(self):
        session = self.session()
        marker = os.path.join(self.profile.root, "a.png")
        self.assertEqual(session.invoke("open_in_new_instance", {"paths": [marker + "\u0000.png"]}),
                         {"err": "Invalid argument (os error 22)"})
        time.sleep(1.0)
        self.assertEqual(self.children_started_with(marker), [])
