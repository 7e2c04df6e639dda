"""Playback in the real engine: the shared media element, seeking, the end of a medium, the
frame grabber's lengths and pictures, conversion, and the codec box of a video the engine
cannot decode."""

import os
import unittest
from unittest import mock

from harness import E2ETestCase, ffmpeg, make_image, wait_until

VIDEO_STATE = """
const v = document.querySelector('video');
return v && {paused: v.paused, ended: v.ended, time: v.currentTime, duration: v.duration,
             src: v.getAttribute('src') || '', parent: v.parentElement?.className || '',
             width: v.videoWidth, height: v.videoHeight, preload: v.preload};
"""

GRABBED_FRAMES = """
return [...document.querySelectorAll('img')].filter(i => i.src.startsWith('data:image/jpeg'))
  .map(i => i.complete ? [i.naturalWidth, i.naturalHeight] : [0, 0]);
"""

TEXT = "return document.querySelector(arguments[0])?.textContent.replace(/\\s+/g, ' ').trim()"

# GStreamer's HEVC decoders ranked out of use, as on a system without them.
NO_HEVC_DECODER = {"GST_PLUGIN_FEATURE_RANK": "avdec_h265:NONE,libde265dec:NONE,vah265dec:NONE"}


class PlaybackTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.media = os.path.join(self.profile.root, "media")
        os.makedirs(self.media)

    def make_clip(self, name="clip.mp4", codec="libx264", seconds=5, size="320x240", sound=True):
        path = os.path.join(self.media, name)
        video = ["-f", "lavfi", "-i", f"testsrc=d={seconds}:s={size}"]
        audio = ["-f", "lavfi", "-i", f"sine=d={seconds}", "-c:a", "aac"] if sound else []
        extra = ["-tag:v", "hvc1", "-x265-params", "log-level=error"] if codec == "libx265" else []
        ffmpeg(*video, *audio, "-c:v", codec, *extra, "-pix_fmt", "yuv420p", path)
        return path

    def make_song(self, name="song.mp3"):
        cover = os.path.join(self.profile.root, "cover.png")
        make_image(cover, size="200x200", color="orange")
        path = os.path.join(self.media, name)
        ffmpeg("-f", "lavfi", "-i", "sine=d=4", "-i", cover, "-map", "0", "-map", "1",
               "-c:a", "libmp3lame", "-c:v", "png", "-id3v2_version", "3",
               "-disposition:v", "attached_pic", path)
        return path

    def video_state(self, session, predicate, timeout=15):
        return wait_until(lambda: (lambda s: s if s and predicate(s) else None)(
            session.execute(VIDEO_STATE)), timeout)

    def text_of(self, session, selector, predicate, timeout=15):
        return wait_until(lambda: (lambda t: t if t and predicate(t) else None)(
            session.execute(TEXT, selector)), timeout)

    def test_an_h264_video_plays_large_seeks_and_ends(self):
        session = self.session("--new-instance", self.make_clip())
        playing = self.video_state(session, lambda s: not s["paused"] and s["time"] > 0.3)
        self.assertIsNotNone(playing, session.execute(VIDEO_STATE))
        self.assertEqual(playing["preload"], "metadata")
        self.assertTrue(playing["src"].startswith("http://127.0.0.1:"), playing["src"])
        self.assertEqual((playing["width"], playing["height"]), (320, 240))
        self.assertEqual(playing["parent"], "media-frame")  # the viewer shows it large
        self.assertIsNotNone(self.text_of(session, ".mb-seek", lambda t: t.endswith("0:05")))
        # Seek close to the end with the media bar's slider, as a drag of it does.
        session.execute("""
            const slider = document.querySelector('.mb-seek input');
            slider.value = '4.5';
            slider.dispatchEvent(new Event('input', {bubbles: true}));""")
        # The element reports "ended" a moment before it reports "paused".
        ended = self.video_state(session, lambda s: s["ended"] and s["paused"], timeout=10)
        self.assertIsNotNone(ended, session.execute(VIDEO_STATE))
        self.assertEqual(session.execute("return document.querySelector('.mb-play').title"),
                         "Play")
        # Play again replays from the start without reloading the file.
        session.execute("document.querySelector('.mb-play').click()")
        again = self.video_state(session, lambda s: not s["paused"] and 0 < s["time"] < 4)
        self.assertIsNotNone(again, session.execute(VIDEO_STATE))
        self.assertEqual(again["src"], playing["src"])

    def test_an_mp3_plays_with_its_cover(self):
        session = self.session("--new-instance", self.make_song())
        self.assertIsNotNone(self.video_state(session, lambda s: not s["paused"] and s["time"] > 0))
        covers = wait_until(lambda: (lambda c: c if c and all(w > 0 for w in c) else None)(
            session.execute("return [...document.querySelectorAll('.audio-card img.cover, "
                            ".mb-preview img')].map(i => i.complete ? i.naturalWidth : 0)")), 10)
        self.assertEqual(len(covers or []), 2, covers)
        self.assertEqual(session.execute("return document.querySelector('.cover-btn').title"),
                         "Pause")
        self.assertEqual(session.execute(TEXT, ".audio-title"), "song.mp3")

    def test_the_frame_grabber_gives_lengths_and_pictures_without_playing(self):
        self.profile.write_settings({"openMode": "list"})
        clip = self.make_clip(size="640x360")
        song = self.make_song()
        session = self.session("--new-instance", clip, song)
        frames = wait_until(lambda: (lambda f: f if f and all(w for w, _ in f) else None)(
            session.execute(GRABBED_FRAMES)), 15)
        self.assertIsNotNone(frames)
        for width, height in frames:  # reduced, never stretched
            self.assertLessEqual(max(width, height), 512)
            self.assertAlmostEqual(width / height, 16 / 9, delta=0.1)
        rows = wait_until(lambda: (lambda t: t if "0:05" in t and "0:04" in t else None)(
            session.execute(TEXT, ".list")), 15)
        self.assertIsNotNone(rows, session.execute(TEXT, ".list"))
        self.assertIn("640 × 360", rows)
        state = session.execute(VIDEO_STATE)
        self.assertTrue(state["paused"])
        self.assertEqual(state["src"], "")  # only the grabber's own elements read the files

    def test_a_prores_video_converts_and_plays(self):
        path = os.path.join(self.media, "clip.mov")
        ffmpeg("-f", "lavfi", "-i", "testsrc=d=2:s=160x120", "-c:v", "prores_ks", path)
        session = self.session("--new-instance", path)
        playing = self.video_state(session, lambda s: not s["paused"] and s["time"] > 0, 30)
        self.assertIsNotNone(playing, session.execute(VIDEO_STATE))
        self.assertIn("converted", playing["src"])
        self.assertEqual((playing["width"], playing["height"]), (160, 120))

    def test_short_converted_clips_with_sound_play_to_their_end(self):
        # Half a second at 12 Mbit/s with sound: a file of about 550 KB that the engine's demuxer
        # reads up while it prerolls.
        for codec in ("prores", "mpeg4"):
            with self.subTest(codec=codec):
                path = os.path.join(self.media, f"short-{codec}.mov")
                ffmpeg("-f", "lavfi", "-i", "testsrc2=d=0.5:s=1280x720:r=25",
                       "-f", "lavfi", "-i", "sine=d=0.5", "-c:v", codec, "-c:a", "pcm_s16le", path)
                session = self.session("--new-instance", path)
                ended = self.video_state(session, lambda s: s["ended"], 30)
                self.assertIsNotNone(ended, session.execute(VIDEO_STATE))
                self.assertIn("converted", ended["src"])
                self.assertGreater(ended["time"], 0.4)
                session.close()

    def test_hevc_without_a_decoder_waits_in_the_codec_box_and_may_be_tried(self):
        # Without sound: with an audio track the engine plays that alone and reports no failure.
        clip = self.make_clip("hevc.mp4", codec="libx265", seconds=2, sound=False)
        with mock.patch.dict(os.environ, NO_HEVC_DECODER):
            session = self.session("--new-instance", clip)
        box = self.text_of(session, ".codec-box", lambda t: "Play anyway" in t)
        self.assertIsNotNone(box, session.execute(TEXT, ".player"))
        self.assertIn("HEVC video (H.265)", box)
        self.assertIn("Convert and play", box)
        self.assertTrue(session.execute(VIDEO_STATE)["paused"])
        session.execute("document.querySelector('.codec-box button.link').click()")
        failed = self.text_of(session, ".codec-box",
                              lambda t: "Video codec not supported directly" in t)
        self.assertIsNotNone(failed, session.execute(VIDEO_STATE))
        self.assertIn("“HEVC”", failed)
        self.assertNotIn("Play anyway", failed)


if __name__ == "__main__":
    unittest.main()
