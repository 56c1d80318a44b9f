#!/usr/bin/env python3
"""How much of a processor Chromium and Firefox ESR take while an animated page plays: a GIF of
60 frames of 320 x 240 (a gradient that moves, 40 ms a frame) made into pages at --width 80 by the
console program, its page of elements (--elements) and its compact page (the default); each
browser, headless with a profile of its own, is left to load the page for 5 s, then the CPU time
of all its processes is counted over 10 s of play, in cores.
Usage: animation_cpu_bench.py KROMATEX-CLI.EXE
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from pictures import write_gif  # noqa: E402

WIDTH, HEIGHT, FRAMES = 320, 240, 60
LOAD, PLAY = 5, 10


def animation(path):
    palette = [(i, (i * 3) % 256, 255 - i) for i in range(256)]
    frames = [dict(left=0, top=0, width=WIDTH, height=HEIGHT, delay=40, disposal=1,
                   indices=[(x + y + 4 * k) % 256 for y in range(HEIGHT) for x in range(WIDTH)])
              for k in range(FRAMES)]
    write_gif(path, WIDTH, HEIGHT, palette, frames)


def group_cpu_seconds(group):
    """The CPU time of every process in the process group, user and system, in seconds."""
    ticks = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group:  # the process group, after state and parent
            ticks += int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


def cores_while_playing(command):
    browser = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        time.sleep(LOAD)
        before = group_cpu_seconds(browser.pid)
        time.sleep(PLAY)
        return (group_cpu_seconds(browser.pid) - before) / PLAY
    finally:
        os.killpg(browser.pid, signal.SIGKILL)
        browser.wait()


def main():
    program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="kromatex-cpu-")
    try:
        gif = os.path.join(folder, "moving.gif")
        animation(gif)
        print(f"{FRAMES} frames of {WIDTH} x {HEIGHT} at --width 80, cores while playing:")
        for kind, options in (("page of elements", ["--elements"]), ("compact page", [])):
            page = os.path.join(folder, f"{kind.split()[0]}.html")
            subprocess.run(["wine", program, "--quiet", "--animate", "--width", "80", *options,
                            gif, page], check=True, stdin=subprocess.DEVNULL)
            profile = os.path.join(folder, "profile")
            chromium = cores_while_playing(
                ["chromium", "--headless", "--disable-gpu", "--no-first-run",
                 f"--user-data-dir={profile}-c", "--window-size=800,700",
                 "--remote-debugging-port=0", "file://" + page] +
                (["--no-sandbox"] if os.geteuid() == 0 else []))
            os.makedirs(profile + "-f", exist_ok=True)
            firefox = cores_while_playing(
                ["firefox-esr", "--headless", "-no-remote", "-profile", profile + "-f",
                 "--window-size=800,700", "file://" + page])
            print(f"  {kind} ({os.path.getsize(page) / 1e6:.2f} MB): Chromium {chromium:.2f}, "
                  f"Firefox ESR {firefox:.2f}", flush=True)
            shutil.rmtree(profile + "-c", ignore_errors=True)
            shutil.rmtree(profile + "-f", ignore_errors=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
