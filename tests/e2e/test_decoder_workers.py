"""Decoding in worker processes, in the real program: an MP3 whose cover
inflates past 4 GiB (the tag reader writes out of bounds and its process
dies) costs its cover and thumbnail answers, and the program goes on serving
pictures and commands; its decoding workers end with it, even when it is
killed."""

import http.client
import os
import shutil
import signal
import struct
import tempfile
import unittest
import urllib.parse
import zlib

import harness
from harness import E2ETestCase, make_image, wait_until

UNREADABLE = "Bild konnte nicht gelesen werden"


def crash_mp3(inflated=4 << 30):
    """An ID3v2.3 front cover frame flagged compressed: 4 MB of zlib data that
    inflate to `inflated` zeros, made from one full-flushed run repeated."""
    prefix = b"\0image/png\0\x03\0"
    run_length = 16 << 20
    packer = zlib.compressobj(9)
    data = packer.compress(prefix) + packer.flush(zlib.Z_FULL_FLUSH)
    run = packer.compress(b"\0" * run_length) + packer.flush(zlib.Z_FULL_FLUSH)
    runs = inflated // run_length
    adler = zlib.adler32(prefix)
    low, high = adler & 0xFFFF, adler >> 16
    high = (high + runs * run_length * low) % 65521  # zeros leave the low sum as it is
    data += run * runs + b"\x03\x00" + struct.pack(">I", (high << 16) | low)
    frame = (b"APIC" + struct.pack(">I", len(data) + 4) + b"\x00\x80"
             + struct.pack(">I", (len(prefix) + inflated) & 0xFFFFFFFF) + data)
    size = len(frame)
    syncsafe = bytes((size >> shift) & 0x7F for shift in (21, 14, 7, 0))
    audio = (b"\xff\xfb\x90\x64" + b"\0" * 413) * 4
    return b"ID3\x03\x00\x00" + syncsafe + frame + audio


def get(url):
    """Status and body text of a GET to the media server."""
    parts = urllib.parse.urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=120)
    connection.request("GET", parts.path + ("?" + parts.query if parts.query else ""))
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, body


def children_of(pid):
    """Pids of the processes whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def executable_of(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return ""


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class DecoderWorkersTest(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix="hmr-e2e-decoders-")
        cls.crash = os.path.join(cls.media, "crash.mp3")
        with open(cls.crash, "wb") as out:
            out.write(crash_mp3())
        cls.photo = os.path.join(cls.media, "photo.png")
        make_image(cls.photo, "120x80", "blue")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media, ignore_errors=True)

    def url(self, session, path, query):
        base = session.execute("return window.__HMR_MEDIA_BASE")
        return base + urllib.parse.quote(path, safe="") + "?" + query

    def program_pid(self, session):
        program = os.path.realpath(harness.EXE)
        pids = [pid for pid in children_of(session.driver.pid)
                if os.path.realpath(executable_of(pid)) == program]
        self.assertEqual(len(pids), 1, pids)
        return pids[0]

    def decoders_of(self, pid):
        decoder = os.path.join(os.path.dirname(os.path.realpath(harness.EXE)), "halvenmoor-decoder")
        return [child for child in children_of(pid) if executable_of(child) == decoder]

    def test_a_cover_that_kills_its_decoder_costs_only_its_answer(self):
        self.assertLess(os.path.getsize(self.crash), 5 << 20)
        session = self.session()
        program = self.program_pid(session)
        for query in ("m=1-2&cover", "m=1-2&w=256", "m=1-2&w=64&cover"):
            with self.subTest(query=query):
                status, body = get(self.url(session, self.crash, query))
                self.assertEqual(status, 404)
                self.assertEqual(body.decode("utf-8"), UNREADABLE)
        self.assertTrue(alive(program))

        # Pictures, thumbnails and commands go on.
        status, body = get(self.url(session, self.photo, "m=1-2&w=64"))
        self.assertEqual(status, 200)
        self.assertTrue(body.startswith(b"\x89PNG") or body.startswith(b"\xff\xd8"))
        status, body = get(self.url(session, self.photo, "m=1-2"))
        self.assertEqual((status, body[:4]), (200, b"\x89PNG"))
        answer = session.invoke("files_info", {"paths": [self.photo, self.crash]})
        self.assertIn("ok", answer, answer)
        photo, song = answer["ok"]
        self.assertEqual((photo["format"], photo["width"], photo["height"]), ("PNG", 120, 80))
        self.assertEqual((song["format"], song["error"]), ("MP3", None))
        self.assertTrue(self.decoders_of(program))

    def test_decoding_workers_end_with_the_program_even_when_it_is_killed(self):
        session = self.session()
        program = self.program_pid(session)
        status, _ = get(self.url(session, self.photo, "m=1-2&w=64"))
        self.assertEqual(status, 200)
        decoders = self.decoders_of(program)
        self.assertTrue(decoders)
        os.kill(program, signal.SIGKILL)
        self.assertTrue(wait_until(lambda: not any(alive(pid) for pid in decoders), timeout=10),
                        decoders)


if __name__ == "__main__":
    unittest.main()
