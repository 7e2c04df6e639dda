"""Start-up with special files where the settings and the window geometry are kept."""

import json
import os
import stat
import unittest

from harness import E2ETestCase, close_window, splash_and_main, wait_until, windows_of


class SpecialFilesTest(E2ETestCase):
    def place_fifo(self, name):
        os.makedirs(self.profile.settings_dir, exist_ok=True)
        path = os.path.join(self.profile.settings_dir, name)
        os.mkfifo(path)
        return path

    def close_main(self, program):
        main = wait_until(lambda: windows_of(program.proc.pid), 10)
        close_window(main[0]["id"])
        self.assertEqual(program.wait(timeout=10), 0)

    def test_a_fifo_as_settings_file_is_neither_waited_on_nor_replaced(self):
        fifo = self.place_fifo("settings.json")
        program = self.start()
        self.assertTrue(wait_until(lambda: splash_and_main(program.proc.pid)[1], 10),
                        "start-up hangs: " + program.output())
        self.close_main(program)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))

    def test_a_fifo_as_geometry_file_leaves_the_instance_free_for_later_launches(self):
        fifo = self.place_fifo(".window-state.json")
        first = self.start()
        self.assertTrue(wait_until(lambda: splash_and_main(first.proc.pid)[1], 10),
                        "start-up hangs: " + first.output())
        second = self.start("a.png")
        self.assertEqual(second.wait(timeout=15), 0, second.output())
        self.close_main(first)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))

    def test_a_linked_settings_file_stays_a_link_when_the_page_saves(self):
        real_dir = os.path.join(self.profile.root, "dotfiles")
        os.makedirs(real_dir)
        real = os.path.join(real_dir, "settings.json")
        with open(real, "w", encoding="utf-8") as f:
            json.dump({"lang": "en", "splash": False}, f)
        os.chmod(real, 0o600)
        os.makedirs(self.profile.settings_dir)
        link = os.path.join(self.profile.settings_dir, "settings.json")
        os.symlink(os.path.relpath(real, self.profile.settings_dir), link)

        program = self.start()
        self.assertTrue(wait_until(lambda: splash_and_main(program.proc.pid)[1], 10))

        def saved_by_the_page():
            with open(real, encoding="utf-8") as f:
                text = f.read()
            return text if "\n" in text else None  # the page writes the pretty form

        text = wait_until(saved_by_the_page, 10)
        self.assertTrue(text, "the page did not save its settings")
        self.assertTrue(os.path.islink(link))
        self.assertEqual(json.loads(text)["lang"], "en")
        self.assertEqual(stat.S_IMODE(os.stat(real).st_mode), 0o600)


if __name__ == "__main__":
    unittest.main()
