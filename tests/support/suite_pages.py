"""The pages of a format's test suite against a drawing of the same files (Chromium's canvas, or
a library's own tool): the console program writes the page of every file at one character a
pixel over a background no file uses, and each page's cells are compared with the drawing's
pixels."""
import base64
import json
import pathlib
import re
import shutil
import subprocess
import tempfile

import chromium_screenshot

BACKGROUND = (255, 0, 255)
TOLERANCE = 2

DRAW = """
const drawn = {};
for (const name of %s) {
    const picture = new Image();
    picture.src = name;
    try { await picture.decode(); } catch (error) { drawn[name] = null; continue; }
    const canvas = document.createElement("canvas");
    canvas.width = picture.naturalWidth;
    canvas.height = picture.naturalHeight;
    const context = canvas.getContext("2d");
    context.drawImage(picture, 0, 0);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < pixels.length; ++i) text += String.fromCharCode(pixels[i]);
    drawn[name] = [canvas.width, canvas.height, btoa(text)];
}
return JSON.stringify(drawn);
"""


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\\\")


def cells_of(page):
    """The colours of a page's cells, row by row: each character in the colour of its element."""
    rows, colour = [], None
    for line in page.read_text(encoding="latin-1").splitlines():
        if "<br>" not in line:
            continue
        row = []
        for token in re.findall(r'<font color="#([0-9A-F]{6})">|(<[^>]*>)|(&[a-z]+;|.)', line):
            if token[0]:
                colour = tuple(int(token[0][k:k + 2], 16) for k in (0, 2, 4))
            elif token[2]:
                row.append(colour)
        rows.append(row)
    return rows


def chromium_drawings(folder, names):
    """Chromium's canvas of each file in the folder, by name: its width, height and straight
    RGBA pixels, or None where Chromium draws nothing."""
    folder = pathlib.Path(folder)
    (folder / "draw.html").write_text("<!doctype html><title>suite</title>")
    drawn = json.loads(chromium_screenshot.evaluate(
        folder / "draw.html", DRAW % json.dumps(names), timeout=300,
        switches=["--allow-file-access-from-files"]))
    return {name: None if value is None else (value[0], value[1], base64.b64decode(value[2]))
            for name, value in drawn.items()}


class SuitePages:
    """Every file's page, copied into the folder, and what the program said."""

    def __init__(self, program, files, folder, pattern, quiet=True):
        self.folder = pathlib.Path(folder)
        self.pages = self.folder / "pages"
        self.pages.mkdir()
        for file in files:
            shutil.copy(file, self.folder / file.name)
        run = subprocess.run(["wine", str(program)] + (["--quiet"] if quiet else []) +
                             ["--bgcolor", "#FF00FF", "--out-dir", windows_path(self.pages),
                              windows_path(self.folder / pattern)],
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
        self.said = run.stderr.decode("utf-8", "replace").replace("\r", "")

    def page(self, name):
        return self.pages / (name.rsplit(".", 1)[0] + ".html")

    def lines_about(self, name):
        return [line for line in self.said.splitlines() if name in line]

    def refused_in_one_line(self, name):
        return not self.page(name).exists() and len(self.lines_about(name)) == 1

    def differences(self, name, drawing):
        """How the page differs from the drawing (width, height, straight RGBA pixels): a list of
        the cells that differ (every opaque pixel within TOLERANCE a channel, every transparent
        one the background), or a text where the page is missing or of another size."""
        page = self.page(name)
        if not page.exists():
            return f"no page; {self.lines_about(name)}"
        width, height, pixels = drawing
        cells = cells_of(page)
        if len(cells) != height or any(len(row) != width for row in cells):
            return f"{len(cells)} rows, not {height} of {width} cells"
        wrong = []
        for y in range(height):
            for x in range(width):
                r, g, b, a = pixels[4 * (y * width + x):4 * (y * width + x) + 4]
                cell = cells[y][x]
                if a == 255 and any(abs(c - e) > TOLERANCE for c, e in zip(cell, (r, g, b))):
                    wrong.append((x, y, cell, (r, g, b)))
                elif a == 0 and cell != BACKGROUND:
                    wrong.append((x, y, cell, "transparent"))
        return wrong


def problem_of(name, wrong):
    """What differences() found, as a failure's words; None where the page is the drawing."""
    if isinstance(wrong, str):
        return f"{name}: {wrong}"
    if wrong:
        return f"{name}: {len(wrong)} cells differ, the first {wrong[0]}"
    return None


def held_to_chromium(run, drawn, names):
    """Each file's page held to Chromium's drawing of it, and a file Chromium draws nothing of
    to a refusal in one line: the failures' words, and how many files matched."""
    failures, matched = [], 0
    for name in names:
        if drawn.get(name) is None:
            problem = None if run.refused_in_one_line(name) else (
                f"{name}: Chromium draws nothing, the page exists or is not refused in one line "
                f"({run.lines_about(name)})")
        else:
            problem = problem_of(name, run.differences(name, drawn[name]))
        if problem:
            failures.append(problem)
        else:
            matched += 1
    return failures, matched


def suite_against_chromium(program, files, pattern, least, what):
    """A suite's files (at least `least`, or the suite is missing) held to Chromium's drawings of
    them, as held_to_chromium holds them: the failures' words, and what is said of the whole."""
    if len(files) < least:
        return [f"the {what} are not there (scripts/test fetches them)"], None
    folder = tempfile.mkdtemp(prefix="kromatex-suite-")
    run = SuitePages(program, files, folder, pattern)
    names = [file.name for file in files]
    failures, matched = held_to_chromium(run, chromium_drawings(folder, names), names)
    shutil.rmtree(folder)
    return failures, f"{matched} of {len(files)} {what} as Chromium draws them or refused"
