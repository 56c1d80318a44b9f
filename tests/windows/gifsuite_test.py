#!/usr/bin/env python3
"""GIF test pictures of image libraries, as Debian's sources of giflib and Pillow carry them, as
Chromium draws them: the page of every file at one character a pixel against Chromium's canvas
of it (the first frame), every opaque pixel within 2 a channel and every transparent one the
page's background; a file Chromium draws nothing of is refused in one line.

Usage: gifsuite_test.py KROMATEX-CLI.EXE
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from suite_pages import suite_against_chromium  # noqa: E402
from outcome import reported  # noqa: E402


def main():
    program = pathlib.Path(sys.argv[1]).resolve()
    build = program.parents[1]
    files = sorted((build / "codecs" / "src" / "giflib" / "tree" / "pic").glob("*.gif")) + sorted(
        (build / "suites" / "pillow" / "tree" / "Tests" / "images").glob("*.gif"))
    failures, said = suite_against_chromium(program, files, "*.gif", 30, "GIF test pictures")
    if said:
        print(said)
    return reported(failures)


if __name__ == "__main__":
    sys.exit(main())
