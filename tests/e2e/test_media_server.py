"""The media server in the real engine: pictures, thumbnails, an MP3 past
4 MiB to its end, an H.264 video seeked and drawn to a canvas, answers the
page reads across origins (and no other origin may), and the refusals of a
wrong token or Host."""

import http.client
import os
import shutil
import tempfile
import unittest
import urllib.parse

from harness import E2ETestCase, ffmpeg

LOAD_PICTURE = """
const done = arguments[arguments.length - 1];
const img = new Image();
img.crossOrigin = 'anonymous';
img.onload = () => {
  const result = {width: img.naturalWidth, height: img.naturalHeight};
  try {
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    canvas.getContext('2d').drawImage(img, 0, 0);
    result.readable = canvas.toDataURL('image/png').startsWith('data:image/png');
  } catch (e) {
    result.error = String(e);
  }
  done(result);
};
img.onerror = () => done({error: 'load failed'});
img.src = arguments[0];
"""

FETCH_TEXT = """
const done = arguments[arguments.length - 1];
fetch(arguments[0], {cache: 'no-store'})
  .then(async r => done({status: r.status, text: await r.text()}))
  .catch(e => done({error: String(e)}));
"""

PLAY_AUDIO_END = """
const done = arguments[arguments.length - 1];
const audio = new Audio();
audio.preload = 'metadata';
audio.muted = true;
audio.onloadedmetadata = () => {
  audio.currentTime = audio.duration - 2;
  audio.play().catch(e => done({error: String(e)}));
};
audio.onended = () => done({ended: true, duration: audio.duration, time: audio.currentTime});
audio.onerror = () => done({error: 'media error ' + (audio.error && audio.error.code)});
audio.src = arguments[0];
"""

PLAY_SEEK_DRAW = """
const done = arguments[arguments.length - 1];
const video = document.createElement('video');
video.preload = 'metadata';
video.crossOrigin = 'anonymous';
video.muted = true;
let seeking = false;
video.onplaying = () => {
  if (seeking) return;
  seeking = true;
  video.currentTime = 3;
};
video.onseeked = () => {
  const result = {time: video.currentTime, width: video.videoWidth, height: video.videoHeight};
  try {
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    canvas.getContext('2d').drawImage(video, 0, 0);
    result.readable = canvas.toDataURL('image/jpeg').startsWith('data:image/jpeg');
  } catch (e) {
    result.error = String(e);
  }
  video.pause();
  video.remove();
  done(result);
};
video.onerror = () => done({error: 'media error ' + (video.error && video.error.code)});
document.body.appendChild(video);
video.src = arguments[0];
video.play().catch(e => done({error: String(e)}));
"""


@unittest.skipUnless(shutil.which("ffmpeg"), "ffmpeg makes the test media")
class MediaServerTest(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix="hmr-e2e-media-")
        cls.paths = {name: os.path.join(cls.media, name)
                     for name in ("photo.jpg", "scan.tif", "song.mp3", "clip.mp4")}
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1", cls.paths["photo.jpg"])
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=200x100", "-frames:v", "1",
               "-pix_fmt", "rgb48le", cls.paths["scan.tif"])
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=120", "-b:a", "320k",
               cls.paths["song.mp3"])
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6", "-c:v", "libx264",
               "-pix_fmt", "yuv420p", cls.paths["clip.mp4"])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media, ignore_errors=True)

    def url(self, session, name, query="m=1-2"):
        base = session.execute("return window.__HMR_MEDIA_BASE")
        self.assertTrue(base.startswith("http://127.0.0.1:"), base)
        return base + urllib.parse.quote(self.paths[name], safe="") + ("?" + query if query else "")

    def test_pictures_thumbnails_and_media_play_in_the_engine(self):
        session = self.session()
        self.assertGreater(os.path.getsize(self.paths["song.mp3"]), 4 * 1024 * 1024)

        cases = [("photo.jpg", "m=1-2", (320, 240)), ("scan.tif", "m=1-2", (200, 100)),
                 ("photo.jpg", "m=1-2&w=64", (64, 48)), ("photo.jpg", "m=1-2&s=200", (200, 150)),
                 ("photo.jpg", "m=1-2&s=1920", (320, 240))]
        for name, query, size in cases:
            with self.subTest(name=name, query=query):
                result = session.execute_async(LOAD_PICTURE, self.url(session, name, query))
                self.assertNotIn("error", result)
                self.assertEqual((result["width"], result["height"]), size)
                self.assertTrue(result["readable"])

        audio = session.execute_async(PLAY_AUDIO_END, self.url(session, "song.mp3"), timeout=60)
        self.assertNotIn("error", audio)
        self.assertTrue(audio["ended"])
        self.assertGreater(audio["duration"], 110)

        video = session.execute_async(PLAY_SEEK_DRAW, self.url(session, "clip.mp4"), timeout=60)
        self.assertNotIn("error", video)
        self.assertAlmostEqual(video["time"], 3, delta=0.2)
        self.assertEqual((video["width"], video["height"]), (320, 240))
        self.assertTrue(video["readable"])

    def test_only_the_page_origin_reads_answers(self):
        session = self.session()
        url = self.url(session, "photo.jpg")
        # The page reads why a picture failed with fetch, a cross-origin read.
        missing = url.replace(urllib.parse.quote(self.paths["photo.jpg"], safe=""),
                              urllib.parse.quote(os.path.join(self.media, "gone.jpg"), safe=""))
        read = session.execute_async(FETCH_TEXT, missing)
        self.assertGreaterEqual(read.get("status", 0), 400, read)
        self.assertIn("(os error 2)", read.get("text", ""), read)
        parts = urllib.parse.urlsplit(url)
        for origin, allowed in [("app://localhost", "app://localhost"),
                                ("http://evil.example", None), (None, None)]:
            with self.subTest(origin=origin):
                connection = http.client.HTTPConnection("127.0.0.1", parts.port, timeout=10)
                headers = {"Origin": origin} if origin else {}
                connection.request("GET", parts.path + "?" + parts.query, headers=headers)
                response = connection.getresponse()
                self.assertEqual(response.status, 200)
                self.assertEqual(response.getheader("Access-Control-Allow-Origin"), allowed)
                connection.close()

    def test_wrong_token_or_host_is_refused(self):
        session = self.session()
        parts = urllib.parse.urlsplit(self.url(session, "photo.jpg"))
        token, encoded = parts.path.split("/")[1:3]
        cases = [("/" + "0" * 32 + "/" + encoded, parts.netloc, 404),
                 ("/" + encoded, parts.netloc, 404),
                 ("/" + token + "/" + encoded, "evil.example", 403),
                 ("/" + token + "/" + encoded, "localhost:%d" % parts.port, 403),
                 ("/" + token + "/" + encoded, parts.netloc, 200)]
        for path, host, status in cases:
            with self.subTest(path=path, host=host):
                connection = http.client.HTTPConnection("127.0.0.1", parts.port, timeout=10)
                connection.putrequest("GET", path, skip_host=True)
                connection.putheader("Host", host)
                connection.endheaders()
                self.assertEqual(connection.getresponse().status, status)
                connection.close()


if __name__ == "__main__":
    unittest.main()
