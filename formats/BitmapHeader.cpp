/*
 * Checks a bitmap's header against the length of the file and describes its size and transparency,
 * and can widen a version 3 header to version 4. readBitmapHeader runs bitmapProblem first and
 * calls hasAlpha only when that finds nothing wrong, because hasAlpha relies on the checked
 * dimensions and pixel range. withVersionFourHeader works on its own and expects the header that
 * versionThreeBitmap reports.
 */
#include "HeaderReaders.h"

#include <algorithm>

namespace kromatex::formats {

namespace {

constexpr std::uint32_t kCoreHeader = 12, kVersionThreeHeader = 56, kVersionFourHeader = 108;
constexpr std::uint32_t kBitfields = 3, kAlphaBitfields = 6;

std::optional<std::string> bitmapProblem(Bytes bytes) {
    // 26 bytes are the 14 of the file header and the 12 of the shortest information header.
    if (bytes.size() < 26) return "the bitmap header is cut short";
    const std::uint32_t pixelsAt = le(bytes, 10, 4);
    const std::uint32_t headerSize = le(bytes, 14, 4);
    // The sum is made in 64 bits, as a header size near the 32-bit limit would wrap round and
    // pass.
    if (headerSize < kCoreHeader || 14 + std::uint64_t{headerSize} > bytes.size())
        return "the bitmap header is cut short";
    std::int64_t width = 0, height = 0;
    std::uint32_t bitCount = 0, compression = 0, sizeImage = 0;
    if (headerSize == kCoreHeader) {
        width = le(bytes, 18, 2);
        height = le(bytes, 20, 2);
        bitCount = le(bytes, 24, 2);
    } else {
        // Unlike the unsigned 16-bit sizes of the core header, these are signed: a negative height
        // means rows stored from the top down, and its absolute value is the row count.
        width = static_cast<std::int32_t>(le(bytes, 18, 4));
        height = static_cast<std::int32_t>(le(bytes, 22, 4));
        bitCount = le(bytes, 28, 2);
        compression = le(bytes, 30, 4);
        sizeImage = le(bytes, 34, 4);
    }
    if (width <= 0 || height == 0) return "the bitmap declares no pixels";
    if (bitCount == 0 || bitCount > 32) return "the bitmap declares an unknown colour depth";
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, which takes 3
    // words or 12 bytes. Even the largest width and height at 32 bits keep the product below 2^64.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
    // Compressed bitmaps (run-length, JPEG or PNG inside) declare the size of their data.
    const bool compressed =
        compression == 1 || compression == 2 || compression == 4 || compression == 5;
    const std::uint64_t pixelBytes = compressed ? sizeImage : stride * rows;
    if (pixelsAt >= bytes.size() || pixelsAt + pixelBytes > bytes.size())
        return "the bitmap's pixel data lies outside the file";
    return std::nullopt;
}

// Whether a 32-bit bitmap declares an alpha mask (in a version 3, 4 or 5 header, or after a
// version 1 header for ALPHABITFIELDS) that some pixel's bytes set.
bool hasAlpha(Bytes bytes) {
    const std::uint32_t headerSize = le(bytes, 14, 4);
    if (headerSize < 40 || le(bytes, 28, 2) != 32) return false;
    const std::uint32_t compression = le(bytes, 30, 4);
    std::uint32_t alphaMask = 0;
    // The alpha mask is at byte 66 in both cases: inside a header of 56 bytes or more, or as the
    // fourth mask after a 40-byte one.
    if ((compression == kBitfields && headerSize >= kVersionThreeHeader) ||
        compression == kAlphaBitfields)
        alphaMask = le(bytes, 14 + 52, 4);
    if (alphaMask == 0) return false;
    const std::int64_t width = static_cast<std::int32_t>(le(bytes, 18, 4));
    const std::int64_t height = static_cast<std::int32_t>(le(bytes, 22, 4));
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) *
                                 static_cast<std::uint64_t>(height < 0 ? -height : height);
    const std::uint32_t pixelsAt = le(bytes, 10, 4);
    // Rows of 32-bit pixels need no padding, so pixel i lies 4 * i bytes in. A mask whose bits are
    // zero in every pixel counts as no alpha.
    for (std::uint64_t i = 0; i < pixels; ++i)
        if (le(bytes, pixelsAt + 4 * i, 4) & alphaMask) return true;
    return false;
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void readBitmapHeader(Bytes bytes, PictureDescription& description) {
    description.problem = bitmapProblem(bytes);
    // The size is filled in even when there is a problem; reads past the end give 0.
    if (le(bytes, 14, 4) == kCoreHeader) {
        description.size = PixelSize{le(bytes, 18, 2), le(bytes, 20, 2)};
    } else {
        const std::int64_t height = static_cast<std::int32_t>(le(bytes, 22, 4));
        description.size =
            PixelSize{static_cast<std::int32_t>(le(bytes, 18, 4)), height < 0 ? -height : height};
    }
    if (description.problem) return;
    description.canBeTransparent = hasAlpha(bytes);
    description.versionThreeBitmap = le(bytes, 14, 4) == kVersionThreeHeader;
}

std::vector<std::uint8_t> withVersionFourHeader(std::span<const std::uint8_t> bytes) {
    // The version 4 header adds a colour space, its end points and gammas after the masks: sRGB.
    constexpr std::size_t kInfo = 14, kAdded = kVersionFourHeader - kVersionThreeHeader;
    constexpr std::size_t kMasksEnd = kInfo + kVersionThreeHeader;
    // The 52 added bytes start as zeros, and those not written below stay so.
    std::vector<std::uint8_t> out(bytes.size() + kAdded, 0);
    std::copy(bytes.begin(), bytes.begin() + kMasksEnd, out.begin());
    // Everything after the masks moves up by 52 bytes, so the file size at 2 and the pixel offset
    // at 10 must grow as much: 70 becomes 122.
    std::copy(bytes.begin() + kMasksEnd, bytes.end(), out.begin() + kMasksEnd + kAdded);
    put32(out, kMasksEnd, 0x73524742);  // LCS_sRGB
    put32(out, 2, le(bytes, 2, 4) + kAdded);
    put32(out, 10, le(bytes, 10, 4) + kAdded);
    put32(out, kInfo, kVersionFourHeader);
    return out;
}

}  // namespace kromatex::formats
