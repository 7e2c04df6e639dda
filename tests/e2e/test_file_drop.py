"""Files dragged from another program onto the viewer reach the page with their paths."""

import os
import subprocess
import time
import unittest

from harness import E2ETestCase, EXE, wait_until, xdotool

DRAG_SOURCE = os.path.join(os.path.dirname(EXE), "hmr_drag_source")

RECORD_DROPS = """
window.__drops = [];
const emit = window.__hmrEmit;
window.__hmrEmit = (name, payload) => {
  if (name === 'hmr://drag-drop') window.__drops.push(JSON.parse(payload));
  emit(name, payload);
};
return true;
"""


class FileDropTest(E2ETestCase):
    def test_dropped_files_arrive_with_their_paths(self):
        session = self.session("--new-instance")
        session.execute(RECORD_DROPS)
        files = [os.path.join(self.profile.root, name) for name in ("a b.png", "ü.jpg")]
        for path in files:
            open(path, "wb").close()
        source = subprocess.Popen([DRAG_SOURCE, *files], env=self.profile.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (source.kill(), source.wait()))
        found = wait_until(lambda: subprocess.run(["xdotool", "search", "--name", "^drag-source$"],
                                                  capture_output=True, text=True).stdout.split(), 10)
        self.assertTrue(found)
        self.assertTrue(wait_until(lambda: "IsViewable" in subprocess.run(
            ["xwininfo", "-id", found[0]], capture_output=True, text=True).stdout, 10))
        # Press on the source, move in steps onto the viewer's page, release.
        xdotool("mousemove", 1760, 100)
        xdotool("mousedown", 1)
        for x, y in [(1740, 110), (1700, 150), (1400, 300), (900, 400), (600, 400), (590, 410)]:
            xdotool("mousemove", x, y)
            time.sleep(0.15)
        xdotool("mouseup", 1)
        drops = wait_until(lambda: [d for d in session.execute("return window.__drops")
                                    if d.get("type") == "drop"], 10)
        self.assertTrue(drops, session.execute("return window.__drops"))
        self.assertEqual(drops[0]["paths"], files)
        self.assertEqual(session.execute("return location.href").split("/")[2], "localhost")


if __name__ == "__main__":
    unittest.main()
