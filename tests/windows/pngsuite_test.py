#!/usr/bin/env python3
"""PngSuite, as Debian's source of libspng carries it, as Chromium draws it: the page of every
file at one character a pixel must be Chromium's canvas of it, every opaque pixel within 2 a
channel and every transparent one the page's background; a file that Chromium does not draw (the
damaged x* files) gets no page, and one line that says why.

Usage: pngsuite_test.py KROMATEX-CLI.EXE
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from suite_pages import suite_against_chromium  # noqa: E402
from outcome import reported  # noqa: E402


def main():
    program = pathlib.Path(sys.argv[1]).resolve()
    suite = program.parents[1] / "codecs" / "src" / "libspng" / "tree" / "tests" / "images"
    failures, said = suite_against_chromium(program, sorted(suite.glob("*.png")), "*.png", 150,
                                            "PngSuite files")
    if said:
        print(said)
    return reported(failures)


if __name__ == "__main__":
    sys.exit(main())
