// The decoders the program brings for the kinds the system may lack (WebP, HEIF, AVIF): the
// pixels they give, in sRGB, turned as the file says, into the cells.
#include "CellPlacement.h"
#include "DecodedCells.h"
#include "HeifDecoder.h"
#include "PictureDecoder.h"
#include "SrgbConversion.h"
#include "SystemText.h"
#include "WebpDecoder.h"

namespace kromatex::win {

using formats::PictureDescription;
using formats::PictureKind;
using namespace decoding;

std::variant<Picture, LoadFailure> decodeWithBundledCodecs(std::span<const std::uint8_t> bytes,
                                                           const PictureDescription& description,
                                                           ColorValue background,
                                                           const CellAllocator& allocate) {
    codecs::Decoded decoded = description.kind == PictureKind::WebP ? codecs::decodeWebp(bytes)
                                                                    : codecs::decodeHeif(bytes);
    if (const auto* failed = std::get_if<codecs::DecodeFailure>(&decoded)) {
        if (failed->kind == codecs::DecodeFailure::TooLarge)
            return tooLarge(failed->width, failed->height);
        return LoadFailure{fromUtf8(failed->reason), true};
    }
    codecs::DecodedImage& image = std::get<codecs::DecodedImage>(decoded);
    const auto toSrgb = codecs::SrgbConversion::of(image.iccProfile, false);
    if (toSrgb) toSrgb->convert(image.pixels);
    // HEIF's decoder has turned the picture already; WebP's Exif says how to.
    const int orientation = description.kind == PictureKind::WebP ? description.orientation : 1;
    const CellPlacement placement(orientation, image.width, image.height);
    auto made = newPicture(allocate, placement.pictureWidth(), placement.pictureHeight(), false);
    auto* picture = std::get_if<Picture>(&made);
    if (!picture) return made;
    const std::span<const std::uint32_t> pixels(image.pixels);
    for (int y = 0; y < image.height; ++y)
        placement.placeRow(pixels.subspan(static_cast<std::size_t>(y) * image.width, image.width),
                           y, false, background, picture->cells.span());
    return made;
}

}  // namespace kromatex::win
