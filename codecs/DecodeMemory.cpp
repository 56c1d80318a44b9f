#include "DecodeMemory.h"

#include "CheckedArithmetic.h"

#include <algorithm>

namespace kromatex::codecs {

using formats::PictureKind;

std::optional<std::uint64_t> jxlDecoderBytes(std::uint64_t pixels, std::uint64_t channels) {
    const std::uint64_t beyond = channels > 4 ? channels - 4 : 0;
    const auto perPixel = formats::checkedSum({20, beyond * 10});
    return perPixel ? formats::checkedProduct({pixels, *perPixel}) : std::nullopt;
}

std::optional<DecodeMemory> decodeMemoryOf(const formats::PictureDescription& description,
                                           int scale, bool animate) {
    const auto& size = description.size;
    if (!size || !decodable(size->width, size->height)) return std::nullopt;
    const std::uint64_t width = static_cast<std::uint64_t>(size->width),
                        height = static_cast<std::uint64_t>(size->height);
    const std::uint64_t pixels = width * height;
    const bool animated = animate && formats::isAnimation(description);
    // A JPEG XL's frames are counted only as libjxl decodes them: as many as the decode admits,
    // for what it may hold.
    const std::uint64_t frames =
        !animated ? 1
        : description.kind == PictureKind::JpegXl
            ? std::clamp<std::uint64_t>(static_cast<std::uint64_t>(kMostPixels) / pixels, 1,
                                        kMostFrames)
            : description.frameCount;
    // Animations are decoded at full size; only JPEG and WebP are made smaller.
    const std::uint64_t step =
        animated || (description.kind != PictureKind::Jpeg && description.kind != PictureKind::WebP)
            ? 1
            : static_cast<std::uint64_t>(std::max(scale, 1));
    const std::uint64_t shown = pixels / (step * step);
    std::uint64_t decoder = 0;
    switch (description.kind) {
        case PictureKind::Jpeg:
            // The picture where it is turned after (as stored it is decoded into its cells) and a
            // band of `step` rows; a progressive JPEG's coefficients (two bytes a sample, three
            // samples a pixel at most) until the last scan.
            decoder = (description.orientation == 1 ? 0 : 4 * shown) + 4 * width * step +
                      (description.progressive ? 6 * pixels : 0);
            break;
        case PictureKind::WebP:
            // A still picture's frame is decoded once at full size and made smaller from there
            // (lossless coding keeps a picture of its own while it decodes, for the references
            // back into it); an animation's decoder keeps two canvases beside the frames it
            // hands over, and a frame's own while it decodes one.
            decoder = description.animated
                          ? 12 * pixels + 4 * pixels * frames
                          : (description.lossless ? 8 : 4) * pixels + (step > 1 ? 4 * shown : 0);
            break;
        case PictureKind::Heif:
        case PictureKind::Avif:
            // The decoded planes (up to 16 bits a sample, three samples a pixel), libheif's
            // interleaved copy and ours.
            decoder = 14 * pixels;
            break;
        case PictureKind::JpegXl:
            // Colour and alpha (layers larger than the picture and extra channels the decoder
            // reads from the frame headers and holds to the same rule), and an animation's
            // frames, stacked, as libjxl hands them over.
            decoder = *jxlDecoderBytes(pixels, 4) + (animated ? 4 * pixels * frames : 0);
            break;
        case PictureKind::Png:
            // libspng's picture where it is turned after (as stored it is decoded into its
            // cells), and a few rows beside it.
            decoder = (description.orientation == 1 ? 0 : 4 * pixels) + 16 * width;
            break;
        case PictureKind::Bitmap:
            decoder = 0;  // read into its cells
            break;
        case PictureKind::Tiff:
            // The picture where it is turned after (as stored it is decoded into its cells), and
            // a strip or tile as libtiff decodes it (up to 8 bytes a pixel), which it allocates at
            // most so much for.
            decoder = (description.orientation == 1 ? 0 : 4 * pixels) +
                      std::min<std::uint64_t>(8 * pixels, kMostTiffPieceBytes);
            break;
        case PictureKind::Gif:
            // A still picture's first frame is drawn into its cells; an animation's screen the
            // frames are composed on, what was under the last one, a frame's own pixels, and
            // every frame's screen handed over.
            decoder = animated ? 12 * pixels + 4 * pixels * frames : 0;
            break;
        default:
            decoder = 4 * pixels;  // the decoder's own picture, or the system decoder's frame
            break;
    }
    return DecodeMemory{decoder, 4 * shown * frames};
}

}  // namespace kromatex::codecs
