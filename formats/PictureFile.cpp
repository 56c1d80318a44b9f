/*
 * Answers separate questions about a picture file held in memory: its kind, declared size,
 * structural faults, orientation, first GIF frame, alpha and best icon image; it can also give a
 * metafile the placeable header it lacks. The functions share no state and work from the raw
 * bytes, so a caller may ask in any order. bitmapHasAlpha and withPlaceableHeader first run the
 * structure check of their format, and their loops rely on what it established.
 */
#include "PictureFile.h"

#include <algorithm>
#include <cstring>

namespace kromatex::formats {

namespace {

// Little- and big-endian reads that answer 0 past the end, so that a short file never reads
// out of bounds.
std::uint32_t le(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
    // Starts from the highest byte, so that 34 12 gives 0x1234. Bytes missing at the end are the
    // high ones, so the value reads as if padded with zeros.
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | (at + i < bytes.size() ? bytes[at + i] : 0);
    return value;
}

std::uint32_t be(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
    // Here the missing bytes are the low ones: a lone 0x12 read as two bytes gives 0x1200.
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | (at + i < bytes.size() ? bytes[at + i] : 0);
    return value;
}

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

constexpr std::uint32_t kPlaceableMetafile = 0x9AC6CDD7;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"

// The header is 9 words long, thus 18 bytes. An enhanced metafile begins 01 00 00 00, so its
// second word reads 0 and it is refused here.
bool standardMetafileHeader(std::span<const std::uint8_t> bytes) {
    const std::uint32_t type = le(bytes, 0, 2), headerWords = le(bytes, 2, 2),
                        version = le(bytes, 4, 2);
    return bytes.size() >= 18 && (type == 1 || type == 2) && headerWords == 9 &&
           (version == 0x100 || version == 0x300);
}

std::optional<std::string> bitmapProblem(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 26) return "the bitmap header is cut short";
    const std::uint32_t pixelsAt = le(bytes, 10, 4);
    const std::uint32_t headerSize = le(bytes, 14, 4);
    if (headerSize < 12 || 14 + std::uint64_t{headerSize} > bytes.size())
        return "the bitmap header is cut short";
    std::int64_t width = 0, height = 0;
    std::uint32_t bitCount = 0, compression = 0, sizeImage = 0;
    if (headerSize == 12) {
        width = le(bytes, 18, 2);
        height = le(bytes, 20, 2);
        bitCount = le(bytes, 24, 2);
    } else {
        // Both sides are signed here, and a negative height means that the rows run from top to
        // bottom.
        width = static_cast<std::int32_t>(le(bytes, 18, 4));
        height = static_cast<std::int32_t>(le(bytes, 22, 4));
        bitCount = le(bytes, 28, 2);
        compression = le(bytes, 30, 4);
        sizeImage = le(bytes, 34, 4);
    }
    if (width <= 0 || height == 0) return "the bitmap declares no pixels";
    if (bitCount == 0 || bitCount > 32) return "the bitmap declares an unknown colour depth";
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    // Rows fill whole 4-byte units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3 units, 12
    // bytes.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
    // Compressed bitmaps (run-length, JPEG or PNG inside) declare the size of their data.
    const bool compressed =
        compression == 1 || compression == 2 || compression == 4 || compression == 5;
    const std::uint64_t pixelBytes = compressed ? sizeImage : stride * rows;
    // Even the widest row, 2^33 - 4 bytes, times 2^31 rows stays far enough below 2^64 that
    // neither the product nor the sum can wrap.
    if (pixelsAt >= bytes.size() || pixelsAt + pixelBytes > bytes.size())
        return "the bitmap's pixel data lies outside the file";
    return std::nullopt;
}

// An icon image's header must declare no more pixels than the image's bytes hold: the system's
// decoders otherwise allocate whatever the header says.
std::optional<std::string> iconImageProblem(std::span<const std::uint8_t> bytes, std::size_t at,
                                            std::uint64_t size) {
    constexpr std::int64_t kLargestSide = 4096;
    const auto image = bytes.subspan(at, size);
    if (startsWith(image, "\x89PNG\r\n\x1A\n")) {
        // The sides follow the 8-byte signature and the first chunk's length and type. PNG data is
        // compressed, so only the sides are limited, not compared with the bytes present.
        const std::int64_t width = be(image, 16, 4), height = be(image, 20, 4);
        if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
            return "an icon image declares an impossible size";
        return std::nullopt;
    }
    const std::uint64_t headerSize = le(image, 0, 4);
    const std::int64_t width = static_cast<std::int32_t>(le(image, 4, 4));
    const std::int64_t height =
        static_cast<std::int32_t>(le(image, 8, 4)) / 2;  // colour rows and mask rows
    const std::uint32_t bitCount = le(image, 14, 2), colorsUsed = le(image, 32, 4);
    if (headerSize < 40 || width <= 0 || height <= 0 || width > kLargestSide ||
        height > kLargestSide)
        return "an icon image declares an impossible size";
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32)
        return "an icon image declares an unknown colour depth";
    const std::uint64_t colors = colorsUsed ? colorsUsed : (bitCount <= 8 ? 1u << bitCount : 0);
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
    if (headerSize + 4 * colors + stride * static_cast<std::uint64_t>(height) > size)
        return "an icon image's pixels lie outside the file";
    return std::nullopt;
}

// Walks the 16-byte entries after the 6-byte header and gives the first fault; one bad image
// condemns the whole file.
std::optional<std::string> iconProblem(std::span<const std::uint8_t> bytes) {
    const std::uint32_t count = le(bytes, 4, 2);
    if (count == 0) return "the icon file holds no image";
    if (6 + 16 * std::uint64_t{count} > bytes.size()) return "the icon directory is cut short";
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::uint64_t size = le(bytes, entry + 8, 4), at = le(bytes, entry + 12, 4);
        if (size < 40 || at < 6 + 16 * std::uint64_t{count} || at + size > bytes.size())
            return "an icon image lies outside the file";
        if (auto problem = iconImageProblem(bytes, at, size)) return problem;
    }
    return std::nullopt;
}

// A metafile's records must each lie inside the declared size and end with the end record, so
// that playing it back never runs past the file.
std::optional<std::string> metafileProblem(std::span<const std::uint8_t> bytes,
                                           std::size_t header) {
    // Sizes in a metafile count 16-bit words, hence the doubling here and for each record.
    const std::uint64_t declared = 2 * std::uint64_t{le(bytes, header + 6, 4)};
    if (declared < 18 || header + declared > bytes.size())
        return "the metafile is shorter than it declares";
    const std::uint64_t end = header + declared;
    // Records start after the header's own length: with the usual 9 words and a placeable header,
    // at 22 + 18 = 40.
    for (std::uint64_t at = header + 2 * std::uint64_t{le(bytes, header + 2, 2)}; at + 6 <= end;) {
        const std::uint64_t size = 2 * std::uint64_t{le(bytes, at, 4)};
        // A record holds at least a 4-byte size and a 2-byte function; this minimum also keeps the
        // walk moving forward.
        if (size < 6 || at + size > end) return "a metafile record lies outside the file";
        if (le(bytes, at + 4, 2) == 0) return std::nullopt;  // the end record
        at += size;
    }
    return "the metafile has no end record";
}

// The header is itself the first record, so the walk starts at 0. Sizes are in bytes here, not
// words, must be multiples of four, and stand after the record's type.
std::optional<std::string> enhancedMetafileProblem(std::span<const std::uint8_t> bytes) {
    const std::uint64_t declared = le(bytes, 48, 4);
    if (declared > bytes.size() || le(bytes, 4, 4) > declared)
        return "the metafile is shorter than it declares";
    constexpr std::uint32_t kEndRecord = 14;
    for (std::uint64_t at = 0; at + 8 <= declared;) {
        const std::uint64_t size = le(bytes, at + 4, 4);
        if (size < 8 || size % 4 != 0 || at + size > declared)
            return "a metafile record lies outside the file";
        if (le(bytes, at, 4) == kEndRecord) return std::nullopt;
        at += size;
    }
    return "the metafile has no end record";
}

// The first image's width and length tags.
std::optional<PixelSize> tiffSize(std::span<const std::uint8_t> bytes) {
    const bool little = bytes[0] == 'I';
    const auto read = [&](std::size_t at, int size) {
        return little ? le(bytes, at, size) : be(bytes, at, size);
    };
    const std::size_t directory = read(4, 4);
    const std::size_t entries = read(directory, 2);
    std::optional<std::int64_t> width, height;
    // Entries take 12 bytes each after the 2-byte count; one that the file cuts off ends the
    // search, whatever the count says.
    for (std::size_t i = 0; i < entries && directory + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        const std::uint32_t tag = read(entry, 2), type = read(entry + 2, 2);
        // A 16-bit value fills the first half of its 4-byte field: big-endian 640 is 02 80 00 00,
        // which read as four bytes would be 41943040.
        const std::int64_t value = type == 3 ? read(entry + 8, 2) : read(entry + 8, 4);
        if (tag == 256) width = value;
        if (tag == 257) height = value;
    }
    if (!width || !height) return std::nullopt;
    return PixelSize{*width, *height};
}

std::uint32_t iconImageColors(std::span<const std::uint8_t> image) {
    if (startsWith(image, "\x89PNG\r\n\x1A\n")) {
        // IHDR: bit depth and colour type; truecolour with alpha counts as 32 bits.
        const std::uint32_t depth = image.size() > 24 ? image[24] : 0,
                            type = image.size() > 25 ? image[25] : 0;
        // Samples a pixel by colour type: 3 for truecolour, 2 for grey with alpha, 4 for
        // truecolour with alpha, 1 for grey or palette.
        const std::uint32_t samples = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        return std::min<std::uint32_t>(32, depth * samples);
    }
    return le(image, 14, 2);
}

}  // namespace

PictureKind kindOf(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, "BM")) return PictureKind::Bitmap;
    if (startsWith(bytes, "\xFF\xD8\xFF")) return PictureKind::Jpeg;
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return PictureKind::Gif;
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n")) return PictureKind::Png;
    if (startsWith(bytes, "II*\0") || startsWith(bytes, "MM\0*")) return PictureKind::Tiff;
    // The size is tested because a missing byte reads as 0: the three bytes 00 00 01 would
    // otherwise pass as an icon.
    if (bytes.size() >= 6 && le(bytes, 0, 2) == 0 && le(bytes, 2, 2) == 1) return PictureKind::Icon;
    if (bytes.size() >= 6 && le(bytes, 0, 2) == 0 && le(bytes, 2, 2) == 2)
        return PictureKind::Cursor;
    if (le(bytes, 0, 4) == kPlaceableMetafile || standardMetafileHeader(bytes))
        return PictureKind::Metafile;
    if (le(bytes, 0, 4) == 1 && le(bytes, 40, 4) == kEmfSignature)
        return PictureKind::EnhancedMetafile;
    return PictureKind::Unknown;
}

// Reports what the header claims without checking it, so a PNG cut off after its signature gives 0
// by 0. Icons, cursors and both metafile kinds give none.
std::optional<PixelSize> declaredSize(std::span<const std::uint8_t> bytes) {
    switch (kindOf(bytes)) {
        case PictureKind::Bitmap: {
            if (le(bytes, 14, 4) == 12) return PixelSize{le(bytes, 18, 2), le(bytes, 20, 2)};
            const std::int64_t height = static_cast<std::int32_t>(le(bytes, 22, 4));
            return PixelSize{static_cast<std::int32_t>(le(bytes, 18, 4)),
                             height < 0 ? -height : height};
        }
        case PictureKind::Gif:
            return PixelSize{le(bytes, 6, 2), le(bytes, 8, 2)};
        case PictureKind::Png:
            return PixelSize{be(bytes, 16, 4), be(bytes, 20, 4)};
        case PictureKind::Tiff:
            return tiffSize(bytes);
        case PictureKind::Jpeg: {
            // The first start-of-frame marker holds the size.
            for (std::size_t at = 2; at + 9 < bytes.size();) {
                if (bytes[at] != 0xFF) return std::nullopt;
                const std::uint8_t marker = bytes[at + 1];
                if (marker == 0xFF) {
                    ++at;
                    continue;
                }
                const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                                   marker != 0xC8 && marker != 0xCC;
                if (frame) return PixelSize{be(bytes, at + 7, 2), be(bytes, at + 5, 2)};
                // The length counts itself but not the marker, hence the 2 more; even a length of
                // 0 moves the walk on.
                at += 2 + be(bytes, at + 2, 2);
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// No problem means only that none was looked for or found: JPEG, GIF, PNG, TIFF and unknown files
// are not examined beyond their signature.
std::optional<std::string> structureProblem(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return "the file is empty";
    switch (kindOf(bytes)) {
        case PictureKind::Bitmap:
            return bitmapProblem(bytes);
        case PictureKind::Icon:
        case PictureKind::Cursor:
            return iconProblem(bytes);
        case PictureKind::Metafile:
            return metafileProblem(bytes, le(bytes, 0, 4) == kPlaceableMetafile ? 22 : 0);
        case PictureKind::EnhancedMetafile:
            return enhancedMetafileProblem(bytes);
        default:
            return std::nullopt;
    }
}

// Gives 1, the upright orientation, wherever no usable value is found: another kind of file, no
// Exif, or a number outside 1 to 8. The first Exif segment that fits decides, even if it lacks the
// tag.
int jpegOrientation(std::span<const std::uint8_t> bytes) {
    if (kindOf(bytes) != PictureKind::Jpeg) return 1;
    for (std::size_t at = 2; at + 4 <= bytes.size();) {
        if (bytes[at] != 0xFF) return 1;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xDA || marker == 0xD9) return 1;  // the pixels start: no Exif before them
        const std::size_t length = be(bytes, at + 2, 2);
        const std::size_t data = at + 4;
        // 16 is the least that works: 2 bytes for the length, 6 for the Exif mark and 8 for the
        // TIFF header, so tiff below is never empty.
        if (marker == 0xE1 && length >= 16 && data + length - 2 <= bytes.size() &&
            std::memcmp(&bytes[data], "Exif\0\0", 6) == 0) {
            const auto tiff = bytes.subspan(data + 6, length - 8);
            const bool little = tiff[0] == 'I';
            const auto read = [&](std::size_t offset, int size) {
                return little ? le(tiff, offset, size) : be(tiff, offset, size);
            };
            // Offsets count from the start of the TIFF data, not of the file, which is why read
            // works on tiff.
            const std::size_t directory = read(4, 4);
            const std::size_t entries = read(directory, 2);
            for (std::size_t i = 0; i < entries && directory + 2 + 12 * (i + 1) <= tiff.size();
                 ++i) {
                const std::size_t entry = directory + 2 + 12 * i;
                if (read(entry, 2) == 0x0112) {
                    const int orientation = static_cast<int>(read(entry + 8, 2));
                    return orientation >= 1 && orientation <= 8 ? orientation : 1;
                }
            }
            return 1;
        }
        at += 2 + length;
    }
    return 1;
}

}  // namespace kromatex::formats

namespace kromatex::formats {

// Steps over blocks to the first image descriptor, and gives none if the file ends or another kind
// of block comes first. The walk starts after the 6-byte signature and the 7-byte screen
// descriptor.
std::optional<FramePlacement> gifFirstFrame(std::span<const std::uint8_t> bytes) {
    if (kindOf(bytes) != PictureKind::Gif || bytes.size() < 13) return std::nullopt;
    std::size_t at = 13;
    // The low three bits n stand for 2^(n + 1) colours of three bytes: n = 7 gives 2 << 7 = 256
    // colours, 768 bytes.
    if (bytes[10] & 0x80) at += 3 * (std::size_t{2} << (bytes[10] & 7));  // the global colours
    while (at < bytes.size()) {
        if (bytes[at] == 0x2C) {
            if (at + 10 > bytes.size()) return std::nullopt;
            return FramePlacement{le(bytes, 6, 2),      le(bytes, 8, 2),      le(bytes, at + 1, 2),
                                  le(bytes, at + 3, 2), le(bytes, at + 5, 2), le(bytes, at + 7, 2)};
        }
        if (bytes[at] != 0x21) return std::nullopt;  // an extension is the only other block
        // An extension is two bytes, then sub-blocks each led by its length, up to a length of
        // zero: 21 F9 04, four bytes and 00 take 8 bytes in all.
        at += 2;
        while (at < bytes.size() && bytes[at] != 0) at += 1 + bytes[at];
        ++at;
    }
    return std::nullopt;
}

// A declared alpha mask is not enough: at least one pixel must have a non-zero alpha, so a bitmap
// with 0 throughout counts as having none.
bool bitmapHasAlpha(std::span<const std::uint8_t> bytes) {
    // bitmapProblem must pass first: it shows that the width is positive and that the pixels lie
    // inside the file, which bounds the loop below.
    if (kindOf(bytes) != PictureKind::Bitmap || bitmapProblem(bytes)) return false;
    const std::uint32_t headerSize = le(bytes, 14, 4);
    if (headerSize < 40 || le(bytes, 28, 2) != 32) return false;
    const std::uint32_t compression = le(bytes, 30, 4);
    constexpr std::uint32_t kBitfields = 3, kAlphaBitfields = 6;
    // The alpha mask: in a V4 or V5 header, or after a V1 header for ALPHABITFIELDS.
    std::uint32_t alphaMask = 0;
    // Both cases read offset 66: a longer header has its fourth mask 52 bytes in, and after a
    // 40-byte header the three colour masks take 54 to 65.
    if (compression == kBitfields && headerSize >= 56) alphaMask = le(bytes, 14 + 52, 4);
    if (compression == kAlphaBitfields) alphaMask = le(bytes, 14 + 52, 4);
    if (alphaMask == 0) return false;
    const std::int64_t width = static_cast<std::int32_t>(le(bytes, 18, 4));
    const std::int64_t height = static_cast<std::int32_t>(le(bytes, 22, 4));
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) *
                                 static_cast<std::uint64_t>(height < 0 ? -height : height);
    const std::uint32_t pixelsAt = le(bytes, 10, 4);
    // Rows of 32-bit pixels need no padding, so the pixels lie one after another and the row order
    // does not matter.
    for (std::uint64_t i = 0; i < pixels; ++i)
        if (le(bytes, pixelsAt + 4 * i, 4) & alphaMask) return true;
    return false;
}

// Gives an index into the directory, not an offset. It does not call iconProblem, so it skips
// images that start past the end and shortens those that run over it.
std::size_t bestIconImage(std::span<const std::uint8_t> bytes) {
    const std::uint32_t count = le(bytes, 4, 2);
    std::size_t best = 0;
    std::uint64_t bestPixels = 0, bestColors = 0;
    for (std::uint32_t i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::uint64_t size = le(bytes, entry + 8, 4), at = le(bytes, entry + 12, 4);
        if (at >= bytes.size()) continue;
        const auto image = bytes.subspan(at, std::min<std::uint64_t>(size, bytes.size() - at));
        const bool png = startsWith(image, "\x89PNG\r\n\x1A\n");
        const std::uint64_t width = png ? be(image, 16, 4) : le(image, 4, 4);
        const std::uint64_t height = png ? be(image, 20, 4) : le(image, 8, 4) / 2;
        const std::uint64_t pixels = width * height, colors = iconImageColors(image);
        // Colours only break ties: of two 32 by 32 images, 32 bits beat 8, and on a full tie the
        // earlier one stays.
        if (pixels > bestPixels || (pixels == bestPixels && colors > bestColors)) {
            best = i;
            bestPixels = pixels;
            bestColors = colors;
        }
    }
    return best;
}

}  // namespace kromatex::formats

namespace kromatex::formats {

bool isStandardMetafile(std::span<const std::uint8_t> bytes) {
    return kindOf(bytes) == PictureKind::Metafile && le(bytes, 0, 4) != kPlaceableMetafile;
}

// Gives a copy of the file behind a new 22-byte placeable header. The size comes from the last
// window extent that the records set; without one, or with a side of 0, there is no result.
std::optional<std::vector<std::uint8_t>> withPlaceableHeader(std::span<const std::uint8_t> bytes) {
    // The loop below checks no record sizes: it needs metafileProblem to have shown that the
    // records fit and take at least 6 bytes each.
    if (!isStandardMetafile(bytes) || metafileProblem(bytes, 0)) return std::nullopt;
    constexpr std::uint32_t kSetWindowExt = 0x020C;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> extent;
    const std::uint64_t end = 2 * std::uint64_t{le(bytes, 6, 4)};
    for (std::uint64_t at = 2 * std::uint64_t{le(bytes, 2, 2)}; at + 6 <= end;) {
        const std::uint64_t size = 2 * std::uint64_t{le(bytes, at, 4)};
        const std::uint32_t function = le(bytes, at + 4, 2);
        if (function == 0) break;
        // Its parameters stand in reverse order: the height, then the width.
        if (function == kSetWindowExt && size >= 10)
            extent = std::pair{le(bytes, at + 8, 2), le(bytes, at + 6, 2)};
        at += size;
    }
    // Extents are signed 16-bit numbers, negative where an axis is flipped: 0xFF38 is -200 and
    // gives 200.
    const auto magnitude = [](std::uint32_t value) {
        const auto signedValue = static_cast<std::int16_t>(value);
        return static_cast<std::uint32_t>(signedValue < 0 ? -signedValue : signedValue);
    };
    if (!extent || magnitude(extent->first) == 0 || magnitude(extent->second) == 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    const auto put16 = [&out](std::uint32_t value) {
        out.push_back(value & 0xFF);
        out.push_back((value >> 8) & 0xFF);
    };
    put16(kPlaceableMetafile & 0xFFFF);
    put16(kPlaceableMetafile >> 16);
    put16(0);  // handle
    put16(0);  // bounds: left, top, right, bottom
    put16(0);
    put16(magnitude(extent->first));
    put16(magnitude(extent->second));
    put16(96);  // units per inch
    put16(0);   // reserved
    put16(0);
    std::uint32_t checksum = 0;
    // The checksum is the XOR of the ten words before it, so it must be worked out once they are
    // all written and before it is appended itself.
    for (std::size_t i = 0; i < out.size(); i += 2) checksum ^= out[i] | (out[i + 1] << 8);
    put16(checksum);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace kromatex::formats
