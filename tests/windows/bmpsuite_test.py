#!/usr/bin/env python3
"""The BMP suite, as Debian's source of Pillow carries it, as Chromium draws it: the page of every
file at one character a pixel against Chromium's canvas of it, every opaque pixel within 2 a
channel and every transparent one the page's background. Its good files (g/) must be drawn so;
its questionable ones (q/) so where Chromium draws them, and refused in one line where it does
not; its bad ones (b/) refused in one line, or drawn as Chromium draws what it makes of them.

Usage: bmpsuite_test.py KROMATEX-CLI.EXE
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
    suite = program.parents[1] / "suites" / "pillow" / "tree" / "Tests" / "images" / "bmp"
    groups = {group: sorted((suite / group).glob("*.bmp")) for group in ("g", "q", "b")}
    if len(groups["g"]) < 20:
        print(f"FAILED: the BMP suite is not in {suite} (scripts/test fetches it)")
        print("0 passed, 1 failed")
        return 1
    folder = tempfile.mkdtemp(prefix="kromatex-bmpsuite-")
    files = [file for group in groups.values() for file in group]
    run = SuitePages(program, files, folder, "*.bmp")
    drawn = chromium_drawings(folder, [file.name for file in files])
    failures, matched = [], 0
    for group, members in groups.items():
        for file in members:
            name = f"{group}/{file.name}"
            if drawn.get(file.name) is None:
                if group != "g" and run.refused_in_one_line(file.name):
                    matched += 1
                else:
                    failures.append(f"{name}: Chromium draws nothing, the page exists or is not "
                                    f"refused in one line ({run.lines_about(file.name)})")
                continue
            if group == "b" and run.refused_in_one_line(file.name):
                matched += 1
                continue
            wrong = run.differences(file.name, drawn[file.name])
            problem = problem_of(name, wrong)
            if problem:
                failures.append(problem)
            else:
                matched += 1
    shutil.rmtree(folder)
    print(f"{matched} of {len(files)} BMP suite files as Chromium draws them or refused")
    return reported(failures)


if __name__ == "__main__":
    sys.exit(main())
