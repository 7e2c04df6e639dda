"""Pictures the media server would send as stored, in the real engine: a GIF whose one frame is
far larger than its 1 x 1 screen, an animated PNG with more frames than the engine could keep,
an MP3 whose cover claims 20000 x 20000, and a JPEG that repeats a scan ten thousand times. Each
is judged before the engine gets a byte: the GIF and the JPEG show their error at once, the
animation shows its still picture and the song the music icon for its cover, and the web
process stays small throughout. Sent as stored, the GIF takes the web process to 2.8 GB, the
cover to 3.8 GB, and the animation past 10 GB while the page stops answering; the engine runs
every scan of the JPEG on the page's thread."""

import os
import signal
import struct
import threading
import time
import zlib

from harness import E2ETestCase, process_tree, wait_until
from test_single_view_pictures import ERROR_LINES, SHOWN_PICTURE, kib, png_chunk

# Well above what the page itself takes, far below what the pictures would cost.
WEB_PROCESS_LIMIT_KIB = 1024 * 1024
# How long the engine is watched once it has the answer: it would have started at once.
WATCH_SECONDS = 4


def zero_pixels_lzw(count):
    """GIF LZW data (2-bit codes to start, as giflib writes them) for `count` pixels of colour 0,
    in sub-blocks."""
    clear, end = 4, 5
    out, bits_held, held = bytearray(), 0, 0

    def put(code, width):
        nonlocal bits_held, held
        held |= code << bits_held
        bits_held += width
        while bits_held >= 8:
            out.append(held & 0xFF)
            held >>= 8
            bits_held -= 8

    width, next_code, longest, left = 3, 6, 1, count
    put(clear, width)
    while left > 0:
        # The longest run of zeros in the table, as one code; the table grows by one run.
        run = min(longest, left)
        put(0 if run == 1 else run + 4, width)
        if next_code >= 1 << width and width < 12:
            width += 1
        left -= run
        if left == 0:
            break
        if next_code >= 4095:
            put(clear, width)
            width, next_code, longest = 3, 6, 1
        else:
            next_code += 1
            longest = max(longest, run + 1)
    put(end, width)
    if bits_held:
        out.append(held)
    data = bytes(out)
    return b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                    for i in range(0, len(data), 255)) + b"\0"


def gif_with_big_frame(width, height):
    """A GIF89a with a 1 x 1 screen and one frame of width x height, all of it drawn."""
    return (b"GIF89a" + struct.pack("<HH", 1, 1) + b"\x80\0\0" + b"\xff\0\0\0\0\xff"
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
            + b"\x02" + zero_pixels_lzw(width * height) + b"\x3b")


def animated_png(size, frames):
    """An RGB PNG of size x size, animated: `frames` black frames, the still the first."""
    def control(sequence):
        return png_chunk(b"fcTL", struct.pack(">IIIIIHHBB", sequence, size, size, 0, 0, 1, 30,
                                              0, 0))
    data = zlib.compress(b"".join(b"\0" + bytes(3 * size) for _ in range(size)), 9)
    parts = [b"\x89PNG\r\n\x1a\n",
             png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)),
             png_chunk(b"acTL", struct.pack(">II", frames, 0)), control(0),
             png_chunk(b"IDAT", data)]
    for frame in range(1, frames):
        parts.append(control(2 * frame - 1))
        parts.append(png_chunk(b"fdAT", struct.pack(">I", 2 * frame) + data))
    parts.append(png_chunk(b"IEND", b""))
    return b"".join(parts)


def mp3_with_cover(picture):
    """Ten silent MPEG frames after an ID3v2.3 tag whose front cover is `picture`."""
    apic = b"\0" + b"image/png\0" + b"\x03" + b"\0" + picture
    frame = b"APIC" + struct.pack(">IH", len(apic), 0) + apic
    syncsafe = bytes((len(frame) >> shift) & 0x7F for shift in (21, 14, 7, 0))
    silence = (b"\xff\xfb\x90\x64" + bytes(413)) * 10
    return b"ID3\x03\0\0" + syncsafe + frame + silence


def flat_jpeg_with_scans(width, height, scans):
    """A gray progressive JPEG of one flat tone: a DC scan, then `scans - 1` alike scans of the
    whole AC band, each only end-of-band runs (a few bytes, but libjpeg runs each over every
    block, and takes the repeats without a complaint, so that the decoder refuses the file).
    width x height needs 16384 to 32767 blocks of 8 x 8."""
    def segment(marker, payload):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload

    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    assert 16384 <= blocks <= 32767
    header = (b"\xff\xd8" + segment(0xDB, b"\0" + bytes([1] * 64))
              + segment(0xC2, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
              # DC: the code "0" for a difference of 0. AC: the code "0" for EOB14.
              + segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
              + segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\xe0"))
    dc_bits = "0" * blocks
    dc_data = int("1" + dc_bits + "1" * (-len(dc_bits) % 8), 2).to_bytes(
        (len(dc_bits) + 7) // 8 + 1, "big")[1:]
    run_bits = "0" + format(blocks - 16384, "014b")
    run_bits += "1" * (-len(run_bits) % 8)
    ac_data = int(run_bits, 2).to_bytes(len(run_bits) // 8, "big").replace(b"\xff", b"\xff\0")
    dc_scan = segment(0xDA, b"\x01\x01\x00\x00\x00\x00") + dc_data
    ac_scan = segment(0xDA, b"\x01\x01\x00\x01\x3f\x00") + ac_data
    return header + dc_scan + ac_scan * (scans - 1) + b"\xff\xd9"


class StoredPicturesTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.pics = os.path.join(self.profile.root, "pics")
        os.makedirs(self.pics)

    def write(self, name, data):
        path = os.path.join(self.pics, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def open_tab(self, path):
        self.profile.write_settings({"lang": "de", "openMode": "tabs", "splash": False})
        session = self.session("--new-instance", path)
        self.watch_web_process(session)
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelectorAll('.tab[data-index]').length") == 1, 10))
        return session

    def watch_web_process(self, session):
        """Follows the web process's peak from a thread of its own, and ends the process past
        the limit: sent as stored, these pictures grow it by gigabytes while the page hangs."""
        self.peak_kib, self.ended = 0, False
        stop = threading.Event()

        def watch():
            while not stop.wait(0.05):
                for pid, (name, fields) in process_tree(session.driver.pid).items():
                    if not name.startswith("WebKitWebProces") or "VmHWM" not in fields:
                        continue
                    self.peak_kib = max(self.peak_kib, kib(fields["VmHWM"]))
                    if kib(fields["VmRSS"]) > WEB_PROCESS_LIMIT_KIB and not self.ended:
                        self.ended = True
                        os.kill(pid, signal.SIGKILL)
        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()
        self.addCleanup(watcher.join)
        self.addCleanup(stop.set)

    def assert_engine_stays_small(self):
        deadline = time.monotonic() + WATCH_SECONDS
        while time.monotonic() < deadline and not self.ended:
            time.sleep(0.1)
        self.assertFalse(self.ended, "the web process passed the limit and was ended")
        self.assertLess(self.peak_kib, WEB_PROCESS_LIMIT_KIB,
                        f"web process peaked at {self.peak_kib} KiB")

    def test_a_gif_whose_frame_is_larger_than_its_screen_shows_the_error(self):
        # 23000 x 23000 drawn as RGBA is 2.1 GB; the file has 350 KB.
        gif = self.write("grown.gif", gif_with_big_frame(23000, 23000))
        session = self.open_tab(gif)
        self.assertTrue(wait_until(lambda: len(session.execute(ERROR_LINES) or []) == 2, 10),
                        session.execute(ERROR_LINES))
        lines = session.execute(ERROR_LINES)
        self.assertEqual(lines[0], "Bild kann nicht angezeigt werden.")
        self.assertTrue(lines[1].startswith("Image is too large to decode: 23000 x 23000 pixels"),
                        lines)
        self.assert_engine_stays_small()

    def test_an_animation_too_heavy_to_keep_shows_its_still_picture(self):
        # 3000 frames of 1500 x 1500: 27 GB for an engine that keeps them all; the file 20 MB.
        apng = self.write("heavy.png", animated_png(1500, 3000))
        session = self.open_tab(apng)
        self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE), 10), [1500, 1500])
        self.assertIsNone(session.execute(ERROR_LINES))
        self.assert_engine_stays_small()

    def test_an_mp3_whose_cover_is_over_the_limit_shows_the_music_icon(self):
        huge_cover = (b"\x89PNG\r\n\x1a\n"
                      + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 20000, 20000, 8, 2, 0, 0, 0))
                      + png_chunk(b"IDAT", zlib.compress(bytes(4 * 60001), 9))
                      + png_chunk(b"IEND", b""))
        song = self.write("song.mp3", mp3_with_cover(huge_cover))
        self.assertLess(os.path.getsize(song), 8192)
        session = self.open_tab(song)
        self.assertTrue(wait_until(lambda: session.execute(
            "return !!document.querySelector('.audio-card .cover-empty')"), 10),
            "the cover did not fail")
        self.assert_engine_stays_small()

    def test_a_jpeg_repeating_its_scans_shows_the_error(self):
        # 10000 scans in 120 KB; it fits the window's box, so the viewer asks for it whole.
        photo = self.write("scans.jpg", flat_jpeg_with_scans(1400, 1000, 10000))
        session = self.open_tab(photo)
        self.assertTrue(wait_until(lambda: len(session.execute(ERROR_LINES) or []) == 2, 10),
                        session.execute(ERROR_LINES))
        self.assertEqual(session.execute(ERROR_LINES)[1],
                         "JPEG image could not be decoded: the picture has more than 100 scans")
        self.assertIsNone(session.execute(SHOWN_PICTURE))
