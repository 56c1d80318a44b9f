/*
 * Turns a picture file's bytes into one description: the leading bytes decide the kind, the kind
 * decides which header reader runs, and that reader fills in the description it is handed or sets
 * its problem. The two queries at the end work on the finished description alone, without the
 * bytes. Nothing is kept between calls.
 */
#include "PictureDescription.h"

#include "HeaderReaders.h"

namespace kromatex::formats {

namespace {

// The first match wins. A JPEG XL container begins with two zero bytes as an icon does, but its
// next two read as 0x0C00, neither 1 nor 2, so it gets past the icon tests.
PictureKind kindOf(Bytes bytes) {
    if (startsWith(bytes, "BM")) return PictureKind::Bitmap;
    if (startsWith(bytes, "\xFF\xD8\xFF")) return PictureKind::Jpeg;
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return PictureKind::Gif;
    if (startsWith(bytes, kPngSignature)) return PictureKind::Png;
    // The length is given because the zero byte would otherwise end the string early or be lost
    // from the comparison.
    if (startsWith(bytes, std::string_view("II*\0", 4)) ||
        startsWith(bytes, std::string_view("MM\0*", 4)))
        return PictureKind::Tiff;
    // Before the icons: a HEIF file begins with two zero bytes too.
    if (const PictureKind heif = heifKindOf(bytes); heif != PictureKind::Unknown) return heif;
    if (bytes.size() >= 6 && le(bytes, 0, 2) == 0 && le(bytes, 2, 2) == 1) return PictureKind::Icon;
    if (bytes.size() >= 6 && le(bytes, 0, 2) == 0 && le(bytes, 2, 2) == 2)
        return PictureKind::Cursor;
    if (le(bytes, 0, 4) == kPlaceableMetafile || isStandardMetafileHeader(bytes))
        return PictureKind::Metafile;
    if (le(bytes, 0, 4) == 1 && le(bytes, 40, 4) == kEmfSignature)
        return PictureKind::EnhancedMetafile;
    // RIFF holds other formats too, so the name at offset 8 decides; the size test keeps that
    // comparison inside the bytes.
    if (startsWith(bytes, "RIFF") && bytes.size() >= 12 && std::memcmp(&bytes[8], "WEBP", 4) == 0)
        return PictureKind::WebP;
    if (startsWith(bytes, "\xFF\x0A") ||
        startsWith(bytes, std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12)))
        return PictureKind::JpegXl;
    return PictureKind::Unknown;
}

}  // namespace

PictureDescription describePicture(std::span<const std::uint8_t> bytes) {
    PictureDescription description;
    if (bytes.empty()) {
        description.problem = "the file is empty";
        return description;
    }
    description.kind = kindOf(bytes);
    switch (description.kind) {
        case PictureKind::Bitmap:
            readBitmapHeader(bytes, description);
            break;
        case PictureKind::Jpeg:
            readJpegHeader(bytes, description);
            break;
        case PictureKind::Gif:
            readGifHeader(bytes, description);
            break;
        case PictureKind::Png:
            readPngHeader(bytes, description);
            break;
        case PictureKind::Tiff:
            readTiffHeader(bytes, description);
            break;
        case PictureKind::Icon:
        case PictureKind::Cursor:
            readIconHeader(bytes, description);
            break;
        case PictureKind::Metafile:
            // A placeable header takes 22 bytes, and the standard header follows it; without one
            // the standard header is at 0.
            readMetafileHeader(bytes, le(bytes, 0, 4) == kPlaceableMetafile ? 22 : 0, description);
            break;
        case PictureKind::EnhancedMetafile:
            readEnhancedMetafileHeader(bytes, description);
            break;
        case PictureKind::WebP:
            readWebpHeader(bytes, description);
            break;
        case PictureKind::Heif:
        case PictureKind::Avif:
            readHeifHeader(bytes, description);
            break;
        case PictureKind::JpegXl:
            readJxlHeader(bytes, description);
            break;
        // No problem is set here, so a caller must look at the kind as well.
        case PictureKind::Unknown:
            break;
    }
    return description;
}

// Orientations 5 to 8 include a quarter turn: 4000 x 3000 with orientation 6 is shown as 3000 x
// 4000.
std::optional<PixelSize> shownSizeOf(const PictureDescription& description) {
    const auto& size = description.size;
    if (size && description.orientation >= 5) return PixelSize{size->height, size->width};
    return size;
}

// A WebP flagged as animated but holding one frame is no animation here. A JPEG XL goes by its
// flag, as its frames are not counted from the header.
bool isAnimation(const PictureDescription& description) {
    return (description.frameCount > 1 &&
            (description.kind == PictureKind::Gif || description.kind == PictureKind::WebP)) ||
           (description.kind == PictureKind::JpegXl && description.animated);
}

}  // namespace kromatex::formats
