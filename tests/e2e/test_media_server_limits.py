"""The media server's limits in the real program: idle connections opened by
another process (no token needed) leave commands and media working, at
start-up too, under the usual descriptor limit; a stream left unread is
closed after the idle time-out, and a video paused for longer plays on."""

import os
import resource
import shutil
import socket
import tempfile
import time
import unittest
import urllib.parse

from harness import E2ETestCase, ffmpeg, wait_until, windows_of

IDLE_CONNECTIONS = 1100
NOFILE = (1024, 1024)  # the usual soft limit, here also the hard one
IDLE_TIMEOUT = 30  # the server's idle time-out for served connections, in seconds

LOAD_THUMBNAIL = """
const done = arguments[arguments.length - 1];
const img = new Image();
img.onload = () => done({width: img.naturalWidth, height: img.naturalHeight});
img.onerror = () => done({error: 'load failed'});
img.src = arguments[0];
"""

START_VIDEO = """
const done = arguments[arguments.length - 1];
const video = document.createElement('video');
video.id = 'limits-video';
video.preload = 'metadata';
video.muted = true;
video.onerror = () => done({error: 'media error ' + (video.error && video.error.code)});
video.ontimeupdate = () => {
  if (video.currentTime < 2) return;
  video.ontimeupdate = null;
  video.pause();
  done({time: video.currentTime, duration: video.duration});
};
document.body.appendChild(video);
video.src = arguments[0];
video.play().catch(e => done({error: String(e)}));
"""

PLAY_ON = """
const done = arguments[arguments.length - 1];
const video = document.getElementById('limits-video');
const target = arguments[0];
video.onerror = () => done({error: 'media error ' + (video.error && video.error.code)});
video.ontimeupdate = () => {
  if (video.currentTime >= target) done({time: video.currentTime});
};
video.play().catch(e => done({error: String(e)}));
"""


def raise_own_descriptor_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def established_to(port):
    """Established TCP connections on 127.0.0.1 whose local port is `port`
    (the server's side of each connection)."""
    count = 0
    with open("/proc/net/tcp", encoding="ascii") as table:
        next(table)
        for line in table:
            fields = line.split()
            local, state = fields[1], fields[3]
            if local == "0100007F:%04X" % port and state == "01":
                count += 1
    return count


def listening_port(pid):
    """The port of the first socket that process `pid` listens on at 127.0.0.1."""
    try:
        inodes = set()
        for fd in os.listdir(f"/proc/{pid}/fd"):
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
        with open("/proc/net/tcp", encoding="ascii") as table:
            next(table)
            for line in table:
                fields = line.split()
                if fields[3] == "0A" and fields[1].startswith("0100007F:") and fields[9] in inodes:
                    return int(fields[1].split(":")[1], 16)
    except OSError:
        pass
    return None


def hold_idle(port, count):
    """Opens `count` connections that never send a byte."""
    held = []
    for _ in range(count):
        held.append(socket.create_connection(("127.0.0.1", port), timeout=10))
    return held


def close_all(sockets):
    for s in sockets:
        s.close()


@unittest.skipUnless(shutil.which("ffmpeg"), "ffmpeg makes the test media")
class MediaServerLimitsTest(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        if raise_own_descriptor_limit() < IDLE_CONNECTIONS + 200:
            raise unittest.SkipTest("this process cannot hold the idle connections")
        cls.media = tempfile.mkdtemp(prefix="hmr-e2e-limits-")
        cls.photo = os.path.join(cls.media, "photo.jpg")
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", cls.photo)
        # Far larger than the engine buffers ahead (20 Mbit/s with filler), so
        # its connection is still open, unread, while the video is paused.
        cls.video = os.path.join(cls.media, "long.mp4")
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=60", "-c:v", "libx264",
               "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-b:v", "20M", "-minrate", "20M",
               "-maxrate", "20M", "-bufsize", "2M", "-x264-params", "nal-hrd=cbr:force-cfr=1",
               cls.video)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media, ignore_errors=True)

    def media_url(self, session, path, query="m=1-2"):
        base = session.execute("return window.__HMR_MEDIA_BASE")
        return base + urllib.parse.quote(path, safe="") + "?" + query

    def test_idle_connections_leave_commands_and_media_working(self):
        session = self.session("--new-instance", nofile=NOFILE)
        url = self.media_url(session, self.photo, "m=1-2&w=64")
        port = urllib.parse.urlsplit(url).port
        idle = hold_idle(port, IDLE_CONNECTIONS)
        self.addCleanup(close_all, idle)
        time.sleep(1)

        info = session.invoke("files_info", {"paths": [self.photo]})
        self.assertIn("ok", info, info)
        self.assertIsNone(info["ok"][0]["error"], info)
        self.assertEqual((info["ok"][0]["width"], info["ok"][0]["height"]), (320, 240))
        listing = session.invoke("folder_images", {"path": self.photo})
        self.assertIn(self.photo, listing.get("ok", []), listing)
        # The idle connections ahead of it in the listen queue make room for it.
        thumbnail = session.execute_async(LOAD_THUMBNAIL, url, timeout=120)
        self.assertEqual(thumbnail, {"width": 64, "height": 48})

    def test_idle_connections_opened_during_start_up_do_not_end_the_program(self):
        program = self.start("--new-instance", nofile=NOFILE)
        port = wait_until(lambda: listening_port(program.proc.pid), timeout=20, interval=0.001)
        self.assertIsNotNone(port, "the media server did not listen")
        idle = hold_idle(port, IDLE_CONNECTIONS)
        self.addCleanup(close_all, idle)
        shown = wait_until(lambda: program.proc.poll() is not None or windows_of(program.proc.pid),
                           timeout=30)
        self.assertIsNone(program.proc.poll(), program.output())
        self.assertTrue(shown)
        time.sleep(3)
        self.assertIsNone(program.proc.poll(), program.output())

    def test_a_paused_video_plays_on_after_the_idle_time_out(self):
        session = self.session("--new-instance")
        url = self.media_url(session, self.video)
        parts = urllib.parse.urlsplit(url)
        started = session.execute_async(START_VIDEO, url, timeout=60)
        self.assertNotIn("error", started)
        self.assertGreater(started["duration"], 50)

        # Next to the engine (which may drop its own connection when paused),
        # a client that stops reading the same video, as a paused stream does.
        stalled = socket.create_connection(("127.0.0.1", parts.port), timeout=10)
        self.addCleanup(stalled.close)
        stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
        stalled.sendall(f"GET {parts.path}?{parts.query} HTTP/1.1\r\n"
                        f"Host: {parts.netloc}\r\n\r\n".encode())
        self.assertTrue(stalled.recv(65536).startswith(b"HTTP/1.1 206 "))

        time.sleep(IDLE_TIMEOUT + 5)
        received, closed = 0, False
        while not closed:
            chunk = stalled.recv(1 << 20)
            received += len(chunk)
            closed = not chunk
        self.assertLess(received, os.path.getsize(self.video), "the stalled stream was not closed")
        self.assertEqual(established_to(parts.port), 0)

        # Well past what the engine had buffered before the pause.
        target = started["time"] + 8
        resumed = session.execute_async(PLAY_ON, target, timeout=60)
        self.assertNotIn("error", resumed)
        self.assertGreaterEqual(resumed["time"], target)


if __name__ == "__main__":
    unittest.main()
