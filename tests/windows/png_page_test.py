#!/usr/bin/env python3
"""A page saved as a PNG picture looks as the page does in a browser: the console program writes
the page of a photo at 80 columns both as HTML and as PNG, headless Chromium draws the HTML at
100 %, and the PNG must have the size of the text on the screenshot within 2 % each way and a
mean CIEDE2000 over 8 x 8 pixel patches of at most 3 in the default look (glyphs smoothed in grey
as the browser smooths them) and at most 1 in the filled look.

Usage: png_page_test.py KROMATEX-CLI.EXE
"""
import math
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import chromium_screenshot  # noqa: E402
import pictures  # noqa: E402

COLUMNS = 80
# Where Chromium puts the default header's text: the body's margin, then cells of Liberation Mono
# at 10 px, 385/64 px wide (its advance in Chromium's units), in the rows of 11 px the page states.
PAGE_LEFT, PAGE_TOP, CELL_WIDTH, CELL_HEIGHT = 8, 8, 385 / 64, 11
PATCH = 8


def photo(path):
    """A photo-like picture of 480 x 360: a sky that darkens upwards, a sun, hills in two greens,
    a red roof and fine grain."""
    width, height = 480, 360
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            grain = ((x * 7919 + y * 104729) % 23) - 11
            hill = 250 + 40 * math.sin(x / 57) + 25 * math.sin(x / 23 + 1)
            if (x - 360) ** 2 + (y - 80) ** 2 < 35 ** 2:
                colour = (255, 230, 120)
            elif 200 < x < 280 and 190 < y < 250 - abs(x - 240) // 2:
                colour = (180, 40, 30)
            elif y > hill:
                shade = (y - hill) / (height - hill + 1)
                colour = (40 + 50 * shade, 120 - 40 * shade, 40)
            else:
                colour = (80 + y // 3, 140 + y // 4, 230 - y // 6)
            row += bytes(max(0, min(255, int(c) + grain)) for c in colour)
        rows.append(row)
    pictures.write_png(path, width, height, rows)


def mean(rows, left, top, right, bottom):
    """The mean colour of the pixels [left, right) x [top, bottom), in encoded values."""
    total, count = [0, 0, 0], 0
    for y in range(int(top), max(int(top) + 1, int(bottom))):
        for x in range(int(left), max(int(left) + 1, int(right))):
            for c in range(3):
                total[c] += rows[y][x][c]
            count += 1
    return tuple(t / count for t in total)


def compare(folder, cli, look):
    picture, page, png, shot = (folder / n for n in ("photo.png", "page.html", "page.png",
                                                     "shot.png"))
    for target in (page, png):
        subprocess.run(["wine", cli, "--quiet", "--width", str(COLUMNS), "--message", "kromatex"]
                       + look + ["Z:" + str(picture), "Z:" + str(target)],
                       stdin=subprocess.DEVNULL, check=True, timeout=120)
    width, height, drawn = pictures.read_png(png)
    columns, rows = width // 6, height // 11
    chromium_screenshot.screenshot(page, shot, 2 * PAGE_LEFT + math.ceil(columns * CELL_WIDTH) + 20,
               2 * PAGE_TOP + rows * CELL_HEIGHT + 20)
    _, _, shown = pictures.read_png(shot)
    text_width, text_height = columns * CELL_WIDTH, rows * CELL_HEIGHT
    name = " ".join(look) or "default look"
    print(f"{name}: PNG {width} x {height}, the browser's text {text_width:.1f} x {text_height}")
    assert abs(width / text_width - 1) <= 0.02, f"{name}: width {width} for {text_width:.1f}"
    assert abs(height / text_height - 1) <= 0.02, f"{name}: height {height} for {text_height}"
    # Each patch of the PNG against the same part of the screenshot's text.
    sx, sy = text_width / width, text_height / height
    differences = []
    for top in range(0, height - PATCH + 1, PATCH):
        for left in range(0, width - PATCH + 1, PATCH):
            ours = mean(drawn, left, top, left + PATCH, top + PATCH)
            theirs = mean(shown, PAGE_LEFT + left * sx, PAGE_TOP + top * sy,
                          PAGE_LEFT + (left + PATCH) * sx, PAGE_TOP + (top + PATCH) * sy)
            differences.append(pictures.ciede2000(pictures.lab(ours), pictures.lab(theirs)))
    difference = sum(differences) / len(differences)
    print(f"{name}: mean CIEDE2000 over {len(differences)} patches of 8 x 8: {difference:.2f}")
    return difference


def main():
    cli = sys.argv[1]
    folder = pathlib.Path(tempfile.mkdtemp(prefix="kromatex-png-"))
    try:
        photo(folder / "photo.png")
        failed = False
        for look, most in ((["--fill"], 1.0), ([], 3.0)):
            difference = compare(folder, cli, look)
            if difference > most:
                print(f"{' '.join(look) or 'the default look'}: the PNG differs from the browser "
                      f"by {difference:.2f} (at most {most})")
                failed = True
        return 1 if failed else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
