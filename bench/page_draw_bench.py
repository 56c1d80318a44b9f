#!/usr/bin/env python3
"""How long Chromium and Firefox ESR take, and how much memory, to draw pages of the default look
at one character a pixel, by the page's size: pages of photo-like pictures made by the console
program, each loaded as a user's browser loads it (a file URL, nothing paused) in a fresh headless
browser with a screenshot taken once it has drawn, each browser in a memory control group of its
own capped at 8 GiB, given at most 90 s. The figures choose the size above which the programs ask
before they write a page; with --compact, the same pictures' compact pages (beside the default
page's size), which a phone photo's page must draw within 10 s; with --width N, pages N
characters wide, which hold their rows in blocks, beside the same rows of <br> (as such pages were
written before the blocks).
Usage: page_draw_bench.py KROMATEX-CLI.EXE [--compact | --width N] [HEIGHT | WIDTHxHEIGHT ...]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from memory_group import peak_of  # noqa: E402
from pictures import write_png  # noqa: E402

LIMIT = 8 << 30
TIMEOUT = 90


def photo_rows(width, height):
    """A smooth picture with fine detail, like a photo."""
    base = bytes((x * 7 // 31 + (x % 13) * 3) & 0xFF for x in range(width * 3))
    for y in range(height):
        shift = (y // 8) % 251 % width
        yield base[shift * 3:] + base[:shift * 3]


def chromium(page, shot, profile):
    return ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}", "--window-size=1280,1024", f"--screenshot={shot}",
            "file://" + page] + (["--no-sandbox"] if os.geteuid() == 0 else [])


def firefox(page, shot, profile):
    return ["firefox-esr", "--headless", "-no-remote", "-profile", profile,
            "--window-size=1280,1024", "--screenshot", shot, "file://" + page]


def drawn(name, command, shot):
    start = time.monotonic()
    run = peak_of(name, command, timeout=TIMEOUT, limit=LIMIT)
    seconds = time.monotonic() - start
    if run is None:
        raise SystemExit("no memory control group can be made here")
    code, _, peak = run
    shown = os.path.exists(shot) and os.path.getsize(shot) > 0
    what = f"{seconds:5.1f} s" if code is not None and shown else f">{TIMEOUT} s" \
        if code is None else "failed"
    return f"{what} {peak / 2**30:4.1f} GiB"


def rows_of_breaks(page, into):
    """The page's blocks of rows as rows of <br>, the element a block closes carried on."""
    with open(page, newline="") as text:
        lines = text.read().split("\r\n")
    out, in_block, carried = [], False, False
    for line in lines:
        if line.startswith("<pre "):
            in_block = True
            continue
        if not in_block:
            out.append(line)
            continue
        if carried:
            line, carried = "</font>" + line, False
        if line.endswith("</pre>"):
            line, in_block = line[:-6], False
            if line.endswith("</font>") and "<span" not in line and not line.startswith("<b>"):
                line, carried = line[:-7], True
        out.append(line + "<br>")
    with open(into, "w", newline="") as text:
        text.write("\r\n".join(out))


def main():
    program = sys.argv[1]
    arguments = sys.argv[2:]
    compact = "--compact" in arguments
    columns = arguments[arguments.index("--width") + 1] if "--width" in arguments else None
    sizes = [size for i, size in enumerate(arguments) if size not in ("--compact", "--width") and
             (i == 0 or arguments[i - 1] != "--width")] or ["190", "380", "600", "1140"]
    folder = tempfile.mkdtemp(prefix="kromatex-draw-")
    try:
        print(f"{'page':>9} {'characters':>11}  {'Chromium':>17}  {'Firefox ESR':>17}" +
              ("  (the default page)" if compact else ""))
        for size in sizes:
            width, height = map(int, size.split("x")) if "x" in size else (
                int(size) * 4 // 3, int(size))
            side = f"{width}x{height}"
            picture = os.path.join(folder, f"photo{side}.png")
            write_png(picture, width, height, photo_rows(width, height))
            page = os.path.join(folder, f"photo{side}.html")
            make = ["wine", program, "--quiet", "--message", "kromatex ", picture]
            subprocess.run(make + [page] + (["--compact"] if compact else []) +
                           (["--width", columns] if columns else []), check=True,
                           stdin=subprocess.DEVNULL)
            default_size = ""
            if compact:
                subprocess.run(make + [os.path.join(folder, "default.html")], check=True,
                               stdin=subprocess.DEVNULL)
                default_size = f"  ({os.path.getsize(os.path.join(folder, 'default.html')) / 1e6:.1f} MB)"
                os.remove(os.path.join(folder, "default.html"))
            pages = [("", page)]
            if columns:
                rows_of_breaks(page, os.path.join(folder, "breaks.html"))
                pages.append(("rows of <br>: ", os.path.join(folder, "breaks.html")))
            for kind, shown in pages:
                results = []
                for name, browser in (("chromium", chromium), ("firefox", firefox)):
                    profile = tempfile.mkdtemp(prefix="profile-", dir=folder)
                    shot = os.path.join(folder, f"{name}{side}.png")
                    results.append(drawn(name, browser(shown, shot, profile), shot))
                    shutil.rmtree(profile, ignore_errors=True)
                print(f"{kind}{os.path.getsize(shown) / 1e6:7.1f} MB {width * height:11,}  "
                      f"{results[0]:>17}  {results[1]:>17}{default_size}", flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
