#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// The picture's size as its header declares it, where the header says it plainly. A negative
// size is never declared by a file whose structure passes the check below.
std::optional<PixelSize> declaredSize(std::span<const std::uint8_t> bytes);

// Why the file's structure cannot be trusted (a header that points past the end of the file,
// a broken icon directory, a metafile shorter than it says), or none.
std::optional<std::string> structureProblem(std::span<const std::uint8_t> bytes);

// The orientation tag of a JPEG file's Exif data, 1 to 8; 1 (as stored) when there is none.
int jpegOrientation(std::span<const std::uint8_t> bytes);

// Where a GIF file's first frame lies on its logical screen.
struct FramePlacement {
    std::int64_t screenWidth, screenHeight;
    std::int64_t left, top, width, height;
};
std::optional<FramePlacement> gifFirstFrame(std::span<const std::uint8_t> bytes);

// Whether a bitmap declares an alpha channel (32 bits with an alpha mask, or a header that holds
// one) whose bytes are not all 0: writers use an alpha of 0 throughout for "no alpha".
bool bitmapHasAlpha(std::span<const std::uint8_t> bytes);

// Whether a Windows metafile lacks the placeable header that gives its size.
bool isStandardMetafile(std::span<const std::uint8_t> bytes);

// A standard metafile with the placeable header put in front, giving it the size that its own
// SetWindowExt record sets at 96 pixels per inch; none when no record sets one.
std::optional<std::vector<std::uint8_t>> withPlaceableHeader(std::span<const std::uint8_t> bytes);

// The icon or cursor image that shows the picture best: the most pixels, then the most colours,
// judged from each image's own header. Its index in the directory.
std::size_t bestIconImage(std::span<const std::uint8_t> bytes);

}  // namespace kromatex::formats
