#!/usr/bin/env python3
"""Writes small seed inputs for the fuzz targets into DIR/<target>/."""
import os
import struct
import sys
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


def jpeg_header(width, height):
    exif = b"Exif\0\0" + exif_orientation(6)
    app1 = b"\xff\xe1" + struct.pack(">H", 2 + len(exif)) + exif
    dqt = b"\xff\xdb" + struct.pack(">H", 67) + b"\0" + bytes(range(1, 65))
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    dht = b"\xff\xc4" + struct.pack(">H", 20) + b"\x00" + b"\x01" + b"\0" * 15 + b"\x00"
    sos = b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\x01\x00\x00\x3f\x00"
    return b"\xff\xd8" + app1 + dqt + sof + dht + sos + b"\0" * 8 + b"\xff\xd9"


def gif(width, height):
    return (b"GIF89a" + struct.pack("<HH", width, height) + b"\x80\0\0" + b"\xff\0\0\0\0\xff"
            + b"\x21\xf9\x04\x01\0\0\0\0" + b"\x2c\0\0\0\0\x01\0\x01\0\0" + b"\x02\x02\x44\x01\0\x3b")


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


def scan_seeds():
    # A layout byte, then scan data: zeros, a run of one-bits, and a byte
    # pattern with stuffed FF bytes and a restart marker.
    return {
        "zeros": b"\x00" + b"\0" * 64,
        "ones": b"\x04" + b"\xfe" * 48,
        "stuffed": b"\x05" + bytes(range(0, 250, 7)) + b"\xff\x00" * 4 + b"\xff\xd0" + b"\x12" * 40,
    }


def main():
    root = sys.argv[1]
    sets = {
        "fuzz_mp4_boxes": mp4_seeds(),
        "fuzz_image_header": {
            "png": png(3, 2, 8, 2, exif_orientation(8)),
            "png16": png(2, 2, 16, 4),
            "jpeg": jpeg_header(40, 30),
            "gif": gif(5, 3),
            "tiff": tiff(4, 3),
            **bmp_seeds(),
        },
        "fuzz_bmp_decoder": bmp_seeds(),
        "fuzz_jpeg_dc_scan": scan_seeds(),
    }
    for target, seeds in sets.items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
