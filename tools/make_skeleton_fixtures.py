#!/usr/bin/python3
"""Writes the page images of the 2D skeleton test atlas (hero.atlas).

Each region of the atlas is filled with its own colour on a transparent page, so a
drawing test can tell which part of a page a triangle sampled. Plain zlib PNG writer:
no imaging package needed.

Usage: tools/make_skeleton_fixtures.py [output folder]
(default: tests/KestEngine/Base/Graphics/Skeleton2D/data)
"""
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(ROOT, "tests", "KestEngine", "Base", "Graphics", "Skeleton2D", "data")

# Page name, size, regions as (x, y, packed width, packed height, RGBA).
# The rotated "head" region occupies height x width pixels of its page.
PAGES = [
    ("hero.png", 128, 64, [
        (2, 4, 32, 16, (255, 0, 0, 255)),       # body
        (40, 2, 10, 20, (0, 255, 0, 255)),      # head (rotated)
        (64, 0, 64, 64, (0, 0, 255, 255)),      # mesh
    ]),
    ("hero2.png", 32, 32, [
        (0, 0, 16, 16, (255, 255, 0, 255)),     # spark
    ]),
]


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, pixels):
    rows = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", header))
        out.write(png_chunk(b"IDAT", zlib.compress(rows, 9)))
        out.write(png_chunk(b"IEND", b""))


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    os.makedirs(out_dir, exist_ok=True)
    for name, width, height, regions in PAGES:
        pixels = bytearray(width * height * 4)
        for x0, y0, w, h, rgba in regions:
            for y in range(y0, y0 + h):
                for x in range(x0, x0 + w):
                    i = (y * width + x) * 4
                    pixels[i:i + 4] = bytes(rgba)
        write_png(os.path.join(out_dir, name), width, height, pixels)
        print("wrote", os.path.join(out_dir, name))


if __name__ == "__main__":
    main()
