#!/usr/bin/env python3
"""libtiff's own test pictures, as Debian's source of it carries them, as libtiff's tiff2rgba
draws them: the page of every file at one character a pixel against tiff2rgba's picture of it,
every opaque pixel within 2 a channel and every transparent one the page's background; a file
that tiff2rgba does not draw gets no page, and one line that says why.

Usage: tiffsuite_test.py KROMATEX-CLI.EXE
"""
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from suite_pages import SuitePages, problem_of  # noqa: E402
from outcome import reported  # noqa: E402


def uncompressed_rgba(path):
    """The width, height and straight RGBA pixels of an uncompressed 8-bit RGBA TIFF of
    associated alpha, as tiff2rgba -c none writes it."""
    data = path.read_bytes()
    order = "<" if data[:2] == b"II" else ">"
    directory = struct.unpack(order + "I", data[4:8])[0]
    count = struct.unpack(order + "H", data[directory:directory + 2])[0]
    tags = {}
    for k in range(count):
        entry = data[directory + 2 + 12 * k:directory + 14 + 12 * k]
        tag, kind, number = struct.unpack(order + "HHI", entry[:8])
        size = {3: 2, 4: 4}.get(kind, 1)
        at = 8 if number * size <= 4 else None
        raw = entry[8:8 + number * size] if at else data[
            struct.unpack(order + "I", entry[8:12])[0]:][:number * size]
        tags[tag] = list(struct.unpack(order + ("H" if size == 2 else "I" if size == 4 else "B")
                                       * number, raw))
    width, height, samples = tags[256][0], tags[257][0], tags[277][0]
    pixels = b"".join(data[offset:offset + length] for offset, length in zip(tags[273], tags[279]))
    straight = bytearray()
    for i in range(width * height):
        r, g, b, a = (tuple(pixels[samples * i:samples * i + 4]) if samples == 4
                      else tuple(pixels[samples * i:samples * i + 3]) + (255,))
        if 0 < a < 255:
            r, g, b = (min(255, (c * 255 + a // 2) // a) for c in (r, g, b))
        straight += bytes((r, g, b, a))
    return width, height, bytes(straight)


def main():
    program = pathlib.Path(sys.argv[1]).resolve()
    suite = program.parents[1] / "codecs" / "src" / "tiff" / "tree" / "test" / "images"
    files = sorted(list(suite.glob("*.tif")) + list(suite.glob("*.tiff")))
    if len(files) < 20:
        print(f"FAILED: libtiff's test pictures are not in {suite} (scripts/codecs.sh fetches "
              "them)")
        print("0 passed, 1 failed")
        return 1
    folder = pathlib.Path(tempfile.mkdtemp(prefix="kromatex-tiffsuite-"))
    run = SuitePages(program, files, folder, "*.tif*")
    failures, matched = [], 0
    for file in files:
        drawn = folder / ("drawn-" + file.name)
        made = subprocess.run(["tiff2rgba", "-c", "none", str(file), str(drawn)],
                              capture_output=True).returncode == 0
        if not made:
            if run.refused_in_one_line(file.name):
                matched += 1
            else:
                failures.append(f"{file.name}: tiff2rgba draws nothing, the page exists or is "
                                f"not refused in one line ({run.lines_about(file.name)})")
            continue
        wrong = run.differences(file.name, uncompressed_rgba(drawn))
        problem = problem_of(file.name, wrong)
        if problem:
            failures.append(problem)
        else:
            matched += 1
    shutil.rmtree(folder)
    print(f"{matched} of {len(files)} of libtiff's test pictures as tiff2rgba draws them")
    return reported(failures)


if __name__ == "__main__":
    sys.exit(main())
