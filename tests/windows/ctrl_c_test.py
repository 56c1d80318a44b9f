#!/usr/bin/env python3
"""Ctrl+C at kromatex-cli's console during a long write, as a person presses it, for one picture
and for a batch; at ten moments of a batch of many pictures; while the picture is decoded; and a
batch killed outright, then another into the same folder.

Wine hands a ^C typed at a pseudo-terminal to the program as a console control event; the run
must stop with exit code 1 and "stopped", leave no temporary file and keep the earlier page.
Usage: ctrl_c_test.py KROMATEX-CLI.EXE
"""
import os
import pty
import random
import select
import signal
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


def pages_in(folder):
    return [name for name in os.listdir(folder) if name.endswith(".html")]


def holds_open(pid, path):
    """Whether the process has the file open."""
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            if os.path.realpath(f"/proc/{pid}/fd/{fd}") == os.path.realpath(path):
                return True
    except OSError:
        pass
    return False


def interrupted(arguments, folder, moment=None, signal_to_send=None):
    """Runs the program on a terminal and types ^C (or sends the signal) at `moment`, a test of
    the program's process id (by default: once a page is begun in `folder`): whether it was
    typed, the exit code and what the program said."""
    moment = moment or (lambda pid: temporary_pages(folder))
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
        if not pressed and moment(child):
            if signal_to_send:
                os.kill(child, signal_to_send)
            else:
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


def decoder_processes():
    """The programs' processes still running (a decoder process is the program started again)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if cmdline.read().split(b"\0")[0].endswith(b"kromatex-cli.exe"):
                    found.append(pid)
        except OSError:
            pass
    return found


def none_left():
    """Waits some seconds at the most for the program's processes to be gone (the decoder
    processes end with the program's job; on a loaded machine of 2 cores Wine took more than 5 s
    to end eight of them)."""
    deadline = time.monotonic() + 15
    while decoder_processes() and time.monotonic() < deadline:
        time.sleep(0.05)
    return not decoder_processes()


def whole(page):
    with open(page, "rb") as read:
        return read.read().endswith(b"</html>\r\n\r\n")


def check_batch_stops(program, folder):
    """Ctrl+C at ten moments of a batch of many small pictures at --jobs 8: exit 1, "stopped", no
    temporary page, no decoder process, every page whole and counted."""
    pictures = os.path.join(folder, "many")
    os.mkdir(pictures)
    for number in range(400):
        with open(os.path.join(pictures, f"p{number:03}.bmp"), "wb") as out:
            out.write(noise_bitmap(48, 32))
    pages = os.path.join(folder, "many-pages")
    failures = []
    for pages_before in (0, 1, 2, 4, 8, 16, 32, 64, 96, 128):
        os.mkdir(pages)
        moment = (lambda pid, wanted=pages_before:
                  temporary_pages(pages) if wanted == 0 else len(pages_in(pages)) >= wanted)
        pressed, status, said = interrupted(
            [program, "--jobs", "8", "--out-dir", pages, os.path.join(pictures, "*.bmp")],
            pages, moment)
        on_disk = pages_in(pages)
        name = f"a stop after {pages_before} pages"
        if not pressed:
            failures.append(f"{name}: the batch ended before the stop")
        if status != 1:
            failures.append(f"{name}: exit code {status}, not 1")
        counted = f"{len(on_disk)} page{'' if len(on_disk) == 1 else 's'} written".encode()
        if counted not in said or b"; stopped" not in said:
            failures.append(f"{name}: it said {said[-200:]!r}, with {len(on_disk)} pages on disk")
        if temporary_pages(pages):
            failures.append(f"{name}: temporary files left: {temporary_pages(pages)}")
        if not none_left():
            failures.append(f"{name}: processes left: {decoder_processes()}")
        broken = [page for page in on_disk if not whole(os.path.join(pages, page))]
        if broken:
            failures.append(f"{name}: pages not whole: {broken}")
        for page in os.listdir(pages):
            os.remove(os.path.join(pages, page))
        os.rmdir(pages)
    return failures


def check_kill_then_batch(program, folder):
    """A batch killed outright, then another into the same folder: no temporary page after it."""
    pictures = os.path.join(folder, "many")
    pages = os.path.join(folder, "killed-pages")
    os.mkdir(pages)
    arguments = [program, "--jobs", "8", "--out-dir", pages, os.path.join(pictures, "*.bmp")]
    pressed, _, _ = interrupted(arguments, pages, lambda pid: len(pages_in(pages)) >= 20,
                                signal.SIGKILL)
    failures = [] if pressed else ["the killed batch ended before it was killed"]
    none_left()
    interrupted([program, "--quiet", "--out-dir", pages, os.path.join(pictures, "p000.bmp")],
                pages, lambda pid: False)
    if temporary_pages(pages):
        failures.append(f"temporary files after the next batch: {temporary_pages(pages)}")
    return failures


def check_early_stop(program, folder):
    """Ctrl+C while the picture is decoded, before anything is written (the decoder process has
    started beside the program): exit 1 and "stopped", no page. (Header and footer files are held
    to 1 MiB and a message file is read only as far as a message goes, so reading them leaves no
    moment to press in.)"""
    picture = os.path.join(folder, "large.bmp")
    with open(picture, "wb") as out:
        out.write(noise_bitmap(6000, 4000))
    page = os.path.join(folder, "early.html")
    pressed, status, said = interrupted([program, picture, page], folder,
                                        lambda pid: len(decoder_processes()) >= 2)
    failures = [] if pressed else ["the decoder process never started"]
    if status != 1:
        failures.append(f"exit code {status}, not 1")
    if b"stopped" not in said:
        failures.append(f"it said {said!r}")
    if os.path.exists(page):
        failures.append("a page was written")
    os.remove(picture)
    return failures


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
    for name, failures in (("ten stops of a batch", check_batch_stops(program, folder)),
                           ("a kill, then a batch", check_kill_then_batch(program, folder)),
                           ("an early stop", check_early_stop(program, folder))):
        for failure in failures:
            print(f"FAILED ({name}):", failure)
        results.append(not failures)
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
