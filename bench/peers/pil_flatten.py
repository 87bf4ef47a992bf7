"""Flattens the benchmark's stack with PIL.

usage: pil_flatten.py [--runs N] OUT.ppm MODE:FILE ...   (bottom layer first)

Without --runs: load, compose once, write OUT (the whole-process run). With --runs N: after
loading and one warm-up, times N compositions and prints {"median_ms": M, "runs": N, "threads": 1}.
A layer's colour is blended with what lies below (ImageChops), then mixed in by the layer's alpha
(Image.composite), the same rule the other composers follow for an opaque backdrop.
"""

import json
import statistics
import sys
import time

from PIL import Image, ImageChops

BLENDS = {
    "normal": lambda below, colour: colour,
    "multiply": ImageChops.multiply,
    "screen": ImageChops.screen,
    "overlay": ImageChops.overlay,
}


def load(argument):
    mode, _, name = argument.partition(":")
    if mode not in BLENDS or not name:
        sys.exit(f"pil_flatten: a layer is MODE:FILE with MODE one of {', '.join(BLENDS)}, not {argument!r}")
    picture = Image.open(name)
    picture.load()
    alpha = picture.getchannel("A") if "A" in picture.getbands() else None
    return BLENDS[mode], picture.convert("RGB"), alpha


def compose(layers):
    picture = layers[0][1].copy()  # the bottom layer is opaque
    for blend, colour, alpha in layers[1:]:
        blended = blend(picture, colour)
        picture = blended if alpha is None else Image.composite(blended, picture, alpha)
    return picture


def main():
    arguments = sys.argv[1:]
    runs = 0
    if arguments[:1] == ["--runs"]:
        runs = int(arguments[1])
        arguments = arguments[2:]
    if len(arguments) < 2:
        sys.exit(__doc__.strip().splitlines()[2])
    output, layers = arguments[0], [load(argument) for argument in arguments[1:]]
    picture = compose(layers)
    if runs > 0:
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            picture = compose(layers)
            times.append((time.perf_counter() - start) * 1000)
        print(json.dumps({"median_ms": round(statistics.median(times), 3), "runs": runs, "threads": 1}))
    picture.save(output)


if __name__ == "__main__":
    main()
