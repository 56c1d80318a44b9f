// The decoders the program brings: for the kinds the system may lack (WebP, HEIF, AVIF, JPEG XL),
// for JPEG, decoded to the size the page needs, for PNG, GIF and bitmaps, as browsers decode them,
// and for TIFF, as libtiff's tools show it: the pixels they give, in sRGB, turned as the file
// says, into the cells.
#include "BmpDecoder.h"
#include "CellPlacement.h"
#include "CodedColorsProfile.h"
#include "DecodedCells.h"
#include "GifDecoder.h"
#include "HeifDecoder.h"
#include "JpegDecoder.h"
#include "JxlDecoder.h"
#include "PictureDecoder.h"
#include "PngDecoder.h"
#include "SrgbConversion.h"
#include "SystemText.h"
#include "TiffDecoder.h"
#include "WebpDecoder.h"

namespace kromatex::win {

using formats::PictureDescription;
using formats::PictureKind;
using namespace decoding;

std::variant<codecs::DecodedImage, LoadFailure> decoding::inSrgb(
    codecs::Decoded decoded, const PictureDescription& description) {
    if (const auto* failed = std::get_if<codecs::DecodeFailure>(&decoded)) {
        if (failed->kind == codecs::DecodeFailure::TooLarge && failed->frames > 0)
            return animationTooLarge(failed->frames, failed->width, failed->height, true);
        if (failed->kind == codecs::DecodeFailure::TooLarge)
            return tooLarge(failed->width, failed->height);
        return LoadFailure{fromUtf8(failed->reason), true};
    }
    codecs::DecodedImage& image = std::get<codecs::DecodedImage>(decoded);
    if (description.profile)
        codecs::showInSrgb(image, description.profile->bytes, description.profile->deflated);
    else if (description.kind == PictureKind::Png)
        codecs::showInSrgb(image, codecs::profileOfPngColours(description.pngColours, image.grey));
    else
        codecs::showInSrgb(image);
    return std::move(image);
}

std::variant<Picture, LoadFailure> decodeWithBundledCodecs(std::span<const std::uint8_t> bytes,
                                                           const PictureDescription& description,
                                                           ColorValue background,
                                                           const CellAllocator& allocate,
                                                           int scale) {
    const std::span<const std::uint8_t> profile =
        description.profile ? description.profile->bytes : std::span<const std::uint8_t>{};
    // HEIF's and JPEG XL's decoders have turned the picture already; JPEG's and WebP's Exif say
    // how to.
    const bool turned = description.kind == PictureKind::Heif ||
                        description.kind == PictureKind::Avif ||
                        description.kind == PictureKind::JpegXl;
    const int orientation = turned ? 1 : description.orientation;
    // A decoder that can puts the pixels of a picture as stored straight into its cells, which
    // then take them in place.
    std::optional<std::variant<Picture, LoadFailure>> givenCells;
    const codecs::PixelMemory cellMemory = [&](int width, int height) -> std::span<std::uint32_t> {
        givenCells = newPicture(allocate, width, height);
        auto* picture = std::get_if<Picture>(&*givenCells);
        if (!picture) return {};
        const std::span<ColorValue> cells = picture->cells.span();
        return {reinterpret_cast<std::uint32_t*>(cells.data()), cells.size()};
    };
    const codecs::PixelMemory memory = orientation == 1 ? cellMemory : codecs::PixelMemory{};
    auto converted = inSrgb(
        description.kind == PictureKind::Bitmap ? codecs::decodeBmp(bytes, false, memory)
        : description.kind == PictureKind::Icon || description.kind == PictureKind::Cursor
            ? codecs::decodeIconImage(
                  bytes.subspan(description.bestImageAt, description.bestImageSize))
        : description.kind == PictureKind::Jpeg ? codecs::decodeJpeg(bytes, scale, profile, memory)
        : description.kind == PictureKind::Png  ? codecs::decodePng(bytes, memory)
        : description.kind == PictureKind::Gif  ? codecs::decodeGif(bytes, memory)
        : description.kind == PictureKind::Tiff ? codecs::decodeTiff(bytes, memory)
        : description.kind == PictureKind::WebP ? codecs::decodeWebp(bytes, scale)
        : description.kind == PictureKind::JpegXl ? codecs::decodeJxl(bytes)
                                                  : codecs::decodeHeif(bytes),
        description);
    if (auto* failure = std::get_if<LoadFailure>(&converted)) return std::move(*failure);
    codecs::DecodedImage& image = std::get<codecs::DecodedImage>(converted);
    // What a file cut short lacks is transparent, whatever its kind.
    const bool opaque = !description.canBeTransparent && !image.cutShort;
    if (!image.given.empty()) {
        Picture& picture = std::get<Picture>(*givenCells);
        picture.cutShort = image.cutShort;
        makeCellsInPlace(picture.cells.span(), opaque, background);
        return std::move(picture);
    }
    const CellPlacement placement(orientation, image.width, image.height);
    auto made = newPicture(allocate, placement.pictureWidth(), placement.pictureHeight());
    auto* picture = std::get_if<Picture>(&made);
    if (!picture) return made;
    picture->cutShort = image.cutShort;
    const std::span<const std::uint32_t> pixels(image.pixels);
    for (int y = 0; y < image.height; ++y)
        placement.placeRow(pixels.subspan(static_cast<std::size_t>(y) * image.width, image.width),
                           y, opaque, background, picture->cells.span());
    return made;
}

}  // namespace kromatex::win
