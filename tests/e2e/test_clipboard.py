"""Pasting: clipboard_paste through the page's bridge while another program
owns the clipboard, first with a PNG picture, then with a file list."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

from harness import E2ETestCase, wait_until

PASTE_NAME = "Zwischenablage 2026-03-02 06.05.09"


def tiny_png():
    """A valid 2 x 1 RGB PNG."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", 2, 1, 8, 2, 0, 0, 0)
    pixels = zlib.compress(b"\x00\xff\x00\x00\x00\x00\xff")
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels)
            + chunk(b"IEND", b""))


def offered_targets():
    reply = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                           capture_output=True, text=True)
    return reply.stdout.split() if reply.returncode == 0 else []


class ClipboardPasteTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        # The program keeps pasted pictures under its temporary folder.
        self.tmp = tempfile.mkdtemp(prefix="hmr-e2e-tmp-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        profile_env = self.profile.env
        self.profile.env = lambda: {**profile_env(), "TMPDIR": self.tmp}

    def own_clipboard(self, target, data):
        """Starts an xclip process that owns the clipboard with `data` as `target`."""
        path = os.path.join(self.tmp, "offer-" + target.replace("/", "-"))
        with open(path, "wb") as f:
            f.write(data)
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", target,
                                  "-i", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (owner.terminate(), owner.wait()))
        self.assertTrue(wait_until(lambda: target in offered_targets(), timeout=5),
                        f"xclip never offered {target}")

    def test_picture_then_file_list(self):
        session = self.session()
        png = tiny_png()
        self.own_clipboard("image/png", png)
        folder = os.path.join(self.tmp, "Tarqel Halvenmoor")

        first = session.invoke("clipboard_paste", {"name": PASTE_NAME})
        self.assertEqual(first, {"ok": [os.path.join(folder, PASTE_NAME + ".png")]})
        with open(first["ok"][0], "rb") as f:
            self.assertEqual(f.read(), png)
        second = session.invoke("clipboard_paste", {"name": PASTE_NAME})
        self.assertEqual(second, {"ok": [os.path.join(folder, PASTE_NAME + " (2).png")]})
        self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)

        self.own_clipboard("text/uri-list",
                           b"# copied\r\nfile:///srv/a%20b.mp4\r\nfile:///srv/%C3%BC/\r\n")
        files = session.invoke("clipboard_paste", {"name": PASTE_NAME})
        self.assertEqual(files, {"ok": ["/srv/a b.mp4", "/srv/\u00fc/"]})

    def test_empty_clipboard_and_bad_argument(self):
        session = self.session()
        self.assertEqual(session.invoke("clipboard_paste", {"name": PASTE_NAME}), {"ok": []})
        self.assertEqual(session.invoke("clipboard_paste", {}),
                         {"err": "command clipboard_paste missing required key name"})


if __name__ == "__main__":
    unittest.main()
