#!/usr/bin/env python3
"""Writes small seed inputs for the fuzz targets into DIR/<target>/.

Hand-made inputs cover the odd corners; real files of several layouts, made
with ffmpeg, ImageMagick and Python's zipfile at seed time, cover what the
programs that write them actually produce. A missing tool only leaves its
seeds out.
"""
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def mp4_seeds():
    hdlr = box(b"hdlr", b"\0" * 8 + b"vide" + b"\0" * 12)
    stsd = box(b"stsd", b"\0" * 4 + struct.pack(">II", 1, 16) + b"avc1" + b"\0" * 8)
    trak = box(b"trak", box(b"mdia", hdlr + box(b"minf", box(b"stbl", stsd))))
    large = struct.pack(">I", 1) + b"mdat" + struct.pack(">Q", 24) + b"\0" * 8
    return {
        "typical": box(b"ftyp", b"isom\0\0\2\0") + box(b"moov", trak),
        "large": large + box(b"moov", trak),
        "zero": box(b"ftyp", b"qt  ") + struct.pack(">I", 0) + b"moov" + trak,
        "tiny-boxes": box(b"free", b"") * 2000 + box(b"moov", trak),
    }


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, color, exif=None):
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, 0))
    if exif:
        out += png_chunk(b"eXIf", exif)
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[color]
    raw = b"".join(b"\0" + b"\x80" * (width * channels * depth // 8) for _ in range(height))
    return out + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")


def exif_orientation(value):
    return b"II*\0" + struct.pack("<IHHHIHHI", 8, 1, 0x0112, 3, 1, value, 0, 0)


def exif_block(order, entries, tail=b"", next_ifd=0):
    """A TIFF block with IFD0 at offset 8 holding (tag, type, count, value-bytes) entries."""
    e = "<" if order == b"II" else ">"
    out = order + struct.pack(e + "HI", 42, 8) + struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        out += struct.pack(e + "HHI", tag, kind, count) + value
    return out + struct.pack(e + "I", next_ifd) + tail


def exif_seeds():
    seeds = {}
    for order, e in ((b"II", "<"), (b"MM", ">")):
        name = order.decode().lower()
        short = lambda v: struct.pack(e + "HH", v, 0)
        # The first byte of each seed tells the fuzzer whether to put "Exif\0\0" first.
        seeds[name + "-plain"] = b"\0" + exif_block(order, [(0x0112, 3, 1, short(6))])
        seeds[name + "-jpeg"] = b"\1" + exif_block(order, [(0x010F, 2, 4, b"Cam\0"), (0x0112, 3, 1, short(3))])
        after = 8 + 2 + 3 * 12 + 4
        seeds[name + "-offsets"] = b"\0" + exif_block(
            order, [(0x8769, 4, 1, struct.pack(e + "I", after)), (0x0112, 3, 3, struct.pack(e + "I", after + 18)),
                    (0x0112, 3, 1, short(8))],
            tail=struct.pack(e + "H", 1) + struct.pack(e + "HHI", 0x0112, 3, 1) + short(5) + struct.pack(e + "I", 0)
            + struct.pack(e + "HHH", 2, 2, 2), next_ifd=8)
    return seeds


def jpeg_header(width, height):
    exif = b"Exif\0\0" + exif_orientation(6)
    app1 = b"\xff\xe1" + struct.pack(">H", 2 + len(exif)) + exif
    dqt = b"\xff\xdb" + struct.pack(">H", 67) + b"\0" + bytes(range(1, 65))
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    dht = b"\xff\xc4" + struct.pack(">H", 20) + b"\x00" + b"\x01" + b"\0" * 15 + b"\x00"
    sos = b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\x01\x00\x00\x3f\x00"
    return b"\xff\xd8" + app1 + dqt + sof + dht + sos + b"\0" * 8 + b"\xff\xd9"


def gif_frame(screen, left, top, width, height, interlaced):
    """A frame of colour 1 on a logical screen, 8-bit codes, a clear code every 100 pixels."""
    codes = bytearray([128])
    for i in range(width * height):
        if i % 100 == 99:
            codes.append(128)
        codes.append(1)
    codes.append(129)
    data = b"".join(bytes([len(codes[i:i + 255])]) + codes[i:i + 255] for i in range(0, len(codes), 255))
    return (b"GIF89a" + struct.pack("<HH", *screen) + b"\xf6\0\0" + b"\0\0\0\xff\0\0" + b"\0" * 378
            + b"\x2c" + struct.pack("<HHHHB", left, top, width, height, 0x40 if interlaced else 0)
            + b"\x07" + data + b"\0\x3b")


def png_extra_data():
    """A 2 x 2 picture whose data stream goes on for 64 KiB past its rows."""
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 0, 0, 0, 0))
    raw = b"\0\x10\x20\0\x30\x40" + b"\0" * 65536
    return out + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")


def tiff_big_tile():
    """4 x 4 gray in one 1024 x 1024 tile, deflated: only 4 rows of it are stored."""
    tile = zlib.compress(bytes(range(16)).ljust(4 * 1024, b"\0"))
    entries = [(256, 3, 1, 4), (257, 3, 1, 4), (258, 3, 1, 8), (259, 3, 1, 8), (262, 3, 1, 1),
               (277, 3, 1, 1), (322, 4, 1, 1024), (323, 4, 1, 1024),
               (324, 4, 1, 8 + 2 + 12 * 10 + 4), (325, 4, 1, len(tile))]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        ifd += struct.pack("<HHII", tag, kind, count, value)
    return b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + tile


def gif(width, height):
    return (b"GIF89a" + struct.pack("<HH", width, height) + b"\x80\0\0" + b"\xff\0\0\0\0\xff"
            + b"\x21\xf9\x04\x01\0\0\0\0" + b"\x2c\0\0\0\0\x01\0\x01\0\0" + b"\x02\x02\x44\x01\0\x3b")


def gif_frames(width, height, frames):
    """A GIF89a of `frames` (left, top, width, height), each with one pixel of data."""
    out = b"GIF89a" + struct.pack("<HH", width, height) + b"\x80\0\0" + b"\xff\0\0\0\0\xff"
    for left, top, w, h in frames:
        out += b"\x21\xf9\x04\0\x0a\0\0\0" + b"\x2c" + struct.pack("<HHHHB", left, top, w, h, 0)
        out += b"\x02\x02\x44\x01\0"
    return out + b"\x3b"


def apng(width, height, declared, stored):
    """An animated PNG: acTL, the still as the first frame, then fcTL + fdAT frames."""
    def control(sequence):
        return png_chunk(b"fcTL", struct.pack(">IIIIIHHBB", sequence, width, height, 0, 0, 1, 10, 0, 0))
    data = zlib.compress(b"".join(b"\0" + b"\x80" * (width * 3) for _ in range(height)))
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    out += png_chunk(b"acTL", struct.pack(">II", declared, 0)) + control(0) + png_chunk(b"IDAT", data)
    sequence = 1
    for _ in range(stored - 1):
        out += control(sequence) + png_chunk(b"fdAT", struct.pack(">I", sequence + 1) + data)
        sequence += 2
    return out + png_chunk(b"IEND", b"")


def repeated_scans(jpeg, scans):
    """`jpeg` with its last scan repeated up to `scans` scans."""
    last = jpeg.rfind(b"\xff\xda")
    if last < 0 or not jpeg.endswith(b"\xff\xd9"):
        return None
    have = jpeg.count(b"\xff\xda")
    return jpeg[:-2] + jpeg[last:-2] * max(scans - have, 0) + b"\xff\xd9"


def engine_load_seeds(images):
    seeds = {
        "gif-grown": gif_frames(1, 1, [(0, 0, 23000, 23000)]),
        "gif-placed": gif_frames(20, 20, [(0, 0, 20, 20), (15, 15, 30, 30), (3, 4, 5, 6)]),
        "apng-declared": apng(4, 3, 3000, 1),
        "apng-stored": apng(4, 3, 3, 3),
        "jpeg": jpeg_header(40, 30),
    }
    progressive = magick("-interlace", "JPEG", "-quality", "80", suffix=".jpg")
    if progressive:
        seeds["im-jpeg-progressive"] = progressive
        seeds["im-jpeg-120-scans"] = repeated_scans(progressive, 120)
    for name in ("im-gif", "im-gif-interlaced", "im-png-rgb", "im-jpeg"):
        if name in images:
            seeds[name] = images[name]
    return {name: data for name, data in seeds.items() if data}


def tiff(width, height):
    entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 1, 8), (262, 3, 1, 1),
               (273, 4, 1, 8 + 2 + 12 * 9 + 4), (274, 3, 1, 6), (277, 3, 1, 1), (278, 3, 1, height),
               (279, 4, 1, width * height)]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        ifd += struct.pack("<HHII", tag, kind, count, value)
    return b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + b"\x40" * (width * height)


def bmp(width, height, bits, compression=0, pixels=b"", palette=b"", masks=b""):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression,
                       len(pixels), 2835, 2835, len(palette) // 4, 0)
    offset = 14 + len(info) + len(masks) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + masks + palette + pixels


def bmp_seeds():
    grey = b"".join(struct.pack("<BBBB", i, i, i, 0) for i in range(4))
    return {
        "rgb24": bmp(3, 2, 24, pixels=b"\x10\x20\x30" * 3 + b"\0\0\0" + b"\x40\x50\x60" * 3 + b"\0\0\0"),
        "rgb32": bmp(2, -2, 32, pixels=b"\x01\x02\x03\x04" * 4),
        "fields": bmp(2, 1, 32, 3, pixels=b"\x01\x02\x03\x04" * 2,
                      masks=struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)),
        "pal4": bmp(4, 2, 4, pixels=b"\x01\x23\0\0\x32\x10\0\0", palette=grey),
        "rle8": bmp(4, 2, 8, 1, pixels=b"\x03\x01\x01\x00\x00\x00\x00\x04\x02\x01\x01\x02\x00\x01",
                    palette=grey),
        "rle4": bmp(4, 2, 4, 2, pixels=b"\x04\x12\x00\x00\x00\x02\x01\x01\x00\x01", palette=grey),
        "core": b"BM" + struct.pack("<IHHI", 26 + 6 + 4, 0, 0, 32) + struct.pack("<IHHHH", 12, 1, 1, 1, 1)
                + b"\0\0\0\xff\xff\xff" + b"\x80\0\0\0",
    }


def made_by(command, suffix, prefix=""):
    """The file a command writes to the path it gets last, or None. `prefix`
    goes before that path (ImageMagick's "BMP3:" and the like)."""
    if shutil.which(command[0]) is None:
        return None
    with tempfile.TemporaryDirectory() as folder:
        target = os.path.join(folder, "out" + suffix)
        try:
            subprocess.run(command + [prefix + target], check=True, capture_output=True,
                           timeout=60)
            with open(target, "rb") as made:
                return made.read()
        except (subprocess.SubprocessError, OSError):
            return None


def magick(*options, suffix, prefix=""):
    # A small picture with a gradient and a few colours, written as asked.
    return made_by(["convert", "-size", "13x7", "gradient:red-blue", "-fill", "yellow",
                    "-draw", "point 3,3", *options], suffix, prefix)


def real_images():
    made = {
        "im-png-rgb": magick(suffix=".png"),
        "im-png-gray16": magick("-colorspace", "gray", "-depth", "16", suffix=".png"),
        "im-png-palette": magick("-colors", "5", suffix=".png", prefix="PNG8:"),
        "im-png-interlaced": magick("-interlace", "PNG", "-alpha", "set", suffix=".png"),
        "im-gif": magick("-colors", "7", suffix=".gif"),
        "im-gif-interlaced": magick("-interlace", "GIF", "-transparent", "yellow", suffix=".gif"),
        "im-tiff-strips": magick("-compress", "none", suffix=".tif"),
        "im-tiff-lzw16": magick("-compress", "lzw", "-depth", "16", suffix=".tif"),
        "im-tiff-tiled": made_by(["convert", "-size", "40x20", "gradient:", "-define",
                                  "tiff:tile-geometry=16x16", "-compress", "zip"], ".tif"),
        "im-tiff-palette": magick("-colors", "4", "-type", "palette", suffix=".tif"),
        "im-tiff-cmyk": magick("-colorspace", "cmyk", suffix=".tif"),
        "im-tiff-oriented": magick("-orient", "right-top", suffix=".tif"),
        "im-jpeg": magick("-quality", "80", suffix=".jpg"),
        "im-jpeg-progressive": magick("-quality", "80", "-interlace", "JPEG", suffix=".jpg"),
    }
    made.update(real_bmps())
    return {name: data for name, data in made.items() if data}


def real_bmps():
    made = {
        "im-bmp24": magick("-type", "truecolor", suffix=".bmp", prefix="BMP3:"),
        "im-bmp8": magick("-colors", "16", "-type", "palette", suffix=".bmp", prefix="BMP3:"),
        "im-bmp1": magick("-monochrome", suffix=".bmp", prefix="BMP3:"),
        "im-bmp-v5-alpha": magick("-alpha", "set", "-channel", "A", "-evaluate", "set", "50%",
                                  suffix=".bmp"),
        "im-bmp-rle8": magick("-colors", "16", "-type", "palette", "-compress", "rle",
                              suffix=".bmp", prefix="BMP3:"),
        "im-bmp-565": magick("-define", "bmp:subtype=RGB565", suffix=".bmp"),
        "im-bmp-os2": magick("-colors", "4", "-type", "palette", suffix=".bmp", prefix="BMP2:"),
    }
    return {name: data for name, data in made.items() if data}


def ffmpeg(*options, suffix):
    return made_by(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=32x16:rate=5:duration=0.4", *options], suffix)


def real_videos():
    made = {
        "ff-mp4-h264": ffmpeg("-c:v", "libx264", "-pix_fmt", "yuv420p", suffix=".mp4"),
        "ff-mp4-faststart": ffmpeg("-c:v", "libx264", "-movflags", "+faststart", suffix=".mp4"),
        "ff-mp4-fragmented": ffmpeg("-c:v", "mpeg4", "-movflags", "frag_keyframe+empty_moov",
                                    suffix=".mp4"),
        "ff-mov-mjpeg": ffmpeg("-c:v", "mjpeg", suffix=".mov"),
        "ff-mov-prores": ffmpeg("-c:v", "prores", suffix=".mov"),
        "ff-mp4-hevc": ffmpeg("-c:v", "libx265", "-x265-params", "log-level=none", "-tag:v",
                              "hvc1", suffix=".mp4"),
        "ff-mp4-audio-first": made_by(
            ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "sine=duration=0.2", "-f", "lavfi", "-i", "testsrc=size=16x16:duration=0.2",
             "-map", "0:a", "-map", "1:v", "-c:v", "libx264", "-c:a", "aac"], ".mp4"),
    }
    return {name: data for name, data in made.items() if data}


def zip_bytes(entries, zip64=False):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 6, 7, 8, 10))
            info.compress_type = method
            with archive.open(info, "w", force_zip64=zip64) as entry:
                entry.write(data)
    return out.getvalue()


def with_zip64_end(archive):
    """The archive with ZIP64 end records in front of an end record whose
    fields all say "see ZIP64"."""
    end = archive.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack("<HII", archive[end + 10:end + 20])
    record = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, size, offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, end, 1)
    tail = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return archive[:end] + record + locator + tail


def zip_seeds():
    stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    program = b"\x7fELF" + bytes(range(256)) * 3
    seeds = {
        "stored": zip_bytes([("ffmpeg-7.1/bin/ffmpeg", program, stored)]),
        "deflated": zip_bytes([("ffmpeg-7.1/", b"", stored),
                               ("ffmpeg-7.1/bin/ffmpeg", program, deflated),
                               ("ffmpeg-7.1/bin/avcodec-61.dll", b"MZ" * 300, deflated),
                               ("ffmpeg-7.1/doc/readme.txt", b"read me\n" * 20, deflated)]),
        "zip64": with_zip64_end(zip_bytes([("bin/ffmpeg", program, deflated),
                                           ("bin/x.dll", b"x" * 40, stored)], zip64=True)),
        "utf8-name": zip_bytes([("ffmpeg/bin/\u00fcber.dll", b"x", stored)]),
        "empty": zip_bytes([]),
    }
    # A CP437 name (no UTF-8 flag) and an archive comment.
    cp437 = bytearray(zip_bytes([("bin/x\u00e9.dll", b"data", stored)]))
    # Python writes a non-ASCII name as UTF-8 with flag 0x800: make it the
    # same length in CP437 (0x82 is "e" with an acute accent) without it.
    cp437[:] = cp437.replace(b"x\xc3\xa9.dll", b"x\x82\x82.dll")
    for at, flags in ((0, 6), (cp437.find(b"PK\x01\x02"), 8)):
        cp437[at + flags:at + flags + 2] = b"\0\0"
    seeds["cp437"] = bytes(cp437)
    seeds["cp437"] = cp437
    seeds["with-comment"] = (zip_bytes([("bin/ffmpeg", b"abc", deflated)])[:-2]
                             + struct.pack("<H", 7) + b"comment")
    return seeds


def uri_list_seeds():
    return {
        "uri-list": b"# copied\r\nfile:///home/me/a%20b.png\r\nfile://localhost/tmp/c.mp4\r\n",
        "gnome": b"copy\nfile:///home/me/Bilder/%C3%BCber.jpg\nfile:/tmp/x",
        "cut": b"cut\nfile:///a\n\nfile:///b%2Fc\n",
        "remote": b"file://server/share/a.png\nhttp://example.invalid/x\n",
        "text-path": "  \u2003\"/home/me/Bilder/a b.png\"\u00a0\n".encode(),
        "bad-escape": b"file:///a%zz\nfile:///b%00c\nfile:///c%4",
    }


def range_seeds():
    values = ["bytes=0-", "bytes=100-199", "bytes=-500", "bytes= 100 - 199 ,300-399",
              "bytes=+100-+199", "Bytes=1-2", "bytes=99999999999999999999-", "bytes=-0",
              "bytes=1-2-3", "bytes=\t5-\t"]
    return {"range-%d" % i: v.encode() for i, v in enumerate(values)}


def media_url_seeds():
    values = ["/%2Fhome%2Fme%2Fsong.mp3?m=1700000000000-4096&w=256",
              "//home/me/photo.jpg?m=1-2&w=64&w=512", "/%2Ftmp%2Fclip.mp4?cover",
              "/%2Ftmp%2Fa%00.png?w=+0", "/tmp/scan.TIF?w=99999&cover",
              "/%2Ftmp%2Fclip.mp4?m=1-2\0bytes=100-199", "/%C3%BC%ZZ%.gif?w=x&w=512",
              "?w=16", "/tmp/song.mp3\0bytes=-500", "/%2Ftmp%2Fphoto.jpg?m=1-2&s=1920",
              "/tmp/song.mp3?s=99999&w=64"]
    return {"url-%d" % i: v.encode() for i, v in enumerate(values)}


def ffmpeg_output_seeds():
    stderr = (b"Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mov':\n"
              b"  Metadata:\n    major_brand     : qt  \n"
              b"  Duration: 00:01:02.50, start: 0.000000, bitrate: 1205 kb/s\n"
              b"  Stream #0:0[0x1](und): Video: prores (HQ) (apch / 0x68637061)\n"
              b"Error while opening encoder\r\n")
    progress = (b"frame=12\nfps=0.00\nout_time_us=1250000\nout_time=00:00:01.250000\n"
                b"progress=continue\nout_time_us=N/A\nout_time_us=62500000\nprogress=end\n")
    return {
        "stderr": stderr,
        "progress": b"  Duration: 00:01:02.50, start: 0.0\n" + progress,
        "numbers": b"Duration: +1e2:-0.5:nan\nDuration: N/A\nout_time_us=1.5e-3\n"
                   b"out_time_us=infinity\n  \xe2\x80\x83Duration: 1:2:3.25\n",
        "broken-utf8": b"Duration: 00:00:01.00\n\xc0\xaf\nout_time_us=1\n",
    }


def release_feed_seeds():
    assets = [
        {"name": "checksums.sha256",
         "browser_download_url": "https://example.invalid/dl/checksums.sha256"},
        {"name": "ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz",
         "browser_download_url": "https://example.invalid/dl/ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz",
         "digest": "sha256:" + "ab" * 32},
        {"name": "ffmpeg-n6.1.2-latest-linux64-lgpl-6.1.tar.xz",
         "browser_download_url": "https://example.invalid/dl/n6.tar.xz"},
        {"name": "ffmpeg-n7.1-latest-linux64-lgpl-shared-7.1.tar.xz",
         "browser_download_url": "https://example.invalid/dl/shared.tar.xz"},
    ]
    checksums = ("%s  ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz\r\n%s *other.zip\n"
                 % ("CD" * 32, "0" * 64))
    return {
        "feed": json.dumps({"tag_name": "latest", "assets": assets}).encode(),
        "checksums": checksums.encode(),
        "odd-feed": b'{"assets":[{"name":5},[],{"name":"ffmpeg-n+4294967295.99999999999-latest-'
                    b'linux64-lgpl-x.tar.xz","browser_download_url":"u","digest":"sha256:"}]}',
    }


def settings_seeds():
    return {
        "settings": json.dumps({"openMode": "window", "splash": False, "lang": "de",
                                "zoom": 1.25, "recent": ["/a", "/b"], "volume": 0.8},
                               indent=2).encode(),
        "odd-types": b'{"openMode": 5, "splash": "no", "lang": null, "x": -0.0, "y": 1e308,'
                     b' "n": 18446744073709551616, "m": -9223372036854775809}',
        "array": b"[1, 2.5e-320, \"\\u00fc\\ud83d\\ude00\", {}]",
        "deep": b"[" * 127 + b"]" * 127,
        "too-deep": b"[" * 128 + b"]" * 128,
        "bom": b"\xef\xbb\xbf{}",
        "trailing": b'{"a": 1} {"b": 2}',
    }


def window_state_seeds():
    record = {"x": 10, "y": -20, "width": 1024, "height": 768, "maximized": False,
              "decorated": True, "fullscreen": False}
    return {
        "state": json.dumps({"main": record, "splash": record}, indent=2).encode(),
        "odd": json.dumps({"main": dict(record, width=-5), "b": dict(record, x=40000),
                           "c": dict(record, y=1.5), "d": dict(record, maximized=1),
                           "e": dict(record, height=18446744073709551615)}).encode(),
        "many": json.dumps({"w%d" % i: dict(record, x=i * 700 - 3000) for i in range(12)}).encode(),
    }


def natural_order_seeds():
    sigma, capital_i_dot = "\u03a3", "\u0130"
    names = ["IMG_0010.JPG", "img_10.jpg", "IMG_9.jpg", "x007.png", "x7.png", "a.png", "a1.png",
             "a_1.png", "file", "file.png", "Zebra.png", "\u00e4pfel.png", "apfel.png",
             sigma + "1.png", "\u0391" + sigma + ".png", "\u03bf" + sigma, capital_i_dot, "ij",
             "Screenshot 2026-03-02 at 10.11.12.png", "9" * 300, "0" * 3 + "1" * 256]
    return {
        "photos": ("/home/me/Pictures\n" + "\n".join(names)).encode(),
        "folder": ("/d/\u0391" + sigma + " 12/\n" + sigma + "1\n\u03c3" + "01\n7\n07").encode(),
        "bytes": b"/d/\xff\n\xff7.png\n\xef\xbf\xbd7.png\n\xc3\n\xe2\x82x\n\xed\xa0\x80",
    }


def workspace_report_seeds():
    report = {"items": ["/pics/a.png", "/pics/b b.jpg", "/m/\u00e4.mp3"], "active": "/pics/b b.jpg",
              "openMode": "tiles", "viewing": True, "lang": "de"}
    return {
        "report": json.dumps(report).encode(),
        "no-list": json.dumps(dict((k, v) for k, v in report.items() if k != "items")).encode(),
        "empty": json.dumps({"items": [], "active": None, "openMode": "tabs", "viewing": False,
                             "lang": "en"}).encode(),
        "odd": json.dumps({"items": ["/a", "/a", ""], "active": 5, "openMode": "Tabs",
                           "viewing": "yes", "lang": "fr"}).encode(),
        "nul": b'{"items": ["/a\u0000b"], "active": null, "openMode": "list", "viewing": false,'
               b' "lang": "de"}',
    }


def decoder_frame(body):
    return struct.pack("<I", len(body)) + body


def decoder_wire_seeds():
    """Frames of every message, with the direction byte in front (0: to the
    worker, 1: to the program)."""
    request = lambda kind, *fields: b"\0" + decoder_frame(struct.pack("<BI", kind, 7) + b"".join(fields))
    reply = lambda kind, *fields: b"\1" + decoder_frame(struct.pack("<BI", kind, 7) + b"".join(fields))
    header = struct.pack("<BBIIBB", 1, 1, 4000, 3000, 2, 6)
    failed = struct.pack("<BH", 2, 5) + b"short"
    return {
        "headers": request(1, struct.pack("<B", 3), bytes([0, 1, 14])),
        "thumbnail": request(2, struct.pack("<IBB", 256, 2, 0)),
        "screen": request(5, struct.pack("<IBB", 1920, 0, 6)),
        "picture": request(9, struct.pack("<IBB", 0, 5, 0)),
        "go": request(10),
        "need": reply(1, struct.pack("<QQ", 1 << 30, 1 << 29)),
        "entries": reply(2, struct.pack("<B", 3), header, failed, header),
        "inline": reply(3, struct.pack("<BBQ", 1, 0, 4), b"\xff\xd8\xff\xd9"),
        "memfd": reply(3, struct.pack("<BBQ", 2, 1, 1 << 20)),
        "stored": reply(4),
        "failed": reply(5, struct.pack("<H", 11), b"not a frame"),
    }


def main():
    root = sys.argv[1]
    images = real_images()
    sets = {
        "fuzz_mp4_boxes": {**mp4_seeds(), **real_videos()},
        "fuzz_exif_orientation": exif_seeds(),
        "fuzz_image_header": {
            "png": png(3, 2, 8, 2, exif_orientation(8)),
            "png16": png(2, 2, 16, 4),
            "jpeg": jpeg_header(40, 30),
            "gif": gif(5, 3),
            "tiff": tiff(4, 3),
            "tiff-big-tile": tiff_big_tile(),
            "gif-frame-below": gif_frame((4, 4), 0, 0, 12, 40, False),
            "gif-frame-aside": gif_frame((4, 4), 2, 1, 9, 9, True),
            "png-extra-data": png_extra_data(),
            **bmp_seeds(),
            **images,
        },
        "fuzz_bmp_decoder": {**bmp_seeds(), **real_bmps()},
        "fuzz_engine_load": engine_load_seeds(images),
        "fuzz_zip_reader": zip_seeds(),
        "fuzz_clipboard_lists": uri_list_seeds(),
        "fuzz_byte_range": range_seeds(),
        "fuzz_media_url": media_url_seeds(),
        "fuzz_ffmpeg_output": ffmpeg_output_seeds(),
        "fuzz_release_feed": release_feed_seeds(),
        "fuzz_settings_file": settings_seeds(),
        "fuzz_window_state": window_state_seeds(),
        "fuzz_natural_order": natural_order_seeds(),
        "fuzz_workspace_report": workspace_report_seeds(),
        "fuzz_decoder_wire": decoder_wire_seeds(),
    }
    for target, seeds in sets.items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
