#!/usr/bin/env python3
"""PngSuite, as Debian's source of libspng carries it, as Chromium draws it: the page of every
file at one character a pixel must be Chromium's canvas of it, every opaque pixel within 2 a
channel and every transparent one the page's background; a file that Chromium does not draw (the
damaged x* files) gets no page, and one line that says why.

Usage: pngsuite_test.py KROMATEX-CLI.EXE
"""
import pathlib
import shutil
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from suite_pages import SuitePages, chromium_drawings, problem_of  # noqa: E402
from outcome import reported  # noqa: E402


def main():
    program = pathlib.Path(sys.argv[1]).resolve()
    suite = program.parents[1] / "codecs" / "src" / "libspng" / "tree" / "tests" / "images"
    files = sorted(suite.glob("*.png"))
    if len(files) < 150:
        print(f"FAILED: PngSuite is not in {suite} (scripts/codecs.sh fetches it)")
        print("0 passed, 1 failed")
        return 1
    folder = tempfile.mkdtemp(prefix="kromatex-pngsuite-")
    run = SuitePages(program, files, folder, "*.png")
    drawn = chromium_drawings(folder, [file.name for file in files])
    failures, matched = [], 0
    for file in files:
        name = file.name
        if drawn.get(name) is None:
            if run.refused_in_one_line(name):
                matched += 1
            else:
                failures.append(f"{name}: Chromium draws nothing, the page exists or is not "
                                f"refused in one line ({run.lines_about(name)})")
            continue
        problem = problem_of(name, run.differences(name, drawn[name]))
        if problem:
            failures.append(problem)
        else:
            matched += 1
    shutil.rmtree(folder)
    print(f"{matched} of {len(files)} PngSuite files as Chromium draws them")
    return reported(failures)


if __name__ == "__main__":
    sys.exit(main())
