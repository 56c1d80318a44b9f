#!/usr/bin/env python3
"""Ctrl+C at kromatex-cli's console during a long write, as a person presses it.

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


def main():
    program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="kromatex-ctrl-c-")
    picture = os.path.join(folder, "noise.bmp")
    page = os.path.join(folder, "page.html")
    with open(picture, "wb") as out:
        out.write(noise_bitmap(2000, 1500))
    with open(page, "w") as out:
        out.write("earlier")

    child, terminal = pty.fork()
    if child == 0:
        os.execvp("wine", ["wine", program, "--quiet", picture, page])
    said = b""
    pressed = False
    deadline = time.monotonic() + 60
    status = None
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
    failures = []
    if status is None:
        os.kill(child, 9)
        failures.append("the program did not end")
    if not pressed:
        failures.append("the page was never begun")
    if status != 1:
        failures.append(f"exit code {status}, not 1")
    if b"kromatex-cli: stopped" not in said:
        failures.append(f"it said {said!r}, not that it stopped")
    if temporary_pages(folder):
        failures.append(f"temporary files left: {temporary_pages(folder)}")
    with open(page) as kept:
        if kept.read() != "earlier":
            failures.append("the earlier page changed")
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    os.rmdir(folder)
    for failure in failures:
        print("FAILED:", failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
