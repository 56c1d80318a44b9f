#!/usr/bin/env python3
"""How long a 12 MP HEIC's page takes at --width 200, against libheif's own tool: a photo-like
picture of 4032 x 3024 is encoded by heif-enc, then the console program (under Wine) and
heif-convert (natively) decode it 5 times each, alternated; the medians and their ratio.
Usage: heic_bench.py KROMATEX-CLI.EXE
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from pictures import write_png  # noqa: E402

WIDTH, HEIGHT, RUNS = 4032, 3024, 5


def timed(command):
    start = time.monotonic()
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="kromatex-heic-bench-")
    png, heic = os.path.join(folder, "photo.png"), os.path.join(folder, "photo.heic")
    base = bytes((x * 7 // 31 + (x % 13) * 3) & 0xFF for x in range(WIDTH * 3))
    rows = []
    for y in range(HEIGHT):
        shift = (y // 8) % 251
        rows.append(base[shift * 3:] + base[:shift * 3])
    write_png(png, WIDTH, HEIGHT, rows)
    subprocess.run(["heif-enc", "-q", "80", "-o", heic, png], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    page = "Z:" + os.path.join(folder, "photo.html").replace("/", "\\")
    timed(["wine", program, "--quiet", "--width", "200", "Z:" + heic.replace("/", "\\"), page])
    ours, tool = [], []
    for _ in range(RUNS):
        ours.append(timed(["wine", program, "--quiet", "--width", "200",
                           "Z:" + heic.replace("/", "\\"), page]))
        tool.append(timed(["heif-convert", heic, os.path.join(folder, "out.png")]))
    shutil.rmtree(folder)
    mine, theirs = statistics.median(ours), statistics.median(tool)
    print(f"12 MP HEIC at --width 200: kromatex-cli {mine:.3f} s, heif-convert {theirs:.3f} s "
          f"(medians of {RUNS}), ratio {mine / theirs:.2f}")


if __name__ == "__main__":
    sys.exit(main())
