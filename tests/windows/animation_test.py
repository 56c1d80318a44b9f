#!/usr/bin/env python3
"""Animated pictures play on the page: the console program writes with --animate the page of a
GIF that the test makes (three frames of different colours for 100, 200 and 300 ms, the second
transparent on its left half and cleared after it, the third a quarter) and of the same animation
as a WebP (tests/fixtures/timed.webp); headless Chromium shows each frame at a time inside it
(its virtual time budget runs the page's CSS animations), and Firefox at that moment of its
animations (paused there through its remote protocol). Each quarter of the text must be within a
small colour difference of what the composed frame shows there, on the compact page that
--animate makes (its blocks hold every frame and follow one clock) and on the page of elements
that --elements asks for. A page of 45 frames of elements and several MB, loaded as
a user's browser loads it with nothing paused, has one animation in both browsers, and at a dozen
moments of its play exactly one frame shows. A GIF of one frame gives the still page byte for byte,
and a GIF of 1001 frames is refused in words.

Usage: animation_test.py KROMATEX-CLI.EXE
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve()
sys.path.insert(0, str(HERE.parents[1] / "support"))
import chromium_screenshot  # noqa: E402
import firefox_screenshot  # noqa: E402
import pictures  # noqa: E402
import timed_animation as timed  # noqa: E402

# The text of a page of one character a pixel: the body's margin, then cells of 385/64 px in the
# rows of 11 px that an animated page states.
PAGE_LEFT, PAGE_TOP, CELL_WIDTH, CELL_HEIGHT = 8, 8, 385 / 64, 11
# Inside each frame, and once more in the second loop.
MOMENTS = ((50, 0), (200, 1), (450, 2), (650, 0))
# A quarter of the wrong frame is 50 and more away; the right one within a few, the full blocks'
# antialiased edges.
MOST_DIFFERENCE = 6


def cli(program, *arguments):
    return subprocess.run(["wine", program, "--quiet", *arguments], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def chromium(page, shot, at):
    # Its virtual time runs the page's animations; without drawing every stage before the
    # screenshot, a frame now and then shows early.
    chromium_screenshot.screenshot(page, shot, 400, 400,
                                   "--run-all-compositor-stages-before-draw",
                                   f"--virtual-time-budget={at}")


def firefox(page, shot, at):
    firefox_screenshot.screenshot(page, shot, 400, 400, 1, at)


def quarters(shot):
    """The mean colour of the middle of each quarter of the text, in reading order."""
    _, _, rows = pictures.read_png(shot)
    width, height = timed.WIDTH * CELL_WIDTH, timed.HEIGHT * CELL_HEIGHT
    means = []
    for qy in (0, 1):
        for qx in (0, 1):
            x0, x1 = (int(PAGE_LEFT + width * (qx / 2 + f)) for f in (0.1, 0.4))
            y0, y1 = (int(PAGE_TOP + height * (qy / 2 + f)) for f in (0.1, 0.4))
            pixels = [rows[y][x] for y in range(y0, y1) for x in range(x0, x1)]
            means.append(tuple(sum(p[c] for p in pixels) / len(pixels) for c in range(3)))
    return means


def plays(page, folder):
    """How far each moment of each browser is from the frame that should show then."""
    failures = []
    for name, take in (("Chromium", chromium), ("Firefox", firefox)):
        for at, frame in MOMENTS:
            shot = folder / "shot.png"
            take(page, shot, at)
            for quarter, (shown, want) in enumerate(zip(quarters(shot), timed.SHOWN[frame])):
                want = want or (0, 0, 0)
                difference = pictures.ciede2000(pictures.lab(shown), pictures.lab(want))
                print(f"{page.name} in {name} at {at} ms, quarter {quarter + 1}: "
                      f"{tuple(round(c) for c in shown)} for frame {frame + 1}'s {want}: "
                      f"{difference:.1f}")
                if difference > MOST_DIFFERENCE:
                    failures.append(f"{page.name} in {name} at {at} ms, quarter {quarter + 1}")
    return failures


# What a page's animations are once it has loaded as a user's browser loads it, nothing paused:
# how many, and when each started.
ANIMATIONS = "return document.getAnimations().map(a => a.startTime);"
# A dozen moments of the page's play as the browser plays it, nothing paused, 137 ms apart (no
# multiple of the frames' delay; styling a page this large stretches each gap): at each, every
# frame that shows at all and its opacity.
MOMENTS_OF_PLAY = """
const frames = [...document.querySelectorAll('.kromatex-animation>div')];
const moments = [];
for (let k = 0; k < 12; ++k) {
  await new Promise(done => setTimeout(done, 137));
  moments.push(frames.map((f, i) => [i, +f.ownerDocument.defaultView.getComputedStyle(f).opacity])
                     .filter(shown => shown[1] > 0));
}
return moments;
"""


def firefox_report(page, folder, body):
    """What the script `body` (of an async function of the page's document) returns in Firefox,
    in real time, once the page has loaded."""
    return firefox_screenshot.screenshot(page, folder / "shot.png", 400, 400, 1,
                                         report=f"return (async () => {{{body}}})();")


def chromium_report(page, folder, body):
    """What the script `body` returns in Chromium, in real time, once the page has loaded."""
    return chromium_screenshot.evaluate(page, body)


def one_frame_at_each_moment(moments):
    """Whether at every moment exactly one frame shows, fully."""
    return (moments is not None and len(moments) == 12 and
            all(len(shown) == 1 and shown[0][1] == 1 for shown in moments))


def main():
    program = sys.argv[1]
    folder = pathlib.Path(tempfile.mkdtemp(prefix="kromatex-animation-"))
    try:
        failures = []
        timed.write(folder / "timed.gif")
        shutil.copy(HERE.parents[1] / "fixtures" / "timed.webp", folder / "timed.webp")
        for picture in ("timed.gif", "timed.webp"):
            # An animated page is compact unless its elements are asked for.
            for form in (["--elements"], []):
                page = folder / (picture + (".elements" if form else "") + ".html")
                run = cli(program, "--animate", *form, "--message", "\u2588",
                          "Z:" + str(folder / picture), "Z:" + str(page))
                if run.returncode != 0:
                    failures.append(f"{picture}: exit {run.returncode}: {run.stderr!r}")
                    continue
                if (b'<div class="kromatex-frames"' in page.read_bytes()) == bool(form):
                    failures.append(f"{picture} {form}: not the form asked for")
                failures += plays(page, folder)

        # A page of several MB, loaded and styled in pieces: its frames follow one animation, in
        # both browsers, whenever each part of the page was styled.
        long_gif = folder / "long.gif"
        palette = [(k, (k * 7) % 256, 255 - k) for k in range(256)]
        pictures.write_gif(long_gif, 240, 180, palette, [
            dict(left=0, top=0, width=240, height=180, delay=40, disposal=1,
                 indices=[(x * 3 + y * 5 + 9 * k) % 256 for y in range(180) for x in range(240)])
            for k in range(45)])
        long_page = folder / "long.html"
        run = cli(program, "--animate", "--elements", "--width", "120", "--fill",
                  "Z:" + str(long_gif), "Z:" + str(long_page))
        size = long_page.stat().st_size if long_page.exists() else 0
        if run.returncode != 0 or size < 3e6:
            failures.append(f"the page of 45 frames: exit {run.returncode}, {size} bytes")
        for name, report in (("Firefox", firefox_report), ("Chromium", chromium_report)):
            starts = report(long_page, folder, ANIMATIONS)
            moments = report(long_page, folder, MOMENTS_OF_PLAY)
            print(f"a page of 45 frames, {size / 1e6:.1f} MB, in {name}: animations {starts}; "
                  f"the frames shown at a dozen moments of play {moments}")
            if starts is None or len(starts) != 1:
                failures.append(f"the page of 45 frames in {name}: animations {starts}")
            if not one_frame_at_each_moment(moments):
                failures.append(f"the page of 45 frames in {name}: not one frame at every moment")

        # One frame: the still page, byte for byte.
        still = folder / "still.gif"
        pictures.write_gif(still, 4, 3, [(0, 0, 0), (255, 0, 0)], [dict(
            left=0, top=0, width=4, height=3, indices=[1] * 12, delay=100, disposal=1)])
        for options, name in ((["--animate"], "animated.html"), ([], "plain.html")):
            if cli(program, *options, "Z:" + str(still), "Z:" + str(folder / name)).returncode:
                failures.append(f"the page of one frame {options}: not written")
        if (folder / "animated.html").read_bytes() != (folder / "plain.html").read_bytes():
            failures.append("a GIF of one frame does not give the still page with --animate")

        # Too many frames: refused in words, no page.
        many = folder / "many.gif"
        pictures.write_gif(many, 2, 2, [(0, 0, 0), (255, 0, 0)], [dict(
            left=0, top=0, width=2, height=2, indices=[1] * 4, delay=20, disposal=1)] * 1001)
        run = cli(program, "--animate", "Z:" + str(many), "Z:" + str(folder / "many.html"))
        said = run.stderr.decode("utf-8", "replace")
        print(f"1001 frames: exit {run.returncode}: {said.strip()}")
        if (run.returncode != 1 or "has 1001 frames: kromatex takes at most 1000" not in said
                or (folder / "many.html").exists()):
            failures.append("a GIF of 1001 frames is not refused in words")

        for failure in failures:
            print("FAILED:", failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
