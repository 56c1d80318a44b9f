#!/usr/bin/env python3
"""Pictures whose files end before their pixels do, as browsers show them: a baseline JPEG, a PNG
and a GIF cut in their pixel data give the page of the rows (of the GIF, the pixels) that came,
the rest the page's background (of an interlaced GIF, each row that came standing in for those
below it that later passes bring), as Chromium draws them into a canvas (every opaque pixel within 2 a channel), and a
progressive JPEG every row from the scans that came; each with one line that says so, the page
still written.

Usage: cut_short_test.py KROMATEX-CLI.EXE
"""
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from suite_pages import BACKGROUND, SuitePages, cells_of, chromium_drawings  # noqa: E402
from outcome import reported  # noqa: E402

SAID = "is cut short: the page shows the part that decodes"


def photo_ppm(width, height):
    base = bytes((x * 7 // 31 + (x % 13) * 3) & 0xFF for x in range(width * 3))
    return b"P6\n%d %d\n255\n" % (width, height) + b"".join(
        base[(y // 8) % 251 * 3:] + base[:(y // 8) % 251 * 3] for y in range(height))


def stored_png(width, height):
    """An RGB PNG whose data is stored, not compressed: a large IDAT."""
    rows = b"".join(b"\0" + bytes(v for x in range(width) for v in (x & 255, y & 255, 128))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2,
                                                             0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b""))


def main():
    program = pathlib.Path(sys.argv[1]).resolve()
    folder = pathlib.Path(tempfile.mkdtemp(prefix="kromatex-cut-"))
    made = folder / "made"
    made.mkdir()
    ppm = photo_ppm(320, 240)
    baseline = subprocess.run(["cjpeg", "-quality", "90"], input=ppm, capture_output=True,
                              check=True).stdout
    progressive = subprocess.run(["cjpeg", "-progressive"], input=ppm, capture_output=True,
                                 check=True).stdout
    png = stored_png(256, 192)
    pictures = program.parents[1] / "codecs" / "src" / "giflib" / "tree" / "pic"
    gif = (pictures / "porsche.gif").read_bytes()
    interlaced = (pictures / "treescap-interlaced.gif").read_bytes()
    cut = {"baseline.jpg": baseline[:len(baseline) // 2],
           "stored.png": png[:len(png) * 6 // 10],
           "porsche.gif": gif[:len(gif) // 2 + 100],
           "interlaced.gif": interlaced[:len(interlaced) * 45 // 100],
           "progressive.jpg": progressive[:len(progressive) * 2 // 3]}
    for name, data in cut.items():
        (made / name).write_bytes(data)
    files = [made / name for name in cut]
    run = SuitePages(program, files, folder, "*.*", quiet=False)
    (folder / "whole.gif").write_bytes(interlaced)
    drawn = chromium_drawings(folder, list(cut) + ["whole.gif"])
    failures = []
    for name in cut:
        said = [line for line in run.lines_about(name) if SAID in line]
        if len(said) != 1 or not run.page(name).exists():
            failures.append(f"{name}: no page, or not said once ({run.lines_about(name)})")
            continue
        width, height, pixels = drawn[name]
        if name == "progressive.jpg":
            # Every row from the scans that came: no cell is the background.
            cells = cells_of(run.page(name))
            if len(cells) != height or any(cell == BACKGROUND for row in cells for cell in row):
                failures.append(f"{name}: not every row of the scans that came")
            continue
        # The cut shows in Chromium: as transparent cells, or in the interlaced GIF as rows that
        # stand in for the whole file's.
        cut_shows = (pixels != drawn["whole.gif"][2] if name == "interlaced.gif" else
                     any(pixels[4 * i + 3] == 0 for i in range(width * height)))
        wrong = run.differences(name, drawn[name])
        if isinstance(wrong, str) or wrong or not cut_shows:
            failures.append(f"{name}: the cut {'shows' if cut_shows else 'does not show'} in "
                            f"Chromium; {wrong if isinstance(wrong, str) else len(wrong)} differ")
    shutil.rmtree(folder)
    return reported(failures)


if __name__ == "__main__":
    sys.exit(main())
