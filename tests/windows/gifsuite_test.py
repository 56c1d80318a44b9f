#!/usr/bin/env python3
"""GIF test pictures of image libraries, as Debian's sources of giflib and Pillow carry them, as
Chromium draws them: the page of every file at one character a pixel against Chromium's canvas
of it (the first frame), every opaque pixel within 2 a channel and every transparent one the
page's background; a file Chromium draws nothing of is refused in one line.

Usage: gifsuite_test.py KROMATEX-CLI.EXE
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
    build = program.parents[1]
    files = sorted((build / "codecs" / "src" / "giflib" / "tree" / "pic").glob("*.gif")) + sorted(
        (build / "suites" / "pillow" / "tree" / "Tests" / "images").glob("*.gif"))
    if len(files) < 30:
        print(f"FAILED: the GIF pictures are not in {build} (scripts/test fetches them)")
        print("0 passed, 1 failed")
        return 1
    folder = tempfile.mkdtemp(prefix="kromatex-gifsuite-")
    run = SuitePages(program, files, folder, "*.gif")
    drawn = chromium_drawings(folder, [file.name for file in files])
    failures, matched = [], 0
    for file in files:
        if drawn.get(file.name) is None:
            if run.refused_in_one_line(file.name):
                matched += 1
            else:
                failures.append(f"{file.name}: Chromium draws nothing, the page exists or is not "
                                f"refused in one line ({run.lines_about(file.name)})")
            continue
        problem = problem_of(file.name, run.differences(file.name, drawn[file.name]))
        if problem:
            failures.append(problem)
        else:
            matched += 1
    shutil.rmtree(folder)
    print(f"{matched} of {len(files)} GIF test pictures as Chromium draws them or refused")
    return reported(failures)


if __name__ == "__main__":
    sys.exit(main())
