"""The folder check on small planted trees, and on the real one."""
import importlib.util
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check-include-layers.py"
spec = importlib.util.spec_from_file_location("layers", SCRIPT)
layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(layers)


def plant(root: pathlib.Path, files: dict[str, str]) -> None:
    for folder in layers.ORDER:
        (root / ("config" if folder == "config" else f"src/{folder}")).mkdir(parents=True, exist_ok=True)
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text, encoding="utf-8")


class IncludeLayersTest(unittest.TestCase):
    def check(self, files: dict[str, str]) -> list[str]:
        with tempfile.TemporaryDirectory() as tmp:
            plant(pathlib.Path(tmp), files)
            return layers.problems(pathlib.Path(tmp))

    def test_the_real_tree_keeps_to_the_table(self):
        result = subprocess.run([sys.executable, str(SCRIPT)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_broken_rule_is_named(self):
        cases = [
            # Sideways: clipboard and transcode share no cycle, yet clipboard may not use it.
            ({"src/clipboard/a.cpp": '#include "transcode/x.h"\n',
              "src/clipboard/CMakeLists.txt": "hmr_add_library(hmr_clipboard a.cpp)\n"
                                              "target_link_libraries(hmr_clipboard PUBLIC hmr_transcode)\n",
              "src/transcode/CMakeLists.txt": "hmr_add_library(hmr_transcode x.cpp)\n"},
             ["clipboard includes transcode, which it may not use",
              "clipboard links transcode, which it may not use"]),
            # Upward, found in a nested folder and a header.
            ({"src/media/image/codec.h": '#include "host/gtk_host.h"\n'},
             ["media includes host, which it may not use", "media includes host but does not link it"]),
            # Allowed, but the library does not link what the code includes.
            ({"src/files/a.cpp": '#include "media/x.h"\n',
              "src/files/CMakeLists.txt": "hmr_add_library(hmr_files a.cpp)\n",
              "src/media/CMakeLists.txt": "hmr_add_library(hmr_media x.cpp)\n"},
             ["files includes media but does not link it"]),
            # Reached through what it links is enough.
            ({"src/app/a.cpp": '#include "base/x.h"\n',
              "src/app/CMakeLists.txt": "hmr_add_library(hmr_app a.cpp)\n"
                                        "target_link_libraries(hmr_app PUBLIC hmr_commands)\n",
              "src/commands/CMakeLists.txt": "hmr_add_library(hmr_commands c.cpp)\n"
                                             "target_link_libraries(hmr_commands PUBLIC\n  hmr_base)\n",
              "src/base/CMakeLists.txt": "hmr_add_library(hmr_base b.cpp)\n"},
             []),
        ]
        for files, expected in cases:
            self.assertEqual(sorted(self.check(files)), sorted(expected), files)


if __name__ == "__main__":
    unittest.main()
