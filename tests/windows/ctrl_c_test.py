#!/usr/bin/env python3
"""Ctrl+C at kromatex-cli's console during a long write, as a person presses it, for one picture
and for a batch.

Wine hands a ^C typed at a pseudo-terminal to the program as a console control event; the run
must stop with exit code 1 and "stopped", leave no temporary file and keep the earlier page.
Usage: ctrl_c_test.py KROMATEX-CLI.EXE
"""
import os
import pty
import random
import select
import struct
import sys
import tempfile
import time


def noise_bitmap(width, height):
    """A 24-bit bitmap of random colours: a page of a tag for every character."""
    stride = (width * 3 + 3) & ~3
    pixels = random.Random(7).randbytes(stride * height)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return header + info + pixels


def temporary_pages(folder):
    return [name for name in os.listdir(folder) if name.startswith("krx")]


def interrupted(arguments, folder):
    """Runs the program on a terminal and types ^C once a page is begun in `folder`: whether it
    was typed, the exit code and what the program said."""
    child, terminal = pty.fork()
    if child == 0:
        os.execvp("wine", ["wine"] + arguments)
    said = b""
    pressed = False
    status = None
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        ready, _, _ = select.select([terminal], [], [], 0.001)
        if ready:
            try:
                said += os.read(terminal, 4096)
            except OSError:
                pass
        if not pressed and temporary_pages(folder):
            os.write(terminal, b"\x03")
            pressed = True
        ended, code = os.waitpid(child, os.WNOHANG)
        if ended:
            status = os.waitstatus_to_exitcode(code)
            break
    if status is None:
        os.kill(child, 9)
    return pressed, status, said


def check(name, folder, earlier_pages, arguments, stopped_says):
    """What a stop must leave: exit code 1, its words, no temporary file, earlier pages kept."""
    pressed, status, said = interrupted(arguments, folder)
    failures = []
    if not pressed:
        failures.append("the page was never begun")
    if status != 1:
        failures.append(f"exit code {status}, not 1")
    if stopped_says.encode() not in said:
        failures.append(f"it said {said!r}, without {stopped_says!r}")
    if temporary_pages(folder):
        failures.append(f"temporary files left: {temporary_pages(folder)}")
    for page in earlier_pages:
        with open(page) as kept:
            if kept.read() != "earlier":
                failures.append(f"the earlier page {page} changed")
    for failure in failures:
        print(f"FAILED ({name}):", failure)
    return not failures


def main():
    program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="kromatex-ctrl-c-")
    pages = os.path.join(folder, "pages")
    os.mkdir(pages)
    pictures = []
    for number in range(4):
        picture = os.path.join(folder, f"noise{number}.bmp")
        with open(picture, "wb") as out:
            out.write(noise_bitmap(2000, 1500))
        pictures.append(picture)
    page = os.path.join(folder, "page.html")
    batch_page = os.path.join(pages, "noise3.html")
    for earlier in (page, batch_page):
        with open(earlier, "w") as out:
            out.write("earlier")

    results = [
        check("one picture", folder, [page], [program, "--quiet", pictures[0], page],
              "kromatex-cli: stopped"),
        check("a batch", pages, [batch_page],
              [program, "--jobs", "2", "--out-dir", pages] + pictures, "; stopped"),
    ]
    for root, folders, files in os.walk(folder, topdown=False):
        for name in files:
            os.remove(os.path.join(root, name))
        for name in folders:
            os.rmdir(os.path.join(root, name))
    os.rmdir(folder)
    passed = sum(results)
    print(f"{passed} passed, {len(results) - passed} failed")
    return 0 if passed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
