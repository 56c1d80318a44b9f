#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// What the program checks of a picture file before it hands the file to the system's decoders,
// which accept some damaged files or allocate whatever a header claims.
namespace kromatex::formats {

enum class PictureKind {
    Bitmap,
    Jpeg,
    Gif,
    Png,
    Tiff,
    Icon,
    Cursor,
    Metafile,
    EnhancedMetafile,
    Unknown
};

PictureKind kindOf(std::span<const std::uint8_t> bytes);

struct PixelSize {
    std::int64_t width;
    std::int64_t height;
};

// The picture's size as its header declares it, where the header says it plainly.
std::optional<PixelSize> declaredSize(std::span<const std::uint8_t> bytes);

// Why the file's structure cannot be trusted (a header that points past the end of the file,
// a broken icon directory, a metafile shorter than it says), or none.
std::optional<std::string> structureProblem(std::span<const std::uint8_t> bytes);

// The orientation tag of a JPEG file's Exif data, 1 to 8; 1 (as stored) when there is none.
int jpegOrientation(std::span<const std::uint8_t> bytes);

}  // namespace kromatex::formats
