"""Writes the hand-written reference's data set as an OpenRaster stack we can open.

usage: reference_stack.py DATA OUT.ora

DATA holds the reference generator's files: L0.ppm .. L7.ppm and the alpha planes L2_a.pgm,
L4_a.pgm, L6_a.pgm, L7_a.pgm. The layers (bottom-up: normal, multiply, screen with alpha, overlay,
normal with alpha, multiply, screen with alpha, normal with alpha) go into OUT.ora as PNGs; the
standard library's zlib writes them, so no imaging module is needed.
"""

import struct
import sys
import zipfile
import zlib

STACK = [("normal", False), ("multiply", False), ("screen", True), ("overlay", False),
         ("normal", True), ("multiply", False), ("screen", True), ("normal", True)]
ORA_OPS = {"normal": "svg:src-over", "multiply": "svg:multiply", "screen": "svg:screen", "overlay": "svg:overlay"}


def read_pnm(path):
    """(width, height, pixels) of a binary P5 or P6 file with a maxval of 255."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic not in (b"P5", b"P6") or maxval != 255:
        sys.exit(f"{path}: not an 8-bit binary PGM or PPM")
    channels = 3 if magic == b"P6" else 1
    pixels = data[at + 1:at + 1 + width * height * channels]
    if len(pixels) != width * height * channels:
        sys.exit(f"{path}: shorter than its header says")
    return width, height, pixels


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, rgb, alpha):
    channels = 3 if alpha is None else 4
    if alpha is None:
        pixels = rgb
    else:
        pixels = bytearray(width * height * 4)
        for c in range(3):
            pixels[c::4] = rgb[c::3]
        pixels[3::4] = alpha
    stride = width * channels
    rows = b"".join(b"\0" + bytes(pixels[y * stride:(y + 1) * stride]) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2 if alpha is None else 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 1))
            + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    data, out = sys.argv[1], sys.argv[2]
    width = height = 0
    with zipfile.ZipFile(out, "w") as archive:
        archive.writestr("mimetype", "image/openraster", compress_type=zipfile.ZIP_STORED)
        for index, (_, with_alpha) in enumerate(STACK):
            width, height, rgb = read_pnm(f"{data}/L{index}.ppm")
            alpha = read_pnm(f"{data}/L{index}_a.pgm")[2] if with_alpha else None
            archive.writestr(f"data/L{index}.png", png(width, height, rgb, alpha), compress_type=zipfile.ZIP_STORED)
        layers = [f'  <layer name="{index} {mode}" src="data/L{index}.png" composite-op="{ORA_OPS[mode]}" '
                  'opacity="1" x="0" y="0"/>' for index, (mode, _) in reversed(list(enumerate(STACK)))]
        archive.writestr("stack.xml", '<?xml version="1.0" encoding="UTF-8"?>\n'
                         f'<image version="0.0.3" w="{width}" h="{height}">\n<stack>\n' + "\n".join(layers)
                         + "\n</stack>\n</image>\n", compress_type=zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    main()
