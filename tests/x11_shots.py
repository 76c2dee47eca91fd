#!/usr/bin/env python3
"""Screenshots of an X server for the scripts that drive a host's window.

  x11_shots.py png DUMP OUT [X Y W H]    an xwd dump (xwd -silent) as PNG, whole or cut
  x11_shots.py fill DUMP X Y W           the share of the W pixels from (X, Y) to the right
                                         that are blue (a host's slider bar, filled)
"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    f = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, width, height = f[0], f[1], f[2], f[4], f[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = f[7], f[11], f[12], f[19]
    masks = f[14], f[15], f[16]
    if version != 7 or pixmap_format != 2 or bits_per_pixel != 32:
        sys.exit("x11_shots: only 32-bit ZPixmap dumps")
    offset = header_size + ncolors * 12
    order = "<" if byte_order == 0 else ">"
    rows = []
    for y in range(height):
        start = offset + y * bytes_per_line
        pixels = struct.unpack("%s%dI" % (order, width), data[start:start + width * 4])
        rows.append([((p & masks[0]) >> 16, (p & masks[1]) >> 8, p & masks[2]) for p in pixels])
    return rows


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    open(path, "wb").write(png + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) >= 4 and argv[1] == "png":
        rows = read_xwd(argv[2])
        if len(argv) == 8:
            x, y, w, h = map(int, argv[4:8])
            rows = [r[x:x + w] for r in rows[y:y + h]]
        write_png(argv[3], rows)
    elif len(argv) == 6 and argv[1] == "fill":
        x, y, w = map(int, argv[3:6])
        row = read_xwd(argv[2])[y][x:x + w]
        print("%.3f" % (sum(1 for r, g, b in row if b > r + 25) / w))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
