#!/usr/bin/env python3
"""What the console program takes of memory, the program and its decoder processes together: a
photo of 8000 x 6000 at --width 200 is decoded at the size the page needs, so the run takes at
most 96 MiB beyond the run of a tiny picture (under Wine two processes take some 90 MiB of their
own), and at --width 1000, decoded at full size, its cells once and 32 MiB; 8 such photos at
--jobs 8 take at most the batch's budget (1 GiB) plus what one picture's decode holds. Files made to take memory are held
to what their decode needs: a HEIF whose grid claims 40000 x 40000 (or 12000 x 12000, its data in
two extents) is refused from its header, a
still WebP is decoded once at its size (a photo of 6000 x 4000, and a 34-byte one whose picture
is 8192 x 8192), four of the latter at --jobs 4 stay within the budget and one decode, and one of
11584 x 11584, whose decode would hold more than the decoder process may, is refused at once. A
200 MB text as a message file costs what its first characters cost, and as a header file is
refused before it is read. JPEG XL files whose layers or extra channels would make libjxl hold
more than the decoder process may (made by the native jxl-picture tool) are refused from their
frame headers, as is a HEIF whose alpha image is a grid claiming 32767 x 32767; a JPEG XL that is
admitted and an animated one take at most what the decode's rule counts, and four animations at
--jobs 4, each counted above the budget, run one at a time. A WebP page of 6 frames of 9000 x
11011 pixels takes at most what the rule for writing it counts.

The run is measured as the system counts it: the program runs in a memory control group of its
own (memory_group.py), whose high-water mark is every process's memory at once, with the bound as
the group's limit, so that the file cache of the pages written (which the group counts: four
compact pages of 538 MB fill 1.5 GB of it) is given back rather than counted, and a run whose own
memory passes the bound is stopped.
Where no group can be made, the test says so and fails. A wineserver should already run outside
the groups (scripts/test starts one), or the first run's peak holds it too.
Usage: memory_test.py KROMATEX-CLI.EXE JXL-PICTURE-TOOL
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from memory_group import peak_of  # noqa: E402
from outcome import reported  # noqa: E402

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


MIB = 1 << 20


def photo_ppm(path, side=SIDE):
    """A smooth picture with fine detail, like a photo, as a binary PPM."""
    width, height = side
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        base = bytes((x * 7 // 31 + (x % 13) * 3) & 0xFF for x in range(width * 3))
        for y in range(height):
            shift = (y // 8) % 251
            out.write(base[shift * 3:] + base[:shift * 3])


def constant_webp(width, height):
    """A lossless WebP of one colour whose every prefix code holds one symbol, so that its pixels
    take no bits: a file of a few bytes that decodes to width x height pixels."""
    bits = []

    def put(value, count):
        bits.extend((value >> i) & 1 for i in range(count))
    put(width - 1, 14)
    put(height - 1, 14)
    put(0, 4)  # no alpha, version 0
    put(0, 3)  # no transform, no colour cache, no meta prefix codes
    for symbol in (0x66, 0x33, 0xCC, 0xFF, 0):  # green, red, blue, alpha, distance
        put(0b101, 3)  # a simple code of one symbol of 8 bits
        put(symbol, 8)
    data = bytes([0x2F]) + bytes(sum(bit << k for k, bit in enumerate(bits[i:i + 8]))
                                 for i in range(0, len(bits), 8))
    chunk = b"VP8L" + struct.pack("<I", len(data)) + data + b"\0" * (len(data) % 2)
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


def grid_bomb_heic(fixtures, side=40000):
    """photo.heic, a grid of one 64 x 64 tile, with the grid's output size (16 bits a side in the
    item's data) claiming side x side."""
    with open(os.path.join(fixtures, "photo.heic"), "rb") as heic:
        data = bytearray(heic.read())
    grid = data.index(b"idat") + 4
    data[grid + 4:grid + 8] = struct.pack(">HH", side, side)
    return bytes(data)


def grid_in_two_extents(fixtures, side):
    """photo.heic with its grid claiming side x side and the grid's data in two extents of its
    idat, which libheif joins: the first four bytes in one, the output size in the other."""
    data = bytearray(grid_bomb_heic(fixtures, side))
    box = data.index(b"iloc") - 4
    end = box + struct.unpack(">I", data[box:box + 4])[0]
    # The grid's item is the last of iloc (version 1, 4-byte fields): one extent of 8 bytes.
    data[end - 10:end - 8] = struct.pack(">H", 2)
    data[end - 4:end] = struct.pack(">I", 4)
    data[end:end] = struct.pack(">II", 4, 4)
    for at in (box, 28):  # the iloc and meta boxes grow by the extent
        data[at:at + 4] = struct.pack(">I", struct.unpack(">I", data[at:at + 4])[0] + 8)
    tile = box + 28  # the tile's offset in the file, after the box's fields and its item's
    data[tile:tile + 4] = struct.pack(">I", struct.unpack(">I", data[tile:tile + 4])[0] + 8)
    return bytes(data)


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def children(data):
    """The boxes in data, as (kind, payload) pairs."""
    found, at = [], 0
    while at < len(data):
        size = struct.unpack(">I", data[at:at + 4])[0]
        found.append((data[at + 4:at + 8], data[at + 8:at + size]))
        at += size
    return found


def alpha_grid_heic(fixtures, side=32767):
    """photo.heic (a grid of one 64 x 64 tile, shown 64 x 48) with an alpha image: a grid of the
    same tile whose properties say 64 x 48, so that libheif takes it as the picture's alpha, and
    whose data claims side x side, the size libheif decodes it at."""
    with open(os.path.join(fixtures, "photo.heic"), "rb") as heic:
        (ftyp, ftyp_payload), (_, meta_payload), (mdat, mdat_payload) = children(heic.read())
    order = [kind for kind, _ in children(meta_payload[4:])]
    parts = dict(children(meta_payload[4:]))
    idat = parts[b"idat"]
    parts[b"idat"] = idat + struct.pack(">BBBBHH", 0, 0, 0, 0, side, side)
    # iloc, version 1 with 4-byte offsets, lengths and base offsets: item 3 in idat, after the
    # primary grid's 8 bytes.
    iloc = bytearray(parts[b"iloc"])
    iloc[6:8] = struct.pack(">H", struct.unpack(">H", iloc[6:8])[0] + 1)
    iloc += struct.pack(">HHHIHII", 3, 1, 0, 0, 1, len(idat), 8)
    iinf = bytearray(parts[b"iinf"])
    iinf[4:6] = struct.pack(">H", struct.unpack(">H", iinf[4:6])[0] + 1)
    iinf += box(b"infe", bytes([2, 0, 0, 1]) + struct.pack(">HH", 3, 0) + b"grid\0")
    parts[b"iinf"] = bytes(iinf)
    properties = dict(children(parts[b"iprp"]))
    ipco = properties[b"ipco"]
    count = len(children(ipco))
    ipco += box(b"auxC", bytes(4) + b"urn:mpeg:hevc:2015:auxid:1\0")
    ipco += box(b"ispe", bytes(4) + struct.pack(">II", 64, 48))
    ipma = bytearray(properties[b"ipma"])
    ipma[4:8] = struct.pack(">I", struct.unpack(">I", ipma[4:8])[0] + 1)
    ipma += struct.pack(">HBBB", 3, 2, count + 1, count + 2)
    parts[b"iprp"] = box(b"ipco", ipco) + box(b"ipma", bytes(ipma))
    parts[b"iref"] += (box(b"dimg", struct.pack(">HHH", 3, 1, 1)) +
                       box(b"auxl", struct.pack(">HHH", 3, 1, 2)))

    def meta():
        return box(b"meta", meta_payload[:4] + b"".join(box(kind, parts[kind]) for kind in order))
    parts[b"iloc"] = bytes(iloc)
    # The tile's data in mdat moves as far as meta grew: item 1's base offset.
    grown = len(meta()) - 8 - len(meta_payload)
    iloc[14:18] = struct.pack(">I", struct.unpack(">I", iloc[14:18])[0] + grown)
    parts[b"iloc"] = bytes(iloc)
    return box(ftyp, ftyp_payload) + meta() + box(mdat, mdat_payload)


def deflated_tiff(path, width, height, samples, bits, rows_per_strip, rows):
    """A TIFF of RGB (and alpha, of 4 samples) in strips of Deflate: `rows(first, count)` gives
    each strip's bytes as stored."""
    strips, offsets, counts = [], [], []
    at = 8
    for first in range(0, height, rows_per_strip):
        packer = zlib.compressobj(1)
        data = b"".join(packer.compress(chunk)
                        for chunk in rows(first, min(rows_per_strip, height - first)))
        data += packer.flush()
        strips.append(data)
        offsets.append(at)
        counts.append(len(data))
        at += len(data)
    entries = []
    extra = at

    def entry(tag, kind, values):
        nonlocal extra
        size = {3: 2, 4: 4}[kind]
        packed = struct.pack("<" + ("H" if kind == 3 else "I") * len(values), *values)
        if len(packed) <= 4:
            entries.append(struct.pack("<HHI", tag, kind, len(values)) + packed.ljust(4, b"\0"))
            return b""
        entries.append(struct.pack("<HHII", tag, kind, len(values), extra))
        extra += len(packed)
        return packed
    tail = b"".join([entry(256, 4, [width]), entry(257, 4, [height]),
                     entry(258, 3, [bits] * samples), entry(259, 3, [8]), entry(262, 3, [2]),
                     entry(273, 4, offsets), entry(277, 3, [samples]),
                     entry(278, 4, [rows_per_strip]), entry(279, 4, counts),
                     entry(284, 3, [1])] + ([entry(338, 3, [2])] if samples == 4 else []))
    directory = extra
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", directory))
        for data in strips:
            out.write(data)
        out.write(tail)
        out.write(struct.pack("<H", len(entries)) + b"".join(entries) + b"\0\0\0\0")


def animation_frames(folder, side, count):
    """`count` photo-like frames of side (width, height) as binary PPMs, each of other colours."""
    width, height = side
    names = []
    for number in range(count):
        name = os.path.join(folder, f"frame{number}.ppm")
        with open(name, "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (width, height))
            base = bytes((x * 7 // 31 + (x % 13) * 3 + 40 * number) & 0xFF
                         for x in range(width * 3))
            for y in range(height):
                shift = (y // 8) % 251
                out.write(base[shift * 3:] + base[:shift * 3])
        names.append(name)
    return names


def main():
    program, jxl_tool = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""
    if not os.path.isfile(jxl_tool):
        print(f"FAILED: no jxl-picture tool at {jxl_tool!r} (the native build makes it)")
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
    one_page = os.path.join(folder, "one.html")
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
    tiny = os.path.join(fixtures, "reference.png")
    hostile = os.path.join(folder, "hostile")
    os.mkdir(hostile)
    webp_side = (6000, 4000)
    photo_ppm(ppm, webp_side)
    subprocess.run(["cwebp", "-quiet", "-q", "80", "-m", "0", ppm, "-o",
                    os.path.join(folder, "photo.webp")], check=True)
    os.remove(ppm)
    canvas = 8192
    for number in range(4):
        with open(os.path.join(hostile, f"canvas{number}.webp"), "wb") as out:
            out.write(constant_webp(canvas, canvas))
    with open(os.path.join(folder, "largest.webp"), "wb") as out:
        out.write(constant_webp(11584, 11584))
    with open(os.path.join(folder, "grid.heic"), "wb") as out:
        out.write(grid_bomb_heic(fixtures))
    with open(os.path.join(folder, "extents.heic"), "wb") as out:
        out.write(grid_in_two_extents(fixtures, 12000))
    for name, *shape in (("layer-alpha.jxl", "layer=8000", "alpha=1"),
                         ("layer-channels.jxl", "layer=8000", "alpha=1", "extra=8"),
                         ("channels.jxl", "side=7000", "extra=8"),
                         ("alpha.jxl", "side=7000", "alpha=1"),
                         ("frames.jxl", "side=1158", "frames=100")):
        subprocess.run([jxl_tool, os.path.join(folder, name)] + list(shape), check=True)
    animations = os.path.join(folder, "animations")
    os.mkdir(animations)
    for number in range(4):
        shutil.copy(os.path.join(folder, "frames.jxl"),
                    os.path.join(animations, f"frames{number}.jxl"))
    with open(os.path.join(folder, "alpha-grid.heic"), "wb") as out:
        out.write(alpha_grid_heic(fixtures))
    # Six frames of 1500 x 1835, whose page at --width 1500 is 9000 x 11011 pixels.
    frames = animation_frames(folder, (1500, 1835), 6)
    subprocess.run(["img2webp", "-lossy", "-q", "50", "-m", "0", "-d", "100"] + frames +
                   ["-o", os.path.join(folder, "frames.webp")], check=True)
    for frame in frames:
        os.remove(frame)
    webp_page = os.path.join(folder, "page.webp")
    # A photo of 8000 x 6000 as a TIFF in strips of 16 rows, and one of 11000 x 11000 16-bit
    # RGBA pixels in one strip, which libtiff would decode whole (968 MB).
    base = bytes((x * 7 // 31 + (x % 13) * 3) & 0xFF for x in range(SIDE[0] * 3))
    deflated_tiff(os.path.join(folder, "photo.tif"), SIDE[0], SIDE[1], 3, 8, 16,
                  lambda first, count: (base[(y // 8) % 251 * 3:] + base[:(y // 8) % 251 * 3]
                                        for y in range(first, first + count)))
    deflated_tiff(os.path.join(folder, "strip.tif"), 11000, 11000, 4, 16, 11000,
                  lambda first, count: (bytes(11000 * 8) for _ in range(count)))
    floor = peak_of("tiny", ["wine", program, "--quiet", tiny, os.path.join(folder, "tiny.html")])
    if floor is None:
        print("FAILED: no memory control group can be made here")
        print("0 passed, 1 failed")
        return 1
    print(f"a tiny picture: peak {floor[2] / 2**20:.0f} MiB")
    # A text far longer than a message may be, as a message file and as a header file.
    text = os.path.join(folder, "long.txt")
    with open(text, "wb") as out:
        line = b"a line of a long text, as a book has many of them\n" * 4096
        for _ in range(200 * MIB // len(line)):
            out.write(line)
    # The first characters of the long text, as many as a message may have, as the message.
    first = os.path.join(folder, "first.txt")
    with open(text, "rb") as whole, open(first, "wb") as out:
        out.write(whole.read(1 << 20))
    message = peak_of("message", ["wine", program, "--quiet", "--message-file", first, tiny,
                                  one_page])
    print(f"a tiny picture with a message of 1048576 characters: peak {message[2] / 2**20:.0f} MiB")
    # A still WebP at --width 200 is decoded whole once (4 bytes a pixel, and as much again that
    # lossless coding keeps while it decodes) and made smaller from there: half of each side for
    # the photo, a quarter for the large one, whose cells (4 bytes a pixel) are in the section,
    # the program's copy and the smaller picture.
    photo_webp = floor[2] + 4 * webp_side[0] * webp_side[1] + 3 * 4 * (
        webp_side[0] * webp_side[1] // 4) + 32 * MIB
    one_canvas = 8 * canvas * canvas + 3 * 4 * (canvas * canvas // 16)
    # libjxl's own for a picture and its cells in the section and the program's copy: 20 and 8
    # bytes a pixel; an animation's frames as it hands them over, and their cells.
    jxl_alpha = floor[2] + 28 * 7000 * 7000 + 32 * MIB
    animation_cells = 4 * 1158 * 1158 * 100
    jxl_frames = floor[2] + 20 * 1158 * 1158 + 3 * animation_cells + 32 * MIB
    # A job keeps the cells of its last animation for its next one.
    jxl_batch = jxl_frames + animation_cells
    # The page's canvases (8, 4 bytes a pixel) beside the animation's decode (two canvases and
    # the frames, 6 frames of cells twice).
    frame_pixels = 1500 * 1835
    webp_writing = (floor[2] + 8 * 4 * 9000 * 11011 + 12 * frame_pixels +
                    3 * 4 * 6 * frame_pixels + 32 * MIB)
    # libtiff's picture and the cells in the section and the program's copy, 4 bytes a pixel
    # each, beside its strips.
    tiff_photo = floor[2] + 3 * 4 * SIDE[0] * SIDE[1] + 32 * MIB
    # At --width 1000 the photo is decoded whole (a cell is 8 of its pixels wide): its cells
    # once, decoded into the section that the program then takes as it is, and libjpeg's rows.
    photo_whole = floor[2] + 4 * SIDE[0] * SIDE[1] + 32 * MIB
    runs = [("one photo at --width 200", floor[2] + ONE_AT_A_WIDTH, 1, 0,
             ["wine", program, "--quiet", "--width", "200", os.path.join(folder, "photo0.jpg"),
              one_page]),
            ("one photo at --width 1000", photo_whole, 1, 0,
             ["wine", program, "--quiet", "--width", "1000", os.path.join(folder, "photo0.jpg"),
              one_page]),
            ("8 photos at --jobs 8 --width 1000", BUDGET + ONE_DECODE + PROCESSES, 8, 0,
             ["wine", program, "--quiet", "--jobs", "8", "--width", "1000", "--out-dir", pages,
              os.path.join(folder, "*.jpg")]),
            ("a HEIF whose grid claims 40000 x 40000", floor[2] + 32 * MIB, 0, 1,
             ["wine", program, "--quiet", os.path.join(folder, "grid.heic"), one_page]),
            ("a HEIF whose grid in two extents claims 12000 x 12000", floor[2] + 32 * MIB, 0, 1,
             ["wine", program, "--quiet", os.path.join(folder, "extents.heic"), one_page]),
            ("a WebP photo of 6000 x 4000 at --width 200", photo_webp, 1, 0,
             ["wine", program, "--quiet", "--width", "200", os.path.join(folder, "photo.webp"),
              one_page]),
            (f"a 34-byte WebP of {canvas} x {canvas} at --width 200",
             floor[2] + one_canvas + 32 * MIB, 1, 0,
             ["wine", program, "--quiet", "--width", "200",
              os.path.join(hostile, "canvas0.webp"), one_page]),
            ("a 34-byte WebP of 11584 x 11584", floor[2] + 32 * MIB, 0, 1,
             ["wine", program, "--quiet", "--width", "200", os.path.join(folder, "largest.webp"),
              one_page]),
            ("4 WebPs of 8192 x 8192 at --jobs 4", BUDGET + one_canvas + PROCESSES, 4, 0,
             ["wine", program, "--quiet", "--jobs", "4", "--width", "200", "--out-dir", pages,
              os.path.join(hostile, "*.webp")]),
            ("a JPEG XL of 64 x 64 whose layer is 8000 x 8000 with alpha", floor[2] + 32 * MIB,
             0, 1, ["wine", program, "--quiet", os.path.join(folder, "layer-alpha.jxl"),
                    one_page]),
            ("a JPEG XL of 64 x 64 whose layer is 8000 x 8000 with alpha and 8 channels",
             floor[2] + 32 * MIB, 0, 1,
             ["wine", program, "--quiet", os.path.join(folder, "layer-channels.jxl"), one_page]),
            ("a JPEG XL of 7000 x 7000 with 8 extra channels", floor[2] + 32 * MIB, 0, 1,
             ["wine", program, "--quiet", os.path.join(folder, "channels.jxl"), one_page]),
            ("a JPEG XL of 7000 x 7000 with alpha", jxl_alpha, 1, 0,
             ["wine", program, "--quiet", os.path.join(folder, "alpha.jxl"), one_page]),
            ("a JPEG XL of 100 frames of 1158 x 1158 played", jxl_frames, 1, 0,
             ["wine", program, "--quiet", "--animate", os.path.join(folder, "frames.jxl"),
              one_page]),
            ("4 JPEG XL animations of 100 frames at --jobs 4", jxl_batch, 4, 0,
             ["wine", program, "--quiet", "--animate", "--jobs", "4", "--out-dir", pages,
              os.path.join(animations, "*.jxl")]),
            ("a HEIF whose alpha image is a grid claiming 32767 x 32767", floor[2] + 32 * MIB, 0,
             1, ["wine", program, "--quiet", os.path.join(folder, "alpha-grid.heic"), one_page]),
            ("a WebP page of 6 frames of 9000 x 11011 pixels", webp_writing, 1, 0,
             ["wine", program, "--quiet", "--animate", "--width", "1500",
              os.path.join(folder, "frames.webp"), webp_page]),
            ("a TIFF photo of 8000 x 6000 in strips at --width 200", tiff_photo, 1, 0,
             ["wine", program, "--quiet", "--width", "200", os.path.join(folder, "photo.tif"),
              one_page]),
            ("a TIFF of 11000 x 11000 whose one strip would take 968 MB", floor[2] + 32 * MIB, 0,
             1, ["wine", program, "--quiet", os.path.join(folder, "strip.tif"), one_page]),
            ("a tiny picture with a 200 MB message file", message[2] + 16 * MIB, 1, 0,
             ["wine", program, "--quiet", "--message-file", text, tiny, one_page]),
            ("a tiny picture with a 200 MB header file", floor[2] + 32 * MIB, 0, 2,
             ["wine", program, "--quiet", "--header-file", text, tiny, one_page])]
    failures = []
    for name, bound, pages_wanted, exit_wanted, command in runs:
        for page in os.listdir(pages):
            os.remove(os.path.join(pages, page))
        for page in (one_page, webp_page):
            if os.path.exists(page):
                os.remove(page)
        # The bound is the group's limit: the system gives back the file cache that the pages
        # written fill (which the group counts) before it would stop a run, and stops a run whose
        # own memory would pass the bound.
        code, error, peak = peak_of(name.split()[0], command, limit=bound)
        written = len(os.listdir(pages)) if "--out-dir" in command else int(
            os.path.exists(command[-1]))
        print(f"{name}: peak {peak / 2**20:.0f} MiB, bound {bound / 2**20:.0f} MiB" +
              (" (the limit reached: file cache given back)" if peak + MIB > bound else ""))
        if code != exit_wanted or written != pages_wanted:
            failures.append(f"{name}: exit code {code}, {written} pages: {error[-300:]!r}")
        if peak > bound:
            failures.append(f"{name}: the peak {peak} exceeds {bound}")
    shutil.rmtree(folder)
    return reported(failures)


if __name__ == "__main__":
    sys.exit(main())
