#!/usr/bin/env python3
"""Draws the program icon (a blue tile with white level bars) as PNG files
of 16, 24, 32, 48 and 256 pixels into app/ui/icons/. Standard library only;
run it again after changing the drawing."""
import os
import struct
import zlib

SIZES = (16, 24, 32, 48, 256)
TOP, BOTTOM = (0x2B, 0x6C, 0xB0), (0x14, 0x33, 0x5E)
BAR = (0xFF, 0xFF, 0xFF)
ACCENT = (0xF6, 0xAD, 0x3C)
BARS = (0.42, 0.70, 0.52, 0.30)  # heights, as parts of the tile
SAMPLES = 4  # per axis, for smooth edges


def in_rounded_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """RGBA of the drawing at (x, y) in the unit square, or None."""
    if not in_rounded_rect(x, y, 0.03, 0.03, 0.97, 0.97, 0.18):
        return None
    base, left, width, gap = 0.80, 0.19, 0.12, 0.0667
    for i, h in enumerate(BARS):
        x0 = left + i * (width + gap)
        if in_rounded_rect(x, y, x0, base - h, x0 + width, base, width / 2.5):
            return BAR
    if in_rounded_rect(x, y, 0.16, 0.84, 0.84, 0.89, 0.02):
        return ACCENT
    t = (y - 0.03) / 0.94
    return tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM))


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter: none
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c:
                        hits += 1
                        for k in range(3):
                            acc[k] += c[k]
            if hits:
                row += bytes(round(acc[k] / hits) for k in range(3))
                row.append(round(255 * hits / SAMPLES ** 2))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "ui", "icons")
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(out, f"tramovix-{size}.png"), "wb") as f:
            f.write(render(size))


if __name__ == "__main__":
    main()
