"""Nothing of a conversion outlives the program: closing the window, a termination signal or
a kill ends its FFmpeg, and no partial file stays behind for long."""

import glob
import os
import signal
import subprocess
import unittest

from harness import E2ETestCase, close_window, ffmpeg, splash_and_main, wait_until, windows_of

APP_ID = "com.tarqel-software.halvenmoor"


def ffmpeg_children(pid):
    """Pids of the FFmpeg processes whose parent is `pid`."""
    found = subprocess.run(["pgrep", "-P", str(pid), "-x", "ffmpeg"], capture_output=True,
                           text=True)
    return [int(p) for p in found.stdout.split()]


def running_ffmpegs(marker):
    """Pids of the live (not zombie) FFmpeg processes whose command line holds `marker`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().decode("utf-8", "replace").split("\0")
            with open(f"/proc/{entry}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except (OSError, IndexError):
            continue
        if state != "Z" and "ffmpeg" in os.path.basename(command[0]) and marker in " ".join(command):
            found.append(int(entry))
    return found


class ConversionExitTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.converted = os.path.join(self.profile.local, APP_ID, "converted")
        # The real FFmpeg, made to read its input in real time, so that the conversion of a
        # one-minute video takes a minute.
        local_ffmpeg = os.path.join(self.profile.local, APP_ID, "ffmpeg", "ffmpeg")
        os.makedirs(os.path.dirname(local_ffmpeg))
        with open(local_ffmpeg, "w") as script:
            script.write('#!/bin/sh\nexec /usr/bin/ffmpeg -re "$@"\n')
        os.chmod(local_ffmpeg, 0o755)
        self.source = os.path.join(self.profile.root, "long.mov")
        ffmpeg("-f", "lavfi", "-i", "testsrc=d=60:s=160x120:r=10", "-c:v", "prores_ks",
               self.source)

    def partial_files(self):
        return glob.glob(os.path.join(self.converted, "*.part"))

    def video_written(self):
        for path in self.partial_files():
            try:
                if os.path.getsize(path) > 0:
                    return True
            except OSError:
                pass  # renamed or removed meanwhile
        return False

    def start_converting(self):
        program = self.start("--new-instance", self.source)
        converting = wait_until(lambda: (lambda f: f if f and self.partial_files() else None)(
            ffmpeg_children(program.proc.pid)), timeout=30)
        self.assertTrue(converting, program.output())
        # Well under way: FFmpeg has written some of the video.
        self.assertTrue(wait_until(self.video_written, timeout=30), program.output())
        return program

    def ffmpegs(self):
        return running_ffmpegs(self.profile.root)

    def assert_all_gone(self, program):
        self.assertEqual(program.wait(timeout=15), 0, program.output())
        self.assertEqual(self.ffmpegs(), [], "FFmpeg runs on")
        self.assertEqual(self.partial_files(), [])

    def test_closing_the_window_stops_the_conversion(self):
        program = self.start_converting()
        main = wait_until(lambda: splash_and_main(program.proc.pid)[1], timeout=15)
        self.assertTrue(main)
        for window in windows_of(program.proc.pid):
            close_window(window["id"])
        self.assert_all_gone(program)

    def test_a_termination_signal_stops_the_conversion(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                program = self.start_converting()
                program.proc.send_signal(number)
                self.assert_all_gone(program)

    def test_a_killed_program_takes_ffmpeg_along_and_the_next_start_clears_its_file(self):
        program = self.start_converting()
        left = self.partial_files()
        program.proc.kill()
        program.proc.wait(timeout=10)
        self.assertTrue(wait_until(lambda: not self.ffmpegs(), timeout=5), "FFmpeg runs on")
        self.assertEqual(self.partial_files(), left)  # nothing could clear it
        os.remove(self.source)  # so that the next start converts nothing
        again = self.start("--new-instance")
        self.assertTrue(wait_until(lambda: not self.partial_files(), timeout=15),
                        again.output())


if __name__ == "__main__":
    unittest.main()
