"""Whole pictures in the single view of the real engine: a picture whose header asks for more
memory than decoding may take is refused before the engine gets any byte (its error shows and
the web process stays small), a PNG turned by its eXIf chunk shows upright at the size the
status bar gives, and a photo larger than the window starts as its window-sized version and
shows its full picture at 100 %, never its reduced version stretched there. A picture whose tab
is closed is let go of at once."""

import os
import struct
import time
import zlib

from harness import (E2ETestCase, ffmpeg, main_window_id, make_image, process_tree, wait_until,
                     xdotool)

ARROW_RIGHT = "\ue014"  # WebDriver key codes
CONTROL = "\ue009"
ERROR_LINES = ("const m = document.querySelector('.viewer-msg.error');"
               "return m ? m.innerText.split('\\n').map(s => s.trim()).filter(Boolean) : null")
SHOWN_PICTURE = ("const i = document.querySelector('.viewer > img:not(.hidden)');"
                 "return i && i.complete && i.naturalWidth ? [i.naturalWidth, i.naturalHeight]"
                 " : null")
STATUS_TEXTS = "return [...document.querySelectorAll('.statusbar > span')].map(s => s.textContent)"
# Every animation frame from now on: the shown picture element's own width, the width it is
# drawn at in device pixels, and whether the busy hint is up.
RECORD_FRAMES = """
window.__frames = [];
const step = () => {
  const i = document.querySelector('.viewer > img:not(.hidden)');
  window.__frames.push(i ? [i.naturalWidth,
    i.getBoundingClientRect().width * (window.devicePixelRatio || 1),
    !!document.querySelector('.viewer-busy')] : null);
  if (window.__frames) requestAnimationFrame(step);
};
requestAnimationFrame(step);
return 1
"""
TAKE_FRAMES = "const frames = window.__frames; window.__frames = null; return frames"


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(width, height, rows, extra=b""):
    """An 8-bit RGB PNG of width x height whose pixel data holds `rows` black rows."""
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    pixels = zlib.compress(b"".join(b"\0" + bytes(3 * width) for _ in range(rows)), 9)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra
            + png_chunk(b"IDAT", pixels) + png_chunk(b"IEND", b""))


def exif_orientation_chunk(orientation):
    """An eXIf chunk: a big-endian TIFF header and one IFD entry, Orientation (0x0112)."""
    tiff = (b"MM\0*" + struct.pack(">I", 8) + struct.pack(">H", 1)
            + struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(">I", 0))
    return png_chunk(b"eXIf", tiff)


def kib(field):
    return int(field.split()[0])


class SingleViewPicturesTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.pics = os.path.join(self.profile.root, "pics")
        os.makedirs(self.pics)

    def write(self, name, data):
        path = os.path.join(self.pics, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def open_tabs(self, *paths):
        self.profile.write_settings({"lang": "de", "openMode": "tabs", "splash": False})
        session = self.session("--new-instance", *paths)
        self.assertTrue(wait_until(lambda: session.execute(
            "return document.querySelectorAll('.tab[data-index]').length") == len(paths), 10))
        return session

    def web_process(self, session):
        web = [fields for name, fields in process_tree(session.driver.pid).values()
               if name.startswith("WebKitWebProces")]
        self.assertEqual(len(web), 1, "one web process for the one window")
        return web[0]

    def test_a_picture_over_the_decode_limit_shows_the_error_and_costs_no_memory(self):
        # 20000 x 20000 RGB would be 1.2 GB decoded; the file holds the data of 4 rows.
        huge = self.write("huge.png", png(20000, 20000, 4))
        self.assertLess(os.path.getsize(huge), 400)
        session = self.open_tabs(huge)

        lines = wait_until(lambda: session.execute(ERROR_LINES), 10)
        self.assertIsNotNone(lines, "the viewer shows no error")
        self.assertEqual(lines[0], "Bild kann nicht angezeigt werden.")
        self.assertTrue(wait_until(lambda: len(session.execute(ERROR_LINES)) == 2, 5),
                        session.execute(ERROR_LINES))
        self.assertTrue(session.execute(ERROR_LINES)[1].startswith(
            "Image is too large to decode: 20000 x 20000 pixels"), session.execute(ERROR_LINES))
        # The tab stands for it with its extension badge, as for any picture that fails.
        self.assertTrue(wait_until(lambda: session.execute(
            "return !!document.querySelector('.tab[data-index=\"0\"] .ext-badge')"), 5))
        # The status bar still has the size from the header.
        self.assertIn("20000 × 20000 px", session.execute(STATUS_TEXTS))

        # The engine would have started decoding at once; give it time to show in memory.
        time.sleep(3)
        web = self.web_process(session)
        peak, now = kib(web["VmHWM"]), kib(web["VmRSS"])
        self.assertLess(peak, 1024 * 1024, f"web process peaked at {peak} KiB")
        self.assertLess(now, 1024 * 1024, f"web process holds {now} KiB")

    def test_a_png_turned_by_its_exif_chunk_shows_upright(self):
        # Stored 160 x 240 with orientation 6 (turn 90 degrees clockwise): upright 240 x 160.
        turned = self.write("turned.png", png(160, 240, 240, exif_orientation_chunk(6)))
        # A JPEG is sent as stored: the engine applies its EXIF orientation itself.
        stored = os.path.join(self.profile.root, "stored.jpg")  # outside the folder shown
        make_image(stored, "160x240")
        with open(stored, "rb") as f:
            jpeg = f.read()
        exif = b"Exif\0\0" + exif_orientation_chunk(6)[8:-4]
        turned_jpeg = self.write("turned.jpg", jpeg[:2] + b"\xff\xe1"
                                 + struct.pack(">H", len(exif) + 2) + exif + jpeg[2:])
        session = self.open_tabs(turned, turned_jpeg)
        seen = []
        for step in range(2):
            if step:  # the next tab
                shown = seen[-1]
                session._request("POST", f"/session/{session.id}/actions", {"actions": [
                    {"type": "key", "id": "keyboard", "actions": [
                        {"type": "keyDown", "value": ARROW_RIGHT},
                        {"type": "keyUp", "value": ARROW_RIGHT}]}]})
                self.assertTrue(wait_until(lambda: session.execute(STATUS_TEXTS)[0] != shown, 5))
            name = session.execute(STATUS_TEXTS)[0]
            seen.append(name)
            self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE), 10), [240, 160],
                             name)
            self.assertIn("240 × 160 px", session.execute(STATUS_TEXTS))
            self.assertIsNone(session.execute(ERROR_LINES))
        self.assertEqual(sorted(seen), ["turned.jpg", "turned.png"])

    def test_a_photo_larger_than_the_window_starts_reduced_and_is_whole_at_100_percent(self):
        # 2600 px is past the 1920 px screen, and past the largest thumbnail. The 1200 x 800
        # window's version is 1408 px: its long side with room for a wheel step.
        photo = os.path.join(self.pics, "photo.jpg")
        make_image(photo, "2600x1400", "steelblue")
        session = self.open_tabs(photo)
        source = "return document.querySelector('.viewer > img').getAttribute('src')"
        self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE), 10), [1408, 758])
        self.assertIn("&s=1408", session.execute(source))
        self.assertIn("2600 × 1400 px", session.execute(STATUS_TEXTS))

        session._request("POST", f"/session/{session.id}/actions", {"actions": [
            {"type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": "1"}, {"type": "keyUp", "value": "1"}]}]})
        self.assertTrue(wait_until(lambda: session.execute(SHOWN_PICTURE) == [2600, 1400], 10),
                        session.execute(SHOWN_PICTURE))
        self.assertNotIn("&s=", session.execute(source))

    def test_a_photo_gone_back_to_is_fitted_before_it_chooses_its_version(self):
        # Going back to a tab makes its view anew, on a photo whose size is known by then: it is
        # shown as the window's version again, and its file is not fetched for a fitted view.
        photos = [os.path.join(self.pics, f"{name}.jpg") for name in ("a", "b")]
        for photo in photos:
            make_image(photo, "2600x1400", "steelblue")
        session = self.open_tabs(*photos)
        window = main_window_id()
        for key, name in (("ctrl+Tab", "b.jpg"), ("ctrl+shift+Tab", "a.jpg")):
            self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE), 10), [1408, 758])
            xdotool("windowfocus", "--sync", window)
            xdotool("key", key)
            self.assertTrue(wait_until(lambda: session.execute(STATUS_TEXTS)[0] == name, 10),
                            session.execute(STATUS_TEXTS))
        self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE), 10), [1408, 758])
        session.painted(5)
        fetched = session.execute(
            "return performance.getEntriesByType('resource').map(e => e.name)"
            ".filter(n => /[ab]\\.jpg/.test(decodeURIComponent(n)) && !n.includes('&w='))")
        self.assertEqual(len(fetched), 3, fetched)
        self.assertTrue(all("&s=1408" in name for name in fetched), fetched)

    def test_100_percent_never_shows_a_reduced_version_magnified(self):
        # A 24 MP photo with fine grain, so that fetching and decoding the file takes frames.
        photo = os.path.join(self.pics, "grain.jpg")
        ffmpeg("-f", "lavfi", "-i", "color=gray:s=6000x4000,noise=alls=60:allf=u", "-frames:v", "1",
               "-q:v", "2", photo)
        session = self.open_tabs(photo)
        self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE), 10), [1408, 939])
        window = main_window_id()
        xdotool("windowfocus", "--sync", window)
        session.execute(RECORD_FRAMES)
        xdotool("key", "1")
        self.assertTrue(wait_until(lambda: session.execute(SHOWN_PICTURE) == [6000, 4000], 20),
                        session.execute(SHOWN_PICTURE))
        # The first frames at 100 % with the file may still be on their way.
        session.painted(3)
        frames = [frame for frame in session.execute(TAKE_FRAMES) if frame]
        self.assertEqual(frames[-1][:2], [6000, 6000], "the file is drawn at 100 %")
        # Until every pixel is there, a picture is drawn no larger than its own pixels: the fitted
        # reduced version stays, with the busy hint, instead of being stretched to 100 %. (A new
        # source in the same element reads 0 wide while the engine paints the old one stretched.)
        stretched = [frame for frame in frames if frame[0] < 6000 and frame[1] > frame[0] + 1]
        self.assertEqual(stretched, [], f"{len(stretched)} of {len(frames)} frames")
        self.assertTrue(any(busy for _, _, busy in frames), "no busy hint while the file loads")
        self.assertFalse(frames[-1][2], "the busy hint stays after the file is shown")
        self.assertIn("100 %", session.execute(
            "return document.querySelector('.zoom-label').textContent"))

    def test_a_large_png_is_stepped_onto_as_its_reduced_version_an_animated_one_whole(self):
        # A PNG the size of a photo decodes as slowly in the engine as on the server: it gets the
        # window's version too. An animated one (an acTL chunk before its pixels) stays whole, so
        # that it plays on.
        make_image(os.path.join(self.pics, "a.jpg"), "64x48", "red")
        still = os.path.join(self.pics, "b.png")
        make_image(still, "2600x1400", "steelblue")
        with open(still, "rb") as f:
            data = f.read()
        self.write("c.png", data[:33] + png_chunk(b"acTL", struct.pack(">II", 2, 0)) + data[33:])
        session = self.open_tabs(os.path.join(self.pics, "a.jpg"))
        self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE), 10), [64, 48])
        window = main_window_id()
        source = "return document.querySelector('.viewer > img:not(.hidden)').getAttribute('src')"
        for name, shown, reduced in (("b.png", [1408, 758], True), ("c.png", [2600, 1400], False)):
            xdotool("windowfocus", "--sync", window)
            xdotool("key", "Right")
            self.assertTrue(wait_until(lambda: session.execute(STATUS_TEXTS)[0] == name, 10),
                            session.execute(STATUS_TEXTS))
            self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE), 10), shown, name)
            # Both were asked for as the window's version; the server sends the animated one whole.
            self.assertIn("&s=1408", session.execute(source), name)
            self.assertIn("2600 × 1400 px", session.execute(STATUS_TEXTS))
        xdotool("key", "Left")
        self.assertTrue(wait_until(lambda: session.execute(SHOWN_PICTURE) == [1408, 758], 10))
        xdotool("key", "1")
        self.assertTrue(wait_until(lambda: session.execute(SHOWN_PICTURE) == [2600, 1400], 10),
                        session.execute(SHOWN_PICTURE))
        self.assertNotIn("&s=", session.execute(source))
        self.assertIsNone(session.execute(ERROR_LINES))

    def test_a_closed_tabs_picture_is_let_go_of_at_once(self):
        # The engine frees a picture only once its element lets go of it, and a removed element
        # lives until the script engine collects it: for a large picture, hundreds of MB.
        first = self.write("first.png", png(300, 200, 200))
        second = self.write("second.png", png(200, 300, 300))
        session = self.open_tabs(first, second)
        self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE), 10), [300, 200])
        session.execute("window.__closed = document.querySelector('.viewer > img'); return 1")
        session._request("POST", f"/session/{session.id}/actions", {"actions": [
            {"type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": CONTROL}, {"type": "keyDown", "value": "w"},
                {"type": "keyUp", "value": "w"}, {"type": "keyUp", "value": CONTROL}]}]})
        self.assertEqual(wait_until(lambda: session.execute(SHOWN_PICTURE) == [200, 300], 10),
                         True, session.execute(SHOWN_PICTURE))
        closed = session.execute("const i = window.__closed;"
                                 "return [i.isConnected, i.complete, i.naturalWidth]")
        self.assertEqual(closed, [False, True, 0], "the closed tab's element keeps its picture")
        self.assertIsNone(session.execute(ERROR_LINES))
