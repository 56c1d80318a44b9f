#pragma once

#include "ByteReading.h"
#include "PictureDescription.h"

#include <optional>
#include <string_view>

// One reader for each kind of header: each fills in what its kind's header says.
namespace kromatex::formats {

void readBitmapHeader(Bytes bytes, PictureDescription& description);
void readJpegHeader(Bytes bytes, PictureDescription& description);
void readGifHeader(Bytes bytes, PictureDescription& description);
void readPngHeader(Bytes bytes, PictureDescription& description);
void readTiffHeader(Bytes bytes, PictureDescription& description);
void readIconHeader(Bytes bytes, PictureDescription& description);
// `header` is where the standard header begins: 22 in a placeable metafile, 0 in others.
void readMetafileHeader(Bytes bytes, std::size_t header, PictureDescription& description);
void readEnhancedMetafileHeader(Bytes bytes, PictureDescription& description);
void readWebpHeader(Bytes bytes, PictureDescription& description);
void readHeifHeader(Bytes bytes, PictureDescription& description);
void readJxlHeader(Bytes bytes, PictureDescription& description);

// The orientation tag (0x0112) of Exif data in its TIFF structure, 1 to 8; 1 (as stored) where
// there is none or it says something else.
int exifOrientation(Bytes tiff);
// The header of the ISO base media file format box at `at` (HEIF's boxes, a JPEG XL container's):
// its type, the bytes of the header (8, or 16 with a 64-bit size) and the size it claims, to the
// end of the bytes for a size of 0, which may be more than there is; none where no header fits
// or the size is smaller than the header.
struct BoxHeader {
    std::string_view type;
    std::uint64_t header;
    std::uint64_t size;
};
std::optional<BoxHeader> boxHeaderAt(Bytes bytes, std::uint64_t at);

// Whether the bytes begin a HEIF file and of which kind: Heif, Avif, or Unknown.
PictureKind heifKindOf(Bytes bytes);

// Whether the bytes begin with a standard metafile header.
bool isStandardMetafileHeader(Bytes bytes);
constexpr std::uint32_t kPlaceableMetafile = 0x9AC6CDD7;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"

}  // namespace kromatex::formats
