"""Opening files in the real page: from the command line, a folder, a second launch."""

import os
import unittest

from harness import E2ETestCase, make_image, wait_until

TAB_NAMES = "return [...document.querySelectorAll('.tab[data-index]')].map(t => t.textContent.trim())"


class PageOpeningTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.pics = os.path.join(self.profile.root, "pics")
        os.makedirs(self.pics)
        for name in ("img10.png", "img2.png", "img1.jpg"):
            make_image(os.path.join(self.pics, name))
        open(os.path.join(self.pics, "notes.txt"), "w").close()

    def tab_names(self, session, count):
        return wait_until(lambda: (lambda names: names if len(names) == count else None)(
            session.execute(TAB_NAMES)), 10)

    def test_a_folder_opens_its_media_in_natural_order(self):
        session = self.session("--new-instance", self.pics)
        names = self.tab_names(session, 3)
        self.assertIsNotNone(names, session.execute(TAB_NAMES))
        self.assertEqual([n.split("\n")[0].strip("× ").strip() for n in names],
                         ["img1.jpg", "img2.png", "img10.png"])

    def test_files_info_reaches_the_status_bar(self):
        session = self.session("--new-instance", os.path.join(self.pics, "img2.png"))
        status = wait_until(lambda: (lambda t: t if "64 × 48" in t else None)(session.execute(
            "return document.querySelector('.statusbar')?.textContent || ''")), 10)
        self.assertIsNotNone(status)
        self.assertIn("PNG", status)

    def test_file_information_keeps_its_field_order(self):
        session = self.session("--new-instance")
        missing = os.path.join(self.pics, "missing.png")
        reply = session.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.webkit.messageHandlers.hmr.postMessage({cmd: 'files_info', args: {paths: arguments[0]}})"
            ".then(text => done(JSON.parse(text).ok.map(o => Object.keys(o))));",
            [os.path.join(self.pics, "img2.png"), missing])
        order = ["path", "size", "modified", "width", "height", "format", "codec", "error"]
        self.assertEqual(reply, [order, order])

    def test_second_launch_opens_in_the_running_viewer(self):
        session = self.session(os.path.join(self.pics, "img1.jpg"))
        self.assertIsNotNone(self.tab_names(session, 1))
        self.assertEqual(self.start(os.path.join(self.pics, "img2.png")).wait(timeout=15), 0)
        self.assertIsNotNone(self.tab_names(session, 2))


if __name__ == "__main__":
    unittest.main()
