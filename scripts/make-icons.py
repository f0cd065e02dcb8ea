#!/usr/bin/env python3
"""Draws the application icon and writes every icon file the manifest lists.

The icon is drawn here (no image tools needed): a rounded square in the accent
blue with a white ring. Run it again only to change the artwork; the files in
icons/ are committed.

    python3 scripts/make-icons.py
"""
import math
import struct
import zlib
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "icons"
SAMPLES = 4  # per axis, for smooth edges


def coverage(x: float, y: float) -> tuple[float, float]:
    """(inside the rounded square, inside the white ring) for a point in [0,1]²."""
    m, r = 0.06, 0.2  # margin and corner radius
    qx = max(abs(x - 0.5) - (0.5 - m - r), 0.0)
    qy = max(abs(y - 0.5) - (0.5 - m - r), 0.0)
    square = math.hypot(qx, qy) <= r
    d = math.hypot(x - 0.5, y - 0.5)
    ring = 0.19 <= d <= 0.29
    return (1.0 if square else 0.0, 1.0 if ring else 0.0)


def render(size: int) -> bytes:
    rows = []
    top, bottom = (0x3B, 0x8E, 0xFF), (0x00, 0x5E, 0xDB)
    for py in range(size):
        row = bytearray([0])  # filter: none
        for px in range(size):
            sq = white = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    a, w = coverage(x, y)
                    sq += a
                    white += a * w
            n = SAMPLES * SAMPLES
            sq /= n
            white /= n
            t = py / max(size - 1, 1)
            base = [round(top[i] + (bottom[i] - top[i]) * t) for i in range(3)]
            if sq > 0:
                mix = white / sq
                color = [round(c + (255 - c) * mix) for c in base]
            else:
                color = base
            row += bytes(color) + bytes([round(255 * sq)])
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size: int, raw: bytes) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images: dict[int, bytes]) -> bytes:
    sizes = sorted(images)
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    body = b""
    for s in sizes:
        data = images[s]
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def icns(images: dict[str, bytes]) -> bytes:
    body = b"".join(kind.encode() + struct.pack(">I", len(data) + 8) + data for kind, data in images.items())
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main() -> None:
    OUT.mkdir(exist_ok=True)
    cache = {s: render(s) for s in (16, 24, 32, 48, 64, 128, 256, 512)}
    (OUT / "32x32.png").write_bytes(cache[32])
    (OUT / "128x128.png").write_bytes(cache[128])
    (OUT / "128x128@2x.png").write_bytes(cache[256])
    (OUT / "icon.png").write_bytes(cache[512])
    # One icon group of six images.
    (OUT / "icon.ico").write_bytes(ico({s: cache[s] for s in (16, 24, 32, 48, 64, 256)}))
    (OUT / "icon.icns").write_bytes(icns({"ic07": cache[128], "ic08": cache[256], "ic09": cache[512]}))


if __name__ == "__main__":
    main()
