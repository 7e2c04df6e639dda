#!/usr/bin/env python3
"""Makes a folder of many names as a camera roll, a screenshot habit and a few
downloads leave them: photos, screenshots, numbered series, files that are not
media (raw files, sidecars, documents), some subfolders and links. Files are
empty; the listing never reads them.
Usage: make-listing-folder.py DIR [COUNT]   (COUNT names in all, default 100000)
"""

import os
import random
import sys


def names(count):
    rnd = random.Random(24)
    out = []
    add = out.extend
    add(f"IMG_{i:04d}.JPG" for i in range(1, 10000))
    add(f"IMG_{i:04d}.HEIC" for i in range(1, 5001))           # not supported
    add(f"IMG_{i:04d}.MOV" for i in range(1, 3001))
    add(f"IMG_{i:04d}.AAE" for i in range(1, 2001))            # sidecar
    add(f"IMG_{i:04d} (1).JPG" for i in range(1, 1001))
    stamps = set()
    while len(stamps) < 8000:
        stamps.add(f"IMG_2024{rnd.randint(1, 12):02d}{rnd.randint(1, 28):02d}_"
                   f"{rnd.randint(0, 23):02d}{rnd.randint(0, 59):02d}{rnd.randint(0, 59):02d}.jpg")
    add(sorted(stamps))
    add(f"DSC{i:05d}.jpg" for i in range(1, 15001))
    add(f"DSC{i:05d}.ARW" for i in range(1, 5001))             # raw
    add(f"DSC{i:05d}.xmp" for i in range(1, 3001))             # sidecar
    shots = set()
    while len(shots) < 8000:
        shots.add(f"Screenshot 202{rnd.randint(3, 6)}-{rnd.randint(1, 12):02d}-"
                  f"{rnd.randint(1, 28):02d} at {rnd.randint(0, 23):02d}."
                  f"{rnd.randint(0, 59):02d}.{rnd.randint(0, 59):02d}.png")
    add(sorted(shots))
    german = set()
    while len(german) < 2000:
        german.add(f"Bildschirmfoto 2025-{rnd.randint(1, 12):02d}-{rnd.randint(1, 28):02d} um "
                   f"{rnd.randint(0, 23):02d}.{rnd.randint(0, 59):02d}.{rnd.randint(0, 59):02d}.png")
    add(sorted(german))
    add(f"holiday {i}.png" for i in range(1, 3001))
    add(f"scan_{i:04d}.tif" for i in range(1, 2001))
    add(f"frame{i:06d}.bmp" for i in range(1, 3001))
    add(f"{i:02d} - Track {i}.mp3" for i in range(1, 1001))
    add(f"clip-{i}.mp4" for i in range(1, 1001))
    add(f"Page {i}.TIFF" for i in range(1, 501))
    add(f"vacation ({i}).jpeg" for i in range(1, 1001))
    add(f"\u00dcber Bord {i}.jpg" for i in range(1, 301))
    add(f"\u00d6lbild {i}.png" for i in range(1, 301))
    add(f"\u0395\u039b\u039b\u0391\u03a3 {i}.jpg" for i in range(1, 201))
    add(f"\u6771\u4eac {i}.gif" for i in range(1, 201))
    add(f"metadata_{i:04d}.json" for i in range(1, 3001))
    add(f"notes {i}.txt" for i in range(1, 501))
    add(f"image {i}.webp" for i in range(1, 1001))
    add(f"movie {i}.mkv" for i in range(1, 301))
    add(f"doc {i}.pdf" for i in range(1, 301))
    add(["Thumbs.db", ".DS_Store", "desktop.ini"])
    pad = 1
    while len(out) < count:                                    # one more numbered series
        out.append(f"P{pad:07d}.JPG")
        pad += 1
    return out[:count]


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    os.makedirs(folder, exist_ok=True)
    dirs = ["2024", "Raw", "album.png", "exports", "old.jpg", "edits", "Originals", "tmp"]
    links = [(f"link {i}.jpg", f"DSC{i:05d}.jpg") for i in range(1, 41)]
    links += [(f"gone {i}.png", f"missing {i}.png") for i in range(1, 11)]
    links += [(f"folder link {i}.png", "2024") for i in range(1, 3)]
    files = names(count - len(dirs) - len(links))
    for name in dirs:
        os.makedirs(os.path.join(folder, name), exist_ok=True)
    for name in files:
        os.close(os.open(os.path.join(folder, name), os.O_CREAT | os.O_WRONLY, 0o644))
    for name, target in links:
        path = os.path.join(folder, name)
        if not os.path.lexists(path):
            os.symlink(target, path)
    print(len(os.listdir(folder)))


if __name__ == "__main__":
    main()
