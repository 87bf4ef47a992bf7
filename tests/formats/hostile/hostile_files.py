#!/usr/bin/env python3
"""Makes the hostile stack and picture files the readers must refuse cheaply (or read correctly),
and measures how each one is met.

  hostile_files.py make FOLDER
      Writes every case into FOLDER (files already there are kept: the large zero runs take a
      while to deflate).
  hostile_files.py measure FOLDER BUILD [FILE...]
      Runs (on the files named, else on all) BUILD/tools/render/quillmoor-render info on each stack file and
      BUILD/tests/fuzz/picture_fuzz_replay on each picture file under /usr/bin/time -v, and prints
      one table row per case: seconds, CPU seconds, peak resident MiB, exit status and the first line of the
      error output (the message a user would see).

The archives are written by hand, so that sizes may lie and entries may hold what no archive
writer would put there. Nothing here needs more than the standard library."""

import os
import random
import re
import struct
import subprocess
import sys
import zlib

MIB = 1 << 20
CHUNK = 16 * MIB


# --- PNG --------------------------------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, rgb_rows=None, idat=None):
    """An 8-bit RGB PNG; its IDAT is the zlib stream of the rows given, or `idat` as it is."""
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    if idat is None:
        idat = zlib.compress(b"".join(b"\0" + row for row in rgb_rows))
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", idat) +
            png_chunk(b"IEND", b""))


def small_png(width=3, height=2, seed=0):
    rows = [bytes((seed + x * 40 + y * 7) & 0xFF for x in range(width * 3)) for y in range(height)]
    return png(width, height, rows)


# --- Runs of zeros, deflated without deflating them all --------------------------------------

def raw_deflate(prefix, zeros):
    """Raw deflate of `prefix` followed by `zeros` zero bytes. A chunk of zeros compressed by a
    fresh compressor and ended by a full flush refers to nothing before it, so its bytes can be
    repeated as often as the run needs."""
    out = []
    head = zlib.compressobj(9, zlib.DEFLATED, -15)
    out.append(head.compress(prefix) + head.flush(zlib.Z_FULL_FLUSH))
    whole, rest = divmod(zeros, CHUNK)
    if whole:
        block = zlib.compressobj(9, zlib.DEFLATED, -15)
        repeated = block.compress(bytes(CHUNK)) + block.flush(zlib.Z_FULL_FLUSH)
        out.append(repeated * whole)
    tail = zlib.compressobj(9, zlib.DEFLATED, -15)
    out.append(tail.compress(bytes(rest)) + tail.flush())
    return b"".join(out)


def crc_of(prefix, zeros):
    crc = zlib.crc32(prefix)
    chunk = bytes(CHUNK)
    whole, rest = divmod(zeros, CHUNK)
    for _ in range(whole):
        crc = zlib.crc32(chunk, crc)
    return zlib.crc32(bytes(rest), crc)


def zlib_of_zeros(count):
    """A zlib stream (header, deflate, Adler-32) of `count` zero bytes."""
    adler = (1 | ((count % 65521) << 16)) if count else 1
    return b"\x78\xda" + raw_deflate(b"", count) + struct.pack(">I", adler)


def black_png(side):
    """An RGB picture side x side of black, its rows (filter byte and zeros) deflated."""
    return png(side, side, idat=zlib_of_zeros(side * (1 + 3 * side)))


# --- ZIP ----------------------------------------------------------------------------------------

class Entry:
    def __init__(self, name, data, method=0, crc=None, size=None):
        """`data` as stored (already deflated when method is 8); `size` the uncompressed size
        declared, `crc` that of the uncompressed bytes."""
        self.name = name.encode()
        self.data = data
        self.method = method
        self.crc = zlib.crc32(data) if crc is None else crc
        self.size = len(data) if size is None else size


def stored(name, data):
    return Entry(name, data)


def deflated(name, data):
    return Entry(name, raw_deflate(data, 0), 8, zlib.crc32(data), len(data))


def zip_archive(entries):
    out = bytearray()
    central = bytearray()
    for e in entries:
        offset = len(out)
        fields = struct.pack("<HHHHHIII", 20, 0, e.method, 0, 0x21, e.crc, len(e.data), e.size)
        out += b"PK\x03\x04" + fields + struct.pack("<HH", len(e.name), 0) + e.name + e.data
        central += (b"PK\x01\x02" + struct.pack("<H", 20) + fields +
                    struct.pack("<HHHHHII", len(e.name), 0, 0, 0, 0, 0, offset) + e.name)
    start, count = len(out), len(entries)
    out += central
    if count > 0xFFFF:  # ZIP64's end records carry the count
        end64 = len(out)
        out += b"PK\x06\x06" + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, count, count, len(central), start)
        out += b"PK\x06\x07" + struct.pack("<IQI", 0, end64, 1)
        count = 0xFFFF
    out += b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, count, count, len(central), start, 0)
    return bytes(out)


def ora(xml, pictures):
    """An OpenRaster archive: the mimetype, stack.xml (deflated), then the picture entries."""
    return zip_archive([stored("mimetype", b"image/openraster"), deflated("stack.xml", xml.encode())] + pictures)


def layers(sources, extra=""):
    body = "".join('<layer src="%s"%s/>' % (source, extra) for source in sources)
    return '<image w="3" h="2"><stack>%s</stack></image>' % body


def trailing(name, zeros, declared=None):
    """The small picture followed by `zeros` zero bytes, as one deflated entry."""
    picture = small_png()
    return Entry(name, raw_deflate(picture, zeros), 8, crc_of(picture, zeros),
                 len(picture) + zeros if declared is None else declared)


# --- The cases --------------------------------------------------------------------------------

def cases():
    """(file name, item number in the list of reader weaknesses, what it is, a function making its bytes)."""
    one = layers(["data/a.png"])
    yield "trailing-1g.ora", "1", "picture + 1 GiB of zeros in its entry", \
        lambda: ora(one, [trailing("data/a.png", 1 << 30)])
    yield "trailing-1g-16.ora", "1", "the same entry named by 16 layers", \
        lambda: ora(layers(["data/a.png"] * 16), [trailing("data/a.png", 1 << 30)])
    yield "trailing-1g-100k.ora", "1", "the same entry named by 100,000 layers", \
        lambda: ora(layers(["data/a.png"] * 100_000), [trailing("data/a.png", 1 << 30)])
    yield "trailing-4g.ora", "1", "picture + 4 GB of zeros (declared 4e9 bytes)", \
        lambda: ora(one, [trailing("data/a.png", 4_000_000_000 - len(small_png()))])
    yield "trailing-1g-understated.ora", "1", "picture + 1 GiB of zeros, declaring the picture's size", \
        lambda: ora(one, [trailing("data/a.png", 1 << 30, declared=len(small_png()))])
    yield "zeros-3g.ora", "1", "3 GB of zeros as the layer picture", \
        lambda: ora(one, [Entry("data/a.png", raw_deflate(b"", 3_000_000_000), 8,
                                crc_of(b"", 3_000_000_000), 3_000_000_000)])
    yield "random-4g.ora", "2", "3.9 MB of random bytes declaring 4e9 bytes", \
        lambda: ora(one, [Entry("data/a.png", random.Random(24).randbytes(3_900_000), 8, 0, 4_000_000_000)])
    entity = "x" * 800
    refs = "&e;" * 100_000
    yield "entities-100k.ora", "3", "100,000 references to one 800-byte entity", \
        lambda: ora('<!DOCTYPE image [<!ENTITY e "%s">]><image><stack><layer src="data/a.png" name="%s"/>'
                    "</stack></image>" % (entity, refs), [stored("data/a.png", small_png())])
    nested = "".join('<!ENTITY e%d "%s">' % (i + 1, ("&e%d;" % i) * 10) for i in range(5))
    yield "entities-nested-1m.ora", "3", "1,000,000 expansions through nested entities", \
        lambda: ora('<!DOCTYPE image [<!ENTITY e0 "xyz">%s]><image><stack><layer src="data/a.png" name="%s"/>'
                    "</stack></image>" % (nested, "&e5;" * 10), [stored("data/a.png", small_png())])
    for count, label in ((100_000, "100k"), (500_000, "500k")):
        attributes = "".join(' a%d="1"' % i for i in range(count))
        yield "attributes-%s.ora" % label, "4", "%s attributes on one layer element" % f"{count:,}", \
            lambda attributes=attributes: ora('<image><stack><layer src="data/a.png"%s/></stack></image>' % attributes,
                                              [stored("data/a.png", small_png())])
    yield "three-30000.ora", "5", "three layers of 30000 x 30000 (8.1 GB decoded)", \
        lambda: ora(layers(["data/%d.png" % i for i in range(3)]),
                    [stored("data/%d.png" % i, black_png(30000)) for i in range(3)])
    yield "twelve-30000.ora", "5", "twelve layers naming three 30000 x 30000 pictures (32 GB)", \
        lambda: ora(layers(["data/%d.png" % (i % 3) for i in range(12)]),
                    [stored("data/%d.png" % i, black_png(30000)) for i in range(3)])
    yield "jpeg-claiming-32000-square.jpg", "6", "287-byte JPEG claiming 32000 x 32000", None
    yield "one-entry-100k.ora", "1,13", "100,000 layers naming one 3 x 2 entry", \
        lambda: ora(layers(["data/a.png"] * 100_000), [stored("data/a.png", small_png())])
    yield "own-entries-99990.ora", "13", "99,990 layers each with its own 1 x 1 entry", \
        lambda: ora(layers(["data/%d.png" % i for i in range(99_990)]),
                    [stored("data/%d.png" % i, small_png(1, 1, i)) for i in range(99_990)])


def make(folder):
    os.makedirs(folder, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    for name, _, _, bytes_of in cases():
        path = os.path.join(folder, name)
        if os.path.exists(path):
            continue
        if bytes_of is None:  # kept among the fuzzer's past finds
            with open(os.path.join(here, "..", "..", "fuzz", "regressions", "picture", name), "rb") as f:
                data = f.read()
        else:
            data = bytes_of()
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)
        print("%-32s %10d bytes" % (name, len(data)), flush=True)


def measure(folder, build, only):
    render = os.path.join(build, "tools", "render", "quillmoor-render")
    picture = os.path.join(build, "tests", "fuzz", "picture_fuzz_replay")
    print("| file | item | case | bytes | s | CPU s | peak MiB | status | message |")
    print("|---|---|---|---:|---:|---:|---:|---:|---|")
    for name, item, what, _ in cases():
        if only and name not in only:
            continue
        path = os.path.join(folder, name)
        command = [picture, path] if name.endswith(".jpg") else [render, "info", path]
        run = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True, errors="replace")
        seconds = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", run.stderr)
        elapsed = (int(seconds.group(1) or 0) * 3600 + int(seconds.group(2)) * 60 + float(seconds.group(3)))
        cpu = sum(float(re.search(r"%s time \(seconds\): ([\d.]+)" % kind, run.stderr).group(1))
                  for kind in ("User", "System"))
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1)) / 1024
        status = re.search(r"Exit status: (\d+)", run.stderr)
        message = next((line for line in run.stderr.splitlines()
                        if not line.startswith(("\t", "Command exited", "Command terminated"))), "")
        print("| %s | %s | %s | %d | %.2f | %.2f | %.0f | %s | %s |" % (
            name, item, what, os.path.getsize(path), elapsed, cpu, peak,
            status.group(1) if status else "?", message.replace("|", "\\|")), flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "measure":
        measure(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        sys.exit(__doc__)
