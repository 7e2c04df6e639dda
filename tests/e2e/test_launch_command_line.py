"""The command line belongs to the program, and a second launch never waits long for a first
instance that does not answer."""

import os
import signal
import time
import unittest

from harness import E2ETestCase, splash_and_main, wait_until

RECORD_EVENTS = """
window.__seenEvents = [];
const emit = window.__hmrEmit;
window.__hmrEmit = (name, payload) => { window.__seenEvents.push([name, JSON.parse(payload)]); emit(name, payload); };
return true;
"""

# GLib's own switches: none of them may change what the program does.
GLIB_SWITCHES = ["--gapplication-service", "--gapplication-app-id=org.example.other",
                 "--help-gapplication", "-h", "--"]


class GlibSwitchesTest(E2ETestCase):
    def test_a_first_launch_with_glib_switches_opens_its_window_and_its_path(self):
        session = self.session(*GLIB_SWITCHES, "/x/a.png")
        self.assertEqual(session.invoke("startup_paths"), {"ok": ["/x/a.png"]})

    def test_a_windowless_service_never_takes_the_instance(self):
        first = self.start("--gapplication-service")
        self.assertTrue(wait_until(lambda: splash_and_main(first.proc.pid)[1], 10),
                        "no window: " + first.output())
        second = self.start("b.png")
        self.assertEqual(second.wait(timeout=15), 0, second.output())
        self.assertIsNone(first.proc.poll())

    def test_a_second_launch_hands_over_whatever_switches_it_carries(self):
        session = self.session()
        session.execute(RECORD_EVENTS)
        second = self.start(*GLIB_SWITCHES, "b.png")
        self.assertEqual(second.wait(timeout=15), 0, second.output())
        events = wait_until(lambda: [e for e in session.execute("return window.__seenEvents")
                                     if e[0] == "open-paths"], 10)
        self.assertEqual(events, [["open-paths", [os.path.join(self.profile.root, "b.png")]]])


class SilentFirstInstanceTest(E2ETestCase):
    def test_a_stopped_first_instance_ends_the_second_launch_with_101(self):
        first = self.start()
        self.assertTrue(wait_until(lambda: splash_and_main(first.proc.pid)[1], 10))
        os.kill(first.proc.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, first.proc.pid, signal.SIGCONT)
        second = self.start("a.png")
        self.assertEqual(second.wait(timeout=15), 101, second.output())
        self.assertIn("unable to run the application: the running instance did not answer",
                      second.output())


if __name__ == "__main__":
    unittest.main()
