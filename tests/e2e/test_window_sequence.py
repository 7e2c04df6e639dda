"""Start-up: the splash window, then "main"; the fallback; the instance modes."""

import os
import time
import unittest

from harness import (EXE, SILENT_EXE, E2ETestCase, WindowMaps, close_window, splash_and_main,
                     wait_until, windows_of)



class WindowSequenceTest(E2ETestCase):
    def test_splash_first_then_main_not_before_the_minimum(self):
        # Told by the X server's events: on a busy machine the splash may be up alone only
        # briefly, too briefly to be seen by looking at the windows now and then.
        maps = WindowMaps()
        self.addCleanup(maps.close)
        splash = (520, 380)

        def first_map(log, of_splash):
            return next((i for i, (_, kind, size) in enumerate(log)
                         if kind == "map" and (size == splash) == of_splash), None)

        def splash_unmapped(entries):
            return ("unmap", splash) in [entry[1:] for entry in entries]

        started = time.monotonic()
        program = self.start()
        self.assertTrue(maps.wait_for(lambda log: first_map(log, False) is not None, 30),
                        f"main never came up: {maps.log}")
        shown_splash, shown_main = first_map(maps.log, True), first_map(maps.log, False)
        self.assertIsNotNone(shown_splash, f"no splash window: {maps.log}")
        self.assertLess(shown_splash, shown_main, "the splash window did not come up first")
        self.assertFalse(splash_unmapped(maps.log[shown_splash:shown_main]),
                         "the splash window went before main came")
        self.assertTrue(maps.wait_for(lambda log: splash_unmapped(log[shown_main:]), 30),
                        "main did not replace the splash")
        self.assertGreaterEqual(maps.log[shown_main][0] - started, 1.5)
        self.assertEqual(maps.log[shown_main][2], (1200, 800))
        # xdotool's search finds nothing for a moment while the splash window goes away.
        main = wait_until(lambda: windows_of(program.proc.pid), 5) or []
        self.assertEqual([(w["width"], w["height"]) for w in main], [(1200, 800)])

    def test_main_comes_at_five_seconds_without_app_ready(self):
        self.profile.write_settings({"splash": False})
        import subprocess
        proc = subprocess.Popen([SILENT_EXE], env=self.profile.env(), cwd=self.profile.root,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        started = time.monotonic()
        self.assertTrue(wait_until(lambda: windows_of(proc.pid), 15), "main never came up")
        self.assertGreaterEqual(time.monotonic() - started, 4.0)

    def test_no_splash_with_new_instance(self):
        program = self.start("--new-instance")
        seen_splash = False
        deadline = time.monotonic() + 6
        while time.monotonic() < deadline:
            splash, main = splash_and_main(program.proc.pid)
            seen_splash |= splash
            if main:
                break
            time.sleep(0.05)
        self.assertFalse(seen_splash)
        self.assertTrue(splash_and_main(program.proc.pid)[1])

    def test_splash_follows_the_setting(self):
        self.profile.write_settings({"splash": False})
        program = self.start()
        self.assertTrue(wait_until(lambda: splash_and_main(program.proc.pid)[1], 8))
        self.assertFalse(splash_and_main(program.proc.pid)[0])

    def test_second_launch_hands_over_and_exits_zero(self):
        first = self.start()
        self.assertTrue(wait_until(lambda: splash_and_main(first.proc.pid)[1], 10))
        second = self.start("a.png")
        self.assertEqual(second.wait(timeout=15), 0)
        self.assertIsNone(first.proc.poll())

    def test_no_display_stops_with_101(self):
        import subprocess
        env = self.profile.env()
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        run = subprocess.run([EXE], env=env, capture_output=True, text=True, timeout=20)
        self.assertEqual(run.returncode, 101)
        self.assertIn("unable to run the application", run.stderr)

    def test_closing_the_last_window_ends_with_zero(self):
        program = self.start("--new-instance")
        wins = wait_until(lambda: windows_of(program.proc.pid), 10)
        self.assertTrue(wins)
        close_window(wins[0]["id"])
        self.assertEqual(program.wait(timeout=10), 0)

    def test_closing_the_splash_keeps_the_program_running(self):
        program = self.start()
        splash = wait_until(lambda: [w for w in windows_of(program.proc.pid)
                                     if (w["width"], w["height"]) == (520, 380)], 10)
        self.assertTrue(splash)
        close_window(splash[0]["id"])
        self.assertTrue(wait_until(lambda: splash_and_main(program.proc.pid) == (False, True), 10))
        self.assertIsNone(program.proc.poll())


class BridgeTest(E2ETestCase):
    def test_settings_round_trip_through_the_page(self):
        session = self.session()
        value = {"theme": "dark", "lang": "de", "nested": {"a": [1, 2.5, None]}}
        self.assertEqual(session.invoke("settings_set", {"settings": value}), {"ok": None})
        self.assertEqual(session.invoke("settings_get"), {"ok": value})
        with open(os.path.join(self.profile.settings_dir, "settings.json"), encoding="utf-8") as f:
            self.assertTrue(f.read().startswith('{\n  "lang": "de",'))

    def test_unknown_commands_and_bad_messages_are_refused_with_text(self):
        session = self.session()
        self.assertEqual(session.invoke("App_ready"), {"err": "Command App_ready not found"})
        self.assertEqual(session.invoke("settings_set"),
                         {"err": "command settings_set missing required key settings"})
        reply = session.execute_async(
            "const done = arguments[0];"
            "window.webkit.messageHandlers.hmr.postMessage(42).then(t => done(JSON.parse(t)), e => done(String(e)));")
        self.assertEqual(reply, {"err": "invalid message: expected an object"})
        reply = session.execute_async(
            "const done = arguments[0];"
            "window.webkit.messageHandlers.hmr.postMessage({args: {}}).then(t => done(JSON.parse(t)), e => done(String(e)));")
        self.assertEqual(reply, {"err": "invalid message: missing cmd"})


if __name__ == "__main__":
    unittest.main()
