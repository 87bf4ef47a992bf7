"""Saves the benchmark's layers as PNG with PIL.

usage: pil_save.py --runs N OUT_FOLDER FILE ...

Loads the layers, then times N rounds of saving every one of them as PNG at PIL's default level
into OUT_FOLDER and prints {"median_ms": M, "runs": N, "threads": 1}; loading is not timed.
"""

import json
import statistics
import sys
import time

from PIL import Image


def main():
    arguments = sys.argv[1:]
    if len(arguments) < 4 or arguments[0] != "--runs":
        sys.exit(__doc__.strip().splitlines()[2])
    runs, folder, names = int(arguments[1]), arguments[2], arguments[3:]
    pictures = []
    for name in names:
        picture = Image.open(name)
        picture.load()
        pictures.append(picture)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        for index, picture in enumerate(pictures):
            picture.save(f"{folder}/pil-{index}.png")
        times.append((time.perf_counter() - start) * 1000)
    print(json.dumps({"median_ms": statistics.median(times), "runs": runs, "threads": 1}))


if __name__ == "__main__":
    main()
