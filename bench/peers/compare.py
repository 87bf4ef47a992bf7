"""Says how far a composer's picture lies from ours, so that a time is only compared with a time
for the same work.

usage: compare.py OURS OTHER

Prints "MEAN MAX OFF": the mean and largest difference of an RGB channel value (0 to 255), and the
percentage of channel values that differ by more than 3.
"""

import sys

from PIL import Image, ImageChops


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[3])
    ours, other = (Image.open(name).convert("RGB") for name in sys.argv[1:])
    if ours.size != other.size:
        print(f"size {other.size[0]}x{other.size[1]} differs")
        return
    histogram = ImageChops.difference(ours, other).histogram()  # 256 bins per band
    bins = [sum(histogram[band * 256 + value] for band in range(3)) for value in range(256)]
    total = sum(bins)
    mean = sum(value * count for value, count in enumerate(bins)) / total
    largest = max(value for value, count in enumerate(bins) if count)
    off = 100 * sum(bins[4:]) / total
    print(f"{mean:.2f} {largest} {off:.1f}")


if __name__ == "__main__":
    main()
