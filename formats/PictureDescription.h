#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What the program reads of a picture file's header before the system decodes it: the system's
// decoders accept some damaged files or allocate whatever a header claims, and need to be told
// some things that the file says.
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
    WebP,
    Heif,  // HEIC, the HEVC-coded kind of phones
    Avif,  // HEIF with AV1
    JpegXl,
    Unknown
};

// A colour profile embedded in the file: an ICC profile as it stands, or deflated as PNG keeps it.
struct EmbeddedProfile {
    std::vector<std::uint8_t> bytes;
    bool deflated = false;
};

// A PNG's colour chunks, which browsers honour where it carries no profile: sRGB's (its colours
// are sRGB's whatever the others say), its gamma (gAMA: the exponent the stored values were
// encoded with) and its white point and primaries (cHRM: x and y of white, red, green, blue).
struct PngColours {
    bool srgb = false;
    std::optional<double> gamma;
    std::optional<std::array<double, 8>> chromaticities;
};

struct PixelSize {
    std::int64_t width;
    std::int64_t height;
};

// A Windows metafile's records, and for one without the placeable header the window that the
// player is to show, in logical units.
struct WindowsMetafile {
    std::size_t header;  // where its standard header begins: 22 after a placeable header, or 0
    std::uint64_t end;   // bytes from there up to and with the end record
    bool placeable;
    std::int32_t left, top, width, height;
    bool setsExtent;  // false: the window is the bounds of what the records draw
};

// Everything later steps need of a file, read from its header once.
struct PictureDescription {
    PictureKind kind = PictureKind::Unknown;
    // Why the file's structure cannot be trusted (a header that points past the end of the file,
    // a broken icon directory, a metafile whose records run past it), or none.
    std::optional<std::string> problem;
    // As the header declares it, where it says it plainly; never negative in a file without a
    // problem.
    std::optional<PixelSize> size;
    // False for kinds whose every pixel is opaque: JPEG, and bitmaps without alpha (where every
    // alpha is 0, writers meant "no alpha", and the decoder shows them opaque).
    bool canBeTransparent = true;
    // How the stored pixels are turned for showing, 1 to 8 as Exif says (JPEG's and WebP's Exif,
    // PNG's eXIf, TIFF's Orientation tag); HEIF's own turns are applied by its decoder.
    int orientation = 1;
    std::optional<EmbeddedProfile> profile;  // of a JPEG, PNG or WebP
    PngColours pngColours;
    bool progressive = false;  // a JPEG of several scans
    bool lossless = false;     // a still WebP of lossless coding
    bool animated = false;     // a WebP of more than one frame, a JPEG XL that says it is animated
    bool grey = false;         // a PNG stored as grey (colour types 0 and 4)
    // Of an animated GIF or WebP: its frames (1 for a still picture; a JPEG XL's are counted as
    // they are decoded); and of those and a JPEG XL how many times it plays, as browsers play it
    // (0: for ever).
    std::size_t frameCount = 1;
    int plays = 1;
    std::size_t bestImage = 0;  // of an icon or cursor: the most pixels, then the most colours
    // Where that image lies in the file: its offset and size, within the file.
    std::uint64_t bestImageAt = 0, bestImageSize = 0;
    std::optional<WindowsMetafile> metafile;
};

PictureDescription describePicture(std::span<const std::uint8_t> bytes);

// The size of the picture as it is shown: as declared, turned where its orientation says so;
// none where the header gives no size.
std::optional<PixelSize> shownSizeOf(const PictureDescription& description);

// Whether the picture is an animation that the decoders give frame by frame with "animate".
bool isAnimation(const PictureDescription& description);

// A Windows metafile as the system's picture loader plays it: with a placeable header (its own,
// or one that gives its window), the standard header that of a metafile in memory of its true
// size, its records up to the end record; where it sets no window extent, records that set the
// window to what it draws.
std::vector<std::uint8_t> asPlaceableMetafile(std::span<const std::uint8_t> bytes,
                                              const WindowsMetafile& metafile);

}  // namespace kromatex::formats
