#!/usr/bin/python3
"""OpenRaster exchange with Krita and MyPaint, both directions, run by hand (not in CI: Krita
needs a display). Needs `apt-get install krita mypaint xvfb` and a build of quillmoor-render.

    [PROGRAMS=krita|mypaint] [ONLY=WORDS] /usr/bin/python3 tests/interop/exchange.py \
        build/tools/render/quillmoor-render [WORKDIR]

For every case a small OpenRaster file is written here, the way other programs write them, then:
  ours -> them   our tool converts it to our own .ora; Krita and MyPaint render that file; each
                 rendering is compared with what our tool paints of the same file;
  them -> ours   Krita and MyPaint render the case and save it as .ora themselves; our tool paints
                 their .ora; the two are compared. Where their .ora has another canvas than the
                 case (MyPaint writes the tiles its layers cover unless its frame is on), what
                 they render of that file of theirs is compared with ours as well.
Pictures are compared over a grey background on the area both cover; the script prints, per
case and direction, the canvas each side had, the largest difference of a channel and how many
pixels differ by more than 3 levels.
"""

import io
import os
import shutil
import subprocess
import sys
import zipfile

import numpy as np
from PIL import Image

BACKGROUND = (128, 128, 128)
W, H = 200, 150


# --- Cases ---------------------------------------------------------------------------------------

def pattern(w, h, seed):
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.stack([(x * (seed + 3) + y * 2) % 256, (y * (seed + 5) + x) % 256,
                    ((x + y) * (seed + 1) + 40 * seed) % 256], axis=-1)
    return rgb.astype(np.uint8)


def rgba(rgb, alpha=None):
    h, w = rgb.shape[:2]
    a = np.full((h, w), 255, np.uint8) if alpha is None else alpha.astype(np.uint8)
    return np.dstack([rgb, a])


def ramp(w, h):
    return np.tile(np.linspace(0, 255, w), (h, 1)).round()


def png_bytes(pixels):
    out = io.BytesIO()
    Image.fromarray(pixels, "RGBA").save(out, "PNG")
    return out.getvalue()


class Case:
    def __init__(self, name, layers, canvas=(W, H), ours_only=False):
        # layers: topmost first; each a dict of attributes plus "pixels", or a list for a group
        self.name, self.layers, self.canvas, self.ours_only = name, layers, canvas, ours_only

    def write(self, path):
        pictures = []

        def element(item, indent):
            if isinstance(item, tuple):  # a group: (attributes, children)
                attrs, children = item
                inner = "".join(element(c, indent + "  ") for c in children)
                return f'{indent}<stack {attrs}>\n{inner}{indent}</stack>\n'
            src = f"data/{len(pictures)}.png"
            pictures.append((src, item["pixels"]))
            # MyPaint takes a layer without composite-op for one of its own pigment mode.
            item = {"composite-op": "svg:src-over", **item}
            attrs = " ".join(f'{k}="{v}"' for k, v in item.items() if k != "pixels")
            return f'{indent}<layer src="{src}" {attrs}/>\n'

        body = "".join(element(layer, "    ") for layer in self.layers)
        xml = (f'<?xml version="1.0" encoding="UTF-8"?>\n'
               f'<image w="{self.canvas[0]}" h="{self.canvas[1]}" version="0.0.6" '
               f'xmlns:quillmoor="https://www.brindlecote.example/quillmoor/openraster">\n'
               f'  <stack>\n{body}  </stack>\n</image>\n')
        with zipfile.ZipFile(path, "w") as z:
            z.writestr(zipfile.ZipInfo("mimetype"), "image/openraster", zipfile.ZIP_STORED)
            z.writestr("stack.xml", xml, zipfile.ZIP_DEFLATED)
            for src, pixels in pictures:
                z.writestr(src, png_bytes(pixels), zipfile.ZIP_STORED)
            merged = np.zeros((self.canvas[1], self.canvas[0], 4), np.uint8)
            z.writestr("mergedimage.png", png_bytes(merged), zipfile.ZIP_STORED)


def bottom(**extra):
    return dict(name="bottom", pixels=rgba(pattern(W, H, 1)), **extra)


def layer(name, w, h, seed, x, y, **extra):
    return dict(name=name, x=x, y=y, pixels=rgba(pattern(w, h, seed)), **extra)


OPS = ["svg:multiply", "svg:screen", "svg:overlay", "svg:darken", "svg:lighten", "svg:color-dodge",
       "svg:color-burn", "svg:hard-light", "svg:soft-light", "svg:difference", "svg:plus",
       "svg:hue", "svg:saturation", "svg:color", "svg:luminosity"]


def cases():
    ramped = layer("ramp", 120, 60, 2, 30, 40, opacity="0.5")
    ramped["pixels"][..., 3] = ramp(120, 60)
    yield Case("opacity with alpha", [ramped, bottom()])
    yield Case("hidden layer", [layer("shown", 50, 50, 3, 100, 60),
                                layer("hidden", 120, 90, 2, 20, 20, visibility="hidden"), bottom()])
    small = dict(name="bottom", x=10, y=5, pixels=rgba(pattern(150, 100, 1)))
    yield Case("bottom offset", [layer("top", 60, 60, 2, 120, 70), small])
    yield Case("canvas bigger than the layers",
               [layer("top", 40, 40, 2, 60, 50), dict(name="bottom", x=20, y=10, pixels=rgba(pattern(120, 90, 1)))],
               canvas=(260, 190))
    yield Case("canvas with layers at a negative origin",
               [layer("top", 80, 70, 2, 150, 100), dict(name="bottom", x=-30, y=-20, pixels=rgba(pattern(180, 120, 1)))])
    for op in OPS:
        yield Case(op, [layer(op, 140, 100, 4, 30, 25, **{"composite-op": op}), bottom()])
    inner = [layer("a", 100, 80, 2, 20, 20, **{"composite-op": "svg:multiply"}),
             layer("b", 100, 80, 3, 70, 50, **{"composite-op": "svg:screen"})]
    group = 'name="group" isolation="isolate" opacity="0.7" composite-op="svg:src-over"'
    yield Case("isolated group", [(group, inner), bottom()])
    masked = layer("owner", 120, 80, 2, 40, 30)
    mask = dict(name="mask", x=60, y=40, visibility="hidden", pixels=rgba(np.dstack([ramp(100, 60)] * 3)))
    mask["quillmoor:mask"] = "1"
    yield Case("mask", [mask, masked, bottom()], ours_only=True)


# --- The programs --------------------------------------------------------------------------------

def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=300, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed: {result.stderr.strip()[-400:]}")


def krita(source, target):
    home = os.path.join(WORK, "krita-home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home)
    env.pop("QT_QPA_PLATFORM", None)
    # The first start under a fresh display sometimes finds no screen; once more is enough.
    for attempt in range(2):
        try:
            run(["xvfb-run", "-a", "krita", source, "--export", "--export-filename", target], env=env)
            return
        except RuntimeError:
            if attempt == 1:
                raise


MYPAINT = r'''
import sys
sys.path.insert(0, "/usr/lib/mypaint")
import lib.document
import lib.eotf
# MyPaint 2 blends in linear light by default; its 1.x compatibility mode blends the stored values,
# as OpenRaster's operations and every other program here do.
lib.eotf.set_eotf(1.0)
lib.eotf.set_base_eotf(1.0)
source, target, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with_background = sys.argv[5] == "1"
doc = lib.document.Document(painting_only=True)
doc.load(source)
if target.endswith(".ora"):
    doc.save(target)
else:
    doc.layer_stack.save_as_png(target, 0, 0, w, h, alpha=not with_background, render_background=with_background)
'''


# Rendering a foreign file, MyPaint shows the background layer it adds on loading and keeps in the
# .ora it saves; rendering ours, the background is left out, as our file has none.
def mypaint(source, target, canvas, with_background):
    run(["/usr/bin/python3", "-c", MYPAINT, source, target, str(canvas[0]), str(canvas[1]),
         "1" if with_background else "0"])


def ours_paint(source, target):
    run([TOOL, "paint", source, target, "--background", "%02X%02X%02X" % BACKGROUND])


def ora_canvas(path):
    import re
    with zipfile.ZipFile(path) as z:
        xml = z.read("stack.xml").decode()
    image = re.search(r"<image[^>]*>", xml).group(0)
    w, h = re.search(r'\bw="(\d+)"', image), re.search(r'\bh="(\d+)"', image)
    return (int(w.group(1)), int(h.group(1))) if w and h else None


def over_background(path):
    picture = Image.open(path).convert("RGBA")
    ground = Image.new("RGBA", picture.size, BACKGROUND + (255,))
    return np.asarray(Image.alpha_composite(ground, picture).convert("RGB")).astype(int)


def compare(theirs, ours):
    a, b = over_background(theirs), over_background(ours)
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    diff = np.abs(a[:h, :w] - b[:h, :w]).max(axis=-1)
    return (a.shape[1], a.shape[0]), (b.shape[1], b.shape[0]), int(diff.max()), int((diff > 3).sum())


def report(case, direction, program, result):
    if isinstance(result, Exception):
        print(f"{case:40} {direction:13} {program:8} error: {result}")
        return
    theirs, ours, most, over = result
    print(f"{case:40} {direction:13} {program:8} theirs {theirs[0]}x{theirs[1]:<4} ours {ours[0]}x{ours[1]:<4} "
          f"max {most:3}  >3: {over}")


def main():
    print(f"{'case':40} {'direction':13} {'program':8} canvas, largest difference, pixels off by more than 3")
    for number, case in enumerate(cases()):
        if ONLY and not any(word in case.name for word in ONLY):
            continue
        base = os.path.join(WORK, f"case{number}")
        source = base + ".ora"
        case.write(source)
        canvas = case.canvas
        ours_ora = base + "-ours.ora"
        run([TOOL, "convert", source, ours_ora])
        ours_png = base + "-ours.png"
        ours_paint(ours_ora, ours_png)
        # MyPaint renders its frame: the case's canvas, or the one its own .ora says; a file of
        # its own holds the background layer it added.
        for program, render in (("krita", lambda s, t: krita(s, t)),
                                ("mypaint", lambda s, t: mypaint(s, t, ora_canvas(s) if s != source else canvas,
                                                                 not s.endswith("-ours.ora")))):
            if program not in PROGRAMS:
                continue
            try:
                theirs_png = f"{base}-{program}-of-ours.png"
                render(ours_ora, theirs_png)
                report(case.name, "ours->them", program, compare(theirs_png, ours_png))
            except Exception as error:
                report(case.name, "ours->them", program, error)
            if case.ours_only:
                continue
            try:
                reference = f"{base}-{program}.png"
                render(source, reference)
                their_ora = f"{base}-{program}.ora"
                render(source, their_ora)
                painted = f"{base}-{program}-ours.png"
                ours_paint(their_ora, painted)
                result = compare(reference, painted)
                report(case.name, "them->ours", program, result)
                kept = ora_canvas(their_ora)
                if kept != canvas:
                    # Its own file then places the layers from another corner: what it shows of
                    # that file is what ours must show.
                    print(f"{'':40} {'':13} {program:8} its .ora says canvas {kept}, the case {canvas}")
                    own = f"{base}-{program}-own.png"
                    render(their_ora, own)
                    report(case.name, "its own .ora", program, compare(own, painted))
            except Exception as error:
                report(case.name, "them->ours", program, error)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    TOOL = os.path.abspath(sys.argv[1])
    # PROGRAMS=mypaint (or krita) runs one of the two.
    PROGRAMS = os.environ.get("PROGRAMS", "krita mypaint").split()
    # ONLY="group svg:hue" runs the cases whose names hold one of the words.
    ONLY = os.environ.get("ONLY", "").split()
    WORK = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "interop-work")
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    main()
