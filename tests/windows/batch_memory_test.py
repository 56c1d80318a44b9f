#!/usr/bin/env python3
"""The batch form's memory bound: 8 photos of 8000 x 6000 at --jobs 8 take at most the batch's
budget (1 GiB) plus what one picture's decode holds, the program and its decoder processes
together.

The run is measured as the system counts it: the program runs in a memory control group of its
own (cgroup v1, as on these machines), whose high-water mark is every process's memory at once.
Where no group can be made, the test says so and fails.
Usage: batch_memory_test.py KROMATEX-CLI.EXE
"""
import os
import subprocess
import sys
import tempfile

SIDE = (8000, 6000)
BUDGET = 1 << 30
# What one picture's decode holds: the cells the decoder process writes, the program's checked
# copy and the system decoder's own frame, 4 bytes a pixel each.
ONE_DECODE = 3 * 4 * SIDE[0] * SIDE[1]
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


def memory_group():
    """A memory control group below this process's own, or None."""
    with open("/proc/self/cgroup") as groups:
        for line in groups:
            _, controllers, path = line.strip().split(":", 2)
            if "memory" in controllers.split(","):
                group = f"/sys/fs/cgroup/memory{path}/kromatex-batch-{os.getpid()}"
                try:
                    os.mkdir(group)
                    return group
                except OSError:
                    return None
    return None


def main():
    program = sys.argv[1]
    group = memory_group()
    if group is None:
        print("FAILED: no memory control group can be made here")
        print("0 passed, 1 failed")
        return 1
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

    def enter_group():
        with open(os.path.join(group, "cgroup.procs"), "w") as procs:
            procs.write(str(os.getpid()))

    run = subprocess.run(["wine", program, "--quiet", "--jobs", "8", "--width", "200",
                          "--out-dir", pages, os.path.join(folder, "*.jpg")],
                         preexec_fn=enter_group, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with open(os.path.join(group, "memory.max_usage_in_bytes")) as peak_file:
        peak = int(peak_file.read())
    written = len(os.listdir(pages))
    for root, folders, files in os.walk(folder, topdown=False):
        for name in files:
            os.remove(os.path.join(root, name))
        for name in folders:
            os.rmdir(os.path.join(root, name))
    os.rmdir(folder)
    os.rmdir(group)

    bound = BUDGET + ONE_DECODE + PROCESSES
    print(f"8 photos of {SIDE[0]} x {SIDE[1]} at --jobs 8: peak {peak / 2**20:.0f} MiB, "
          f"bound {bound / 2**20:.0f} MiB (budget, one decode, the processes)")
    failures = []
    if run.returncode != 0 or written != 8:
        failures.append(f"exit code {run.returncode}, {written} pages: {run.stderr[-300:]!r}")
    if peak > bound:
        failures.append(f"the peak {peak} exceeds {bound}")
    for failure in failures:
        print("FAILED:", failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
