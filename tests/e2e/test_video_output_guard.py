"""A pause or a seek that meets a frame on its way to the page's thread returns.

The engine's video sink (drawn without compositing) hands each frame to the page's thread and
waits until it is drawn, holding its lock; a pause or a seek asked meanwhile takes that lock.
When the frame starts to wait just after the one release of the sink that comes first, both
wait for each other. In normal play that happens about once in a few hundred pauses; here a
debugger holds the streaming thread just before it hands a frame over, the pause or seek is
asked, and the thread goes on: exactly that order, every time. The program's extension in the
engine must let the frame go."""

import os
import queue
import re
import shutil
import signal
import subprocess
import threading
import time
import unittest

from harness import E2ETestCase, ffmpeg, main_window_id, process_tree, wait_until, xdotool

PLAYING_A_WHILE = ("const v = document.querySelector('video');"
                   " return !!v && !v.paused && v.currentTime > 0.5")
LET_GO = "its waiting frame is let go"


class Debugger:
    """gdb on a running process in non-stop mode: a stopped thread leaves the others running."""

    def __init__(self, pid):
        self.pid = pid
        self.proc = subprocess.Popen(
            ["gdb", "-q", "-nx", "-iex", "set non-stop on", "-iex", "set pagination off",
             "-iex", "set confirm off", "-p", str(pid)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def ask(self, command, pattern, timeout=30):
        """Sends `command`; the first match of `pattern` in what follows, or None."""
        self.send(command)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                continue
            found = re.search(pattern, line)
            if found:
                return found
            if "ptrace: Operation not permitted" in line:
                return None
        return None

    def settle(self, quiet=1.0, timeout=30):
        """Reads what gdb says until it has said nothing for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                self.lines.get(timeout=quiet)
            except queue.Empty:
                return

    def close(self):
        try:
            self.send("detach")
            self.send("quit")
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()
        # A detach in the middle of a call gdb made leaves the process stopped, and a stopped
        # web process outlives its program.
        try:
            os.kill(self.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass


@unittest.skipUnless(shutil.which("gdb") and shutil.which("ffmpeg"), "needs gdb and ffmpeg")
class VideoOutputGuardTest(E2ETestCase):
    def test_a_pause_while_a_frame_is_handed_over_returns(self):
        session = self.hold_a_frame_and("document.querySelector('video').pause()")
        self.assertEqual(session.execute("return document.querySelector('video').paused"), True)

    def test_a_seek_while_a_frame_is_handed_over_returns(self):
        session = self.hold_a_frame_and("document.querySelector('video').currentTime = 20")
        self.assertEqual(session.execute("return document.querySelector('video').currentTime"), 20)

    def hold_a_frame_and(self, action):
        """Plays a clip, holds its streaming thread before a frame, runs `action` on the page,
        lets the thread go on, and checks that the page answers; returns the session."""
        video = os.path.join(self.profile.root, "clip.mp4")
        ffmpeg("-f", "lavfi", "-i", "testsrc=d=60", "-c:v", "libx264", "-pix_fmt", "yuv420p", video)
        self.profile.write_settings({"lang": "de", "openMode": "tiles", "splash": False})
        session = self.session("--new-instance", video)
        window = main_window_id()
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", "space")
        self.assertTrue(wait_until(lambda: session.execute(PLAYING_A_WHILE), 15), "the clip never played")

        web = [pid for pid, (name, _) in process_tree(session.driver.pid).items()
               if name.startswith("WebKitWebProces")]
        self.assertEqual(len(web), 1)
        debugger = Debugger(web[0])
        self.addCleanup(debugger.close)
        if debugger.ask("interrupt -a", r"Thread \d+ .* stopped", timeout=60) is None:
            self.skipTest("gdb cannot look into the engine's process here")
        debugger.settle()  # every thread stopped: a function may be called
        # The engine's sink announces each frame with this signal from the video queue's thread.
        frame_signal = debugger.ask('print (unsigned) g_signal_lookup("repaint-requested",'
                              ' (unsigned long) g_type_from_name("WebKitVideoSink"))',
                              r"\$\d+ = (\d+)")
        thread = debugger.ask("thread find vqueue:src", r"Thread (\d+) has target name")
        if frame_signal is None or int(frame_signal.group(1)) == 0 or thread is None:
            self.skipTest("the engine's video output is built differently")
        held = debugger.ask(f"break g_signal_emit thread {thread.group(1)}"
                            f" if $rsi == {frame_signal.group(1)}", r"Breakpoint 1 at")
        self.assertIsNotNone(held)
        self.assertIsNotNone(debugger.ask("continue -a &", r"hit Breakpoint 1", timeout=20),
                             "no frame reached the sink")
        debugger.send("delete 1")

        answer = {}

        def act():
            try:
                answer["value"] = session.execute(action + "; return 'done'")
            except Exception as error:  # the page froze: the driver's answer never came
                answer["error"] = error

        asking = threading.Thread(target=act)
        asking.start()
        time.sleep(1.0)
        self.assertEqual(answer, {}, "the page did not wait for the held frame: nothing was tested")
        debugger.send(f"thread {thread.group(1)}")
        debugger.send("continue &")
        asking.join()
        self.assertEqual(answer, {"value": "done"}, "the page froze")
        self.assertIn(LET_GO, session.output())
        return session


if __name__ == "__main__":
    unittest.main()
