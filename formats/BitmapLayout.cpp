/*
 * Checks a bitmap file's headers and works out how its pixels are stored, giving either a whole
 * layout or the first problem met, in words. The header's size tells the version, which decides
 * the fields, codings and depths accepted. Masks or a palette come next; those stored after the
 * header push back the place where pixels begin if the file states none. The extent of
 * uncompressed pixels is checked last, since it needs the final size, depth and start.
 */
#include "BitmapLayout.h"

#include "ByteReading.h"
#include "CheckedArithmetic.h"

#include <algorithm>

namespace kromatex::formats {

namespace {

// Offsets of header fields below count from the start of the file, so they include these 14 bytes:
// the width, at 4 in the header, is read at 18.
constexpr std::uint64_t kFileHeader = 14;
constexpr std::uint32_t kCoreHeader = 12, kInfoHeader = 40;
// The order matters: these are the numbers 0 to 6 as the file stores them.
enum Compression : std::uint32_t { Rgb, Rle8, Rle4, Bitfields, Jpeg, Png, AlphaBitfields };

bool hasMasksInHeader(std::uint32_t size) {
    return size == 52 || size == 56 || size == 108 || size == 124;
}
// A 52-byte header ends at 66 in the file, just where the alpha mask would begin, so it has colour
// masks only.
bool hasAlphaMaskInHeader(std::uint32_t size) {
    return size == 56 || size == 108 || size == 124;
}
bool isOs2Header(std::uint32_t size) {
    // OS/2 2.x: any multiple of 4 from 16 to 64 that is not a Windows header, or 42 or 46.
    return size >= 16 && size <= 64 && size != kInfoHeader && !hasMasksInHeader(size) &&
           (size % 4 == 0 || size == 42 || size == 46);
}

// Whether a mask is one run of bits; the masks before it must not share any.
bool maskFits(const std::array<std::uint32_t, 4>& masks, std::size_t which) {
    const std::uint32_t mask = masks[which];
    // A channel that is absent has no bits to check.
    if (mask == 0) return true;
    for (std::size_t other = 0; other < which; ++other)
        if (masks[other] & mask) return false;
    // Adding the lowest bit to a single run carries to one higher bit: 0x7C00 + 0x400 = 0x8000, a
    // power of two. With a gap, 0x5000 + 0x1000 = 0x6000 keeps two bits and fails.
    const std::uint32_t low = mask & (~mask + 1);  // its lowest bit
    const std::uint64_t above = std::uint64_t{mask} + low;
    return (above & (above - 1)) == 0;
}

}  // namespace

std::variant<BitmapLayout, std::string> bitmapLayoutOf(std::span<const std::uint8_t> file,
                                                       bool inIcon) {
    const std::uint32_t headerSize = le(file, kFileHeader, 4);
    // A size read past the end comes back as 0, so the length is tested too. The sum is in 64 bits
    // and cannot wrap.
    if (file.size() < kFileHeader + 4 || kFileHeader + headerSize > file.size())
        return "the bitmap header is cut short";
    const bool core = headerSize == kCoreHeader;
    bool os2 = isOs2Header(headerSize);
    if (!core && !os2 && headerSize != kInfoHeader && !hasMasksInHeader(headerSize))
        return "the bitmap header is of no known version";
    const std::uint64_t pixelsAt = le(file, 10, 4);
    const std::uint64_t headerEnd = kFileHeader + headerSize;
    // An offset of 0 is let through and means that the pixels follow the header and its tables.
    if (pixelsAt != 0 && pixelsAt < headerEnd) return "the bitmap header overruns its pixels";

    BitmapLayout layout;
    std::uint32_t compression = Rgb, coloursUsed = 0;
    if (core) {
        layout.width = le(file, 18, 2);
        layout.height = le(file, 20, 2);
        layout.bitCount = le(file, 24, 2);
    } else {
        // Both are signed here, unlike the 16-bit fields above; the 64-bit members let even the
        // lowest height be negated below.
        layout.width = static_cast<std::int32_t>(le(file, 18, 4));
        layout.height = static_cast<std::int32_t>(le(file, 22, 4));
        layout.bitCount = le(file, 28, 2);
        // Shorter headers leave fields out, and the defaults then stand: one of 16 bytes ends at
        // 30, where the coding would begin.
        if (headerSize >= 20) compression = le(file, 30, 4);
        if (headerSize >= 36) coloursUsed = le(file, 46, 4);
    }
    if (inIcon) layout.height /= 2;  // the colours' rows, then the mask's
    if (layout.height < 0) {
        layout.topDown = true;
        layout.height = -layout.height;
    }
    // This follows the halving, which turns an icon's height of 1 into 0.
    if (layout.width <= 0 || layout.height == 0) return "the bitmap declares no pixels";
    // OS/2 2.x's own codings share numbers with Windows' bitfields and JPEG.
    if (compression == Bitfields && layout.bitCount == 1)
        return "the bitmap is coded as OS/2's Huffman 1D, which browsers do not show";
    const bool rle24 = compression == Jpeg && layout.bitCount == 24;
    // Counting it as OS/2's, whatever the header's size, makes the checks below refuse it from the
    // top or in an icon.
    os2 = os2 || rle24;
    if (compression > AlphaBitfields) return "the bitmap's coding is of no known kind";
    if ((compression == Jpeg && !rle24) || compression == Png)
        return "the bitmap holds a JPEG or PNG inside, which browsers do not show";
    if ((layout.topDown || inIcon) && (core || os2))
        return "an OS/2 bitmap cannot be stored from the top, nor be an icon's";

    const std::uint32_t bits = layout.bitCount;
    const bool everywhere = bits == 1 || bits == 4 || bits == 8 || bits == 24;
    const bool windowsOnly = bits == 2 || bits == 16 || bits == 32;
    if (!everywhere && (!windowsOnly || core || os2))
        return "the bitmap declares an unknown colour depth";
    const bool bitfields = compression == Bitfields || compression == AlphaBitfields;
    switch (compression) {
        case Rgb:
            break;
        case Rle8:
        case Rle4:
            // Run-length codings with too few bits a pixel are read as 8 or 4.
            if (bits > (compression == Rle8 ? 8u : 4u))
                return "the bitmap's run-length coding does not fit its colour depth";
            // The depth is replaced before the palette is read, so a 4-bit bitmap in the 8-bit
            // coding may have 256 colours.
            layout.bitCount = compression == Rle8 ? 8 : 4;
            layout.coding =
                compression == Rle8 ? BitmapLayout::Coding::Rle8 : BitmapLayout::Coding::Rle4;
            break;
        case Bitfields:
        case AlphaBitfields:
            if (os2 || core || (bits != 16 && bits != 32))
                return "the bitmap's masks do not fit its colour depth";
            break;
        // Only coding 4 at 24 bits gets here; the other values have returned above.
        default:  // OS/2's run-length coding of 24 bits
            layout.coding = BitmapLayout::Coding::Rle24;
            break;
    }

    std::uint64_t tableAt = headerEnd;
    if (layout.bitCount >= 16) {
        auto& masks = layout.masks;
        if (!bitfields) {
            const bool sixteen = layout.bitCount == 16;
            masks = sixteen ? std::array<std::uint32_t, 4>{0x7C00, 0x3E0, 0x1F, 0}
                            : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
        } else if (hasMasksInHeader(headerSize)) {
            // These follow the 40 bytes that such headers share with version 3: 14 + 40 = 54.
            masks = {le(file, 54, 4), le(file, 58, 4), le(file, 62, 4), 0};
        } else {
            // Only a 40-byte header gets here, so the masks lie between it and the pixels: three
            // of them run from 54 to 66.
            const std::uint64_t count = compression == AlphaBitfields ? 4 : 3;
            const std::uint64_t masksEnd = headerEnd + 4 * count;
            if ((pixelsAt != 0 && pixelsAt < masksEnd) || masksEnd > file.size())
                return "the bitmap's masks are cut short";
            for (std::uint64_t k = 0; k < count; ++k) masks[k] = le(file, headerEnd + 4 * k, 4);
            tableAt = masksEnd;
        }
        // A mask of alpha where the header has one; a version 3 header's fourth byte is no alpha
        // (as browsers show such bitmaps), but in an icon, where it is.
        if (hasAlphaMaskInHeader(headerSize))
            masks[3] = le(file, 66, 4);
        else if (inIcon && !bitfields && layout.bitCount == 32)
            masks[3] = 0xFF000000u;
        for (std::size_t k = 0; k < masks.size(); ++k) {
            // Bits above the pixel's own are dropped before the check. At 32 there are none, and a
            // shift by 32 would be undefined.
            if (layout.bitCount < 32) masks[k] &= (std::uint32_t{1} << layout.bitCount) - 1;
            if (!maskFits(masks, k)) return "the bitmap's masks overlap or are not of one run";
        }
    } else if (layout.bitCount > 0) {
        // 0 colours, or more than the depth holds, mean all it holds; a table that runs into the
        // pixels is cut there.
        const std::uint32_t most = std::uint32_t{1} << layout.bitCount;
        std::uint64_t colours = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
        const std::uint64_t entry = core ? 3 : 4;
        // The difference cannot be negative, as pixels before the header's end were refused. With
        // pixels at 118 and the table at 54, (118 - 54) / 4 leaves 16 colours.
        if (pixelsAt != 0) colours = std::min(colours, (pixelsAt - tableAt) / entry);
        if (tableAt + colours * entry > file.size()) return "the bitmap's colours are cut short";
        layout.palette.reserve(colours);
        // Entries are stored blue first, so three bytes read little-endian give 0xRRGGBB; a fourth
        // byte is skipped.
        for (std::uint64_t k = 0; k < colours; ++k)
            layout.palette.push_back(0xFF000000u | le(file, tableAt + k * entry, 3));
        tableAt += colours * entry;
    }
    layout.pixelsAt = pixelsAt != 0 ? pixelsAt : tableAt;

    // A profile a version 5 header embeds, from its start, where the file holds it.
    constexpr std::uint32_t kEmbedded = 0x4D424544;  // "MBED"
    if (headerSize == 124 && le(file, 70, 4) == kEmbedded) {
        // The profile's offset counts from the header, not from the file's start.
        const std::uint64_t at = kFileHeader + le(file, 126, 4), size = le(file, 130, 4);
        // This is a view into the file's bytes, which must outlive the layout. A profile not held
        // whole is left out without failing the bitmap.
        if (size > 0 && at + size <= file.size()) layout.profile = file.subspan(at, size);
    }
    if (layout.coding == BitmapLayout::Coding::Plain) {
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, so (120 + 31) / 32 * 4 =
        // 16 bytes. A product that does not fit carries through as none and is refused below.
        const auto rowBits = checkedProduct(
            {static_cast<std::uint64_t>(layout.width), std::uint64_t{layout.bitCount}});
        const auto bytes = rowBits ? checkedProduct({(*rowBits + 31) / 32 * 4,
                                                     static_cast<std::uint64_t>(layout.height)})
                                   : std::nullopt;
        const auto end = bytes ? checkedSum({layout.pixelsAt, *bytes}) : std::nullopt;
        if (!end || *end > file.size()) return "the bitmap's pixel data lies outside the file";
        const std::uint64_t maskBytes = (static_cast<std::uint64_t>(layout.width) + 31) / 32 * 4 *
                                        static_cast<std::uint64_t>(layout.height);
        // A missing mask is no error; the position then stays 0.
        if (inIcon && *end + maskBytes <= file.size()) layout.maskAt = *end;
    } else if (layout.pixelsAt >= file.size()) {
        // The length of run-length data is not known before decoding, so only its start is
        // checked.
        return "the bitmap's pixel data lies outside the file";
    }
    return layout;
}

}  // namespace kromatex::formats
