"""Writes the benchmark's stack of layers in every form the composers read.

usage: make_layers.py FOLDER WIDTH HEIGHT

FOLDER receives, for each layer N (0 = bottom): layerN.png (RGB, or RGBA for the layers with
alpha) and layerN.rgba (raw 8-bit RGBA rows, unpremultiplied), then stack.ora (OpenRaster: the
same PNGs, topmost first in stack.xml) and stack.txt (one "mode file" line per layer, bottom-up).
"""

import sys
import zipfile
from xml.sax.saxutils import quoteattr

from PIL import Image, ImageChops

# Bottom-up: blend mode and whether the layer carries an alpha channel.
STACK = [
    ("normal", False),
    ("multiply", False),
    ("screen", True),
    ("overlay", False),
    ("normal", True),
    ("multiply", False),
    ("screen", True),
    ("normal", True),
]

ORA_OPS = {"normal": "svg:src-over", "multiply": "svg:multiply", "screen": "svg:screen", "overlay": "svg:overlay"}


def ramp(size, angle):
    """A 0..255 gradient across the whole picture, turned by angle degrees."""
    gradient = Image.linear_gradient("L").rotate(angle, resample=Image.BILINEAR, expand=False)
    # The corners of a turned square are empty: crop to its middle before stretching.
    return gradient.crop((48, 48, 208, 208)).resize(size, Image.BILINEAR)


def radial(size):
    return Image.radial_gradient("L").crop((32, 32, 224, 224)).resize(size, Image.BILINEAR)


def fractal(size, index):
    extent = (-2.0 + 0.1 * index, -1.1, 0.8 - 0.05 * index, 1.1)
    return Image.effect_mandelbrot(size, extent, 64 + 16 * index)


def noisy(channel, size, sigma):
    """Mixes in some grain, so that the pictures are not all smooth runs."""
    return ImageChops.add(channel, Image.effect_noise(size, sigma), scale=1.0, offset=-128)


def layer_picture(index, size, with_alpha):
    gradients = [ramp(size, 0), ramp(size, 90), radial(size), fractal(size, index), ramp(size, 45)]
    red = noisy(gradients[index % 5], size, 6)
    green = ImageChops.invert(gradients[(index + 1) % 5]) if index % 2 else gradients[(index + 2) % 5]
    blue = ImageChops.blend(gradients[(index + 3) % 5], gradients[(index + 4) % 5], 0.5)
    picture = Image.merge("RGB", (red, green, blue))
    if not with_alpha:
        return picture
    # Alpha from fully transparent to fully opaque, differently shaped on each layer.
    alpha = ramp(size, 30 * index) if index != 6 else ImageChops.invert(radial(size))
    picture.putalpha(alpha)
    return picture


def write_ora(folder, width, height, names):
    layers = []
    for index in reversed(range(len(STACK))):  # stack.xml lists the topmost layer first
        mode = STACK[index][0]
        layers.append('  <layer name=%s src=%s composite-op="%s" opacity="1" x="0" y="0"/>'
                      % (quoteattr(f"{index} {mode}"), quoteattr("data/" + names[index]), ORA_OPS[mode]))
    stack_xml = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                 f'<image version="0.0.3" w="{width}" h="{height}">\n<stack>\n'
                 + "\n".join(layers) + "\n</stack>\n</image>\n")
    with zipfile.ZipFile(f"{folder}/stack.ora", "w") as archive:
        # The mimetype comes first and uncompressed; the PNGs are compressed already.
        archive.writestr("mimetype", "image/openraster", compress_type=zipfile.ZIP_STORED)
        archive.writestr("stack.xml", stack_xml, compress_type=zipfile.ZIP_DEFLATED)
        for name in names:
            archive.write(f"{folder}/{name}", "data/" + name, compress_type=zipfile.ZIP_STORED)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[2])
    folder, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    size = (width, height)
    names = []
    with open(f"{folder}/stack.txt", "w") as listing:
        for index, (mode, with_alpha) in enumerate(STACK):
            picture = layer_picture(index, size, with_alpha)
            name = f"layer{index}.png"
            picture.save(f"{folder}/{name}", compress_level=6)
            with open(f"{folder}/layer{index}.rgba", "wb") as raw:
                raw.write(picture.convert("RGBA").tobytes())
            names.append(name)
            listing.write(f"{mode} {name}\n")
    write_ora(folder, width, height, names)


if __name__ == "__main__":
    main()
