"""The window survives its engine. The engine's web process is killed (SIGKILL) under the real
program: the window loads its page again and shows what it showed, the tabs, the active one and
its picture, with a note that the display had to be restarted. A file on screen at two ends is
then shown as its error; ends in quick succession leave the window on a plain page with the way
out, and the program goes on running.

WebDriver drops its session when the page's web process ends, so after each end a second driver
attaches to the running program through its inspector server."""

import os
import signal
import subprocess
import tempfile

from harness import (EXE, E2ETestCase, Session, WebDriverError, free_port, make_image,
                     process_tree, wait_until)

WEB_PROCESS = "WebKitWebProces"  # the name /proc gives, cut at 15 characters
SHOWN_PICTURE = ("const i = document.querySelector('.viewer > img:not(.hidden)');"
                 "return i && i.complete && i.naturalWidth ? [i.naturalWidth, i.naturalHeight]"
                 " : null")
ERROR_LINES = ("const m = document.querySelector('.viewer-msg.error');"
               "return m ? m.innerText.split('\\n').map(s => s.trim()).filter(Boolean) : null")
PAGE_STATE = ("return {tabs: [...document.querySelectorAll('.tab[data-index]')].map(t => t.title),"
              " active: [...document.querySelectorAll('.tab.active')].map(t => t.title),"
              " message: document.querySelector('.status-msg')?.textContent ?? null}")
RESTARTED = "Die Anzeige musste neu gestartet werden."


class AttachedSession(Session):
    """A WebDriver session on the already running program, through the inspector server its
    first driver started it with."""

    def __init__(self, address):
        self.port = free_port()
        self.driver_log = tempfile.TemporaryFile()
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}", f"--target={address}"],
            stdout=self.driver_log, stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.port}"
        if not wait_until(self._driver_up, timeout=10):
            raise WebDriverError("WebKitWebDriver did not start")
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": os.path.abspath(EXE)}}}}
        self.id = self._request("POST", "/session", caps, timeout=60)["sessionId"]


class EngineRestartTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.pics = os.path.join(self.profile.root, "pics")
        os.makedirs(self.pics)

    def picture(self, name, size, color):
        path = os.path.join(self.pics, name)
        make_image(path, size, color)
        return path

    def open_tabs(self, *paths):
        self.profile.write_settings({"lang": "de", "openMode": "tabs", "splash": False})
        session = self.session("--new-instance", *paths)
        self.driver_pid = session.driver.pid
        programs = [pid for pid, (name, _) in process_tree(self.driver_pid).items()
                    if name == "halvenmoor"]
        self.assertEqual(len(programs), 1)
        self.program = programs[0]
        # The program may outlive the session its driver dropped: end it after the test.
        self.addCleanup(self.end_program)
        with open(f"/proc/{self.program}/environ", "rb") as f:
            env = dict(entry.split(b"=", 1) for entry in f.read().split(b"\0") if b"=" in entry)
        self.inspector = env[b"WEBKIT_INSPECTOR_SERVER"].decode()
        self.assertTrue(wait_until(lambda: session.execute(PAGE_STATE)["tabs"] == list(paths), 10))
        return session

    def end_program(self):
        if self.program_runs():
            os.kill(self.program, signal.SIGTERM)
            if not wait_until(lambda: not self.program_runs(), 5):
                os.kill(self.program, signal.SIGKILL)

    def program_runs(self):
        return self.program in process_tree(self.driver_pid)

    def web_processes(self):
        return [pid for pid, (name, _) in process_tree(self.program).items()
                if name.startswith(WEB_PROCESS)]

    @staticmethod
    def has_started(pid):
        """True once a web process runs more than its first thread. Killed before that, it has
        not yet told the engine its pid, and the engine ends the whole program on that (a
        process that dies at birth is not what these tests are about)."""
        try:
            with open(f"/proc/{pid}/status") as status:
                threads = next(line for line in status if line.startswith("Threads:"))
            return int(threads.split()[1]) > 2
        except (OSError, StopIteration, ValueError):
            return False

    def kill_web_process(self):
        """Kills the page's web process and waits until another one runs; returns that one."""
        killed = wait_until(lambda: (lambda found: found[0] if len(found) == 1 and
                                     self.has_started(found[0]) else None)(
            self.web_processes()), 10)
        self.assertIsNotNone(killed, "no single web process to kill")
        os.kill(killed, signal.SIGKILL)
        fresh = wait_until(lambda: [pid for pid in self.web_processes()
                                    if pid != killed and self.has_started(pid)], 10)
        self.assertTrue(fresh, "the engine did not start again")
        return fresh[0]

    def attach(self):
        """A session on the page the program shows now (it may still be loading)."""
        def attached():
            try:
                return AttachedSession(self.inspector)
            except WebDriverError:
                return None
        session = wait_until(attached, 20, interval=0.3)
        self.assertIsNotNone(session, "cannot attach to the program")
        self.addCleanup(session.close)
        return session

    def state(self, session, script=PAGE_STATE):
        try:
            return session.execute(script)
        except WebDriverError:  # the page is still loading
            return None

    def test_killed_engine_comes_back_to_both_tabs_the_active_one_and_its_picture(self):
        red = self.picture("red.png", "640x480", "red")
        blue = self.picture("blue.png", "320x200", "blue")
        session = self.open_tabs(red, blue)
        session.execute("document.querySelector('.tab[data-index=\"1\"] .tab-label').click()")
        self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE), 10), [320, 200])

        self.kill_web_process()
        page = self.attach()
        expected = {"tabs": [red, blue], "active": [blue], "message": RESTARTED}
        self.assertTrue(wait_until(lambda: self.state(page) == expected, 15), self.state(page))
        self.assertEqual(wait_until(lambda: self.state(page, SHOWN_PICTURE), 10), [320, 200])
        # The window title follows the restored page again.
        self.assertTrue(wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^blue.png – Tarqel Halvenmoor$"],
            capture_output=True, text=True).stdout.strip(), 10))
        # Commands and host operations answer again.
        self.assertIn("ok", page.invoke("settings_get"))
        self.assertEqual(page.invoke("window.is_fullscreen", host_op=True), {"ok": False})

    def test_a_file_on_screen_at_two_ends_is_shown_as_its_error(self):
        bad = self.picture("bad.png", "300x300", "green")
        good = self.picture("good.png", "200x100", "yellow")
        session = self.open_tabs(bad, good)
        self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE), 10), [300, 300])

        self.kill_web_process()
        page = self.attach()
        # The first end only restores it: the engine draws it again.
        self.assertEqual(wait_until(lambda: self.state(page, SHOWN_PICTURE), 15), [300, 300])

        self.kill_web_process()
        page = self.attach()
        lines = wait_until(lambda: self.state(page, ERROR_LINES), 15)
        self.assertEqual(lines, ["Bild kann nicht angezeigt werden.",
                                 "Die Anzeige ist bei dieser Datei stehen geblieben."])
        state = self.state(page)
        self.assertEqual((state["tabs"], state["active"]), ([bad, good], [bad]))
        # Nothing of it goes to the engine: no picture in the viewer, the badge in its tab.
        self.assertEqual(page.execute("return document.querySelectorAll('.viewer img').length"), 0)
        self.assertTrue(page.execute(
            "return !!document.querySelector('.tab[data-index=\"0\"] .ext-badge')"))
        # The other file shows as ever.
        page.execute("document.querySelector('.tab[data-index=\"1\"] .tab-label').click()")
        self.assertEqual(wait_until(lambda: self.state(page, SHOWN_PICTURE), 10), [200, 100])

    def test_ends_in_quick_succession_end_on_the_plain_page_and_the_program_runs_on(self):
        only = self.picture("only.png", "320x240", "red")
        self.open_tabs(only)
        # Three ends, each as soon as the engine runs again, without waiting for the page.
        for _ in range(3):
            self.kill_web_process()
        page = self.attach()
        stopped_page = ("return location.href === 'app://localhost/engine-stopped'"
                        " && document.readyState === 'complete' && document.body.innerText")
        text = wait_until(lambda: self.state(page, stopped_page), 15)
        self.assertTrue(text, self.state(page, "return location.href"))
        self.assertIn("Die Anzeige wurde angehalten", text)
        self.assertEqual(page.execute("return document.scripts.length"), 0)
        links = page.execute(
            "return [...document.querySelectorAll('a')].map(a => [a.textContent, a.href])")
        self.assertEqual(links, [
            ["Leer neu beginnen", "app://localhost/engine-stopped/start-afresh"],
            ["Fenster schliessen", "app://localhost/engine-stopped/close-window"]])
        # It stays: no further page, no further web process.
        engine = self.web_processes()
        self.assertFalse(wait_until(lambda: self.web_processes() != engine, 2))
        self.assertTrue(self.program_runs())

        # Starting afresh: an empty window that works, with the message gone.
        page.execute("document.querySelector('a.primary').click()")
        empty = ("return !!document.querySelector('.empty') && !document.querySelector('.tab')"
                 " && !document.querySelector('.status-msg')")
        self.assertTrue(wait_until(lambda: self.state(page, empty), 15), self.state(page))
        self.assertIn("ok", page.invoke("settings_get"))
        self.assertEqual(page.invoke("expand_paths", {"paths": [only]}), {"ok": [only]})

        # The count starts anew: three more ends, the plain page again, and its other way out.
        for _ in range(3):
            self.kill_web_process()
        page = self.attach()
        self.assertTrue(wait_until(lambda: self.state(page, stopped_page), 15))
        try:
            page.execute("document.querySelectorAll('a')[1].click()")
        except WebDriverError:
            pass  # the window may be gone before the driver answers
        self.assertTrue(wait_until(lambda: not self.program_runs(), 10), "the window did not close")
