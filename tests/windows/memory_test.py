#!/usr/bin/env python3
"""What the console program takes of memory, the program and its decoder processes together: a
photo of 8000 x 6000 at --width 200 is decoded at the size the page needs, so the run takes at
most 96 MiB beyond the run of a tiny picture (under Wine two processes take some 90 MiB of their
own); and 8 such photos at --jobs 8, decoded at full size (--width 1000), take at most the
batch's budget (1 GiB) plus what one picture's decode holds.

The run is measured as the system counts it: the program runs in a memory control group of its
own (cgroup v1, as on these machines), whose high-water mark is every process's memory at once.
Where no group can be made, the test says so and fails. A wineserver should already run outside
the groups (scripts/test starts one), or the first run's peak holds it too.
Usage: memory_test.py KROMATEX-CLI.EXE
"""
import os
import shutil
import subprocess
import sys
import tempfile

SIDE = (8000, 6000)
BUDGET = 1 << 30
# What one picture's decode holds: the cells the decoder process writes, the program's checked
# copy and the system decoder's own frame, 4 bytes a pixel each.
ONE_DECODE = 3 * 4 * SIDE[0] * SIDE[1]
# The run of one photo at a width beyond that of a tiny picture: decoded a quarter of each side.
ONE_AT_A_WIDTH = 96 << 20
# The processes themselves beside the pictures (the program and its decoder processes under Wine
# take a few MiB each of their own).
PROCESSES = 64 << 20


def photo_ppm(path):
    """A smooth picture with fine detail, like a photo, as a binary PPM."""
    width, height = SIDE
    with open(path, "wb") as out:
        out.write(b"P6 %d %d 255\n" % (width, height))
        base = bytes((x * 7 // 31 + (x % 13) * 3) & 0xFF for x in range(width * 3))
        for y in range(height):
            shift = (y // 8) % 251
            out.write(base[shift * 3:] + base[:shift * 3])


def memory_group(name):
    """A memory control group below this process's own, or None."""
    with open("/proc/self/cgroup") as groups:
        for line in groups:
            _, controllers, path = line.strip().split(":", 2)
            if "memory" in controllers.split(","):
                group = f"/sys/fs/cgroup/memory{path}/kromatex-{name}-{os.getpid()}"
                try:
                    os.mkdir(group)
                    return group
                except OSError:
                    return None
    return None


def peak_of(name, command):
    """Runs the command in a memory control group of its own: its exit code, its standard error
    and the group's high-water mark, or None where no group can be made."""
    group = memory_group(name)
    if group is None:
        return None

    def enter_group():
        with open(os.path.join(group, "cgroup.procs"), "w") as procs:
            procs.write(str(os.getpid()))

    run = subprocess.run(command, preexec_fn=enter_group, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with open(os.path.join(group, "memory.max_usage_in_bytes")) as peak_file:
        peak = int(peak_file.read())
    # What the run left running (a wineserver it started, where none ran before) goes back to
    # this process's group, so that the group can go.
    with open(os.path.join(group, "cgroup.procs")) as left:
        for pid in left.read().split():
            with open(os.path.join(os.path.dirname(group), "cgroup.procs"), "w") as parent:
                parent.write(pid)
    os.rmdir(group)
    return run.returncode, run.stderr, peak


def main():
    program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="kromatex-memory-")
    ppm = os.path.join(folder, "photo.ppm")
    photo_ppm(ppm)
    jpeg = subprocess.run(["cjpeg", "-quality", "85", ppm], check=True,
                          stdout=subprocess.PIPE).stdout
    os.remove(ppm)
    for number in range(8):
        with open(os.path.join(folder, f"photo{number}.jpg"), "wb") as out:
            out.write(jpeg)
    pages = os.path.join(folder, "pages")
    os.mkdir(pages)
    one_page = os.path.join(folder, "one.html")
    tiny = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                        "reference.png")
    floor = peak_of("tiny", ["wine", program, "--quiet", tiny, os.path.join(folder, "tiny.html")])
    if floor is None:
        print("FAILED: no memory control group can be made here")
        print("0 passed, 1 failed")
        return 1
    print(f"a tiny picture: peak {floor[2] / 2**20:.0f} MiB")
    runs = [("one photo at --width 200", floor[2] + ONE_AT_A_WIDTH, 1,
             ["wine", program, "--quiet", "--width", "200", os.path.join(folder, "photo0.jpg"),
              one_page]),
            ("8 photos at --jobs 8 --width 1000", BUDGET + ONE_DECODE + PROCESSES, 8,
             ["wine", program, "--quiet", "--jobs", "8", "--width", "1000", "--out-dir", pages,
              os.path.join(folder, "*.jpg")])]
    failures = []
    for name, bound, pages_wanted, command in runs:
        code, error, peak = peak_of(name.split()[0], command)
        written = len(os.listdir(pages)) if pages_wanted > 1 else int(os.path.exists(one_page))
        print(f"{name}, {SIDE[0]} x {SIDE[1]}: peak {peak / 2**20:.0f} MiB, "
              f"bound {bound / 2**20:.0f} MiB")
        if code != 0 or written != pages_wanted:
            failures.append(f"{name}: exit code {code}, {written} pages: {error[-300:]!r}")
        if peak > bound:
            failures.append(f"{name}: the peak {peak} exceeds {bound}")
    shutil.rmtree(folder)
    for failure in failures:
        print("FAILED:", failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
