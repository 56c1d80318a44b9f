// Every frame of an animated GIF, WebP or JPEG XL, composed as its format defines, into cells one
// frame after another: GIF frames read by giflib and put on the logical screen by the program
// (placement, transparency, disposal), WebP frames composed by libwebp, and JPEG XL frames by
// libjxl.
#include "DecodedCells.h"
#include "GifDecoder.h"
#include "JxlDecoder.h"
#include "PictureDecoder.h"
#include "WebpDecoder.h"

namespace kromatex::win {

using formats::PictureDescription;
using namespace decoding;

namespace {

// The cells of one frame: each covered pixel its colour (a partly transparent one over the
// background), kOutside where nothing covers.
void putFrame(std::span<const std::uint32_t> pixels, ColorValue background,
              std::span<ColorValue> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = cellOf(pixels[i], background);
}

// The frames a bundled decoder composed, stacked, in sRGB.
std::variant<Picture, LoadFailure> composedFrames(codecs::Decoded decoded,
                                                  const PictureDescription& description,
                                                  ColorValue background,
                                                  const CellAllocator& allocate) {
    auto converted = inSrgb(std::move(decoded), description);
    if (auto* failure = std::get_if<LoadFailure>(&converted)) return std::move(*failure);
    codecs::DecodedImage& image = std::get<codecs::DecodedImage>(converted);
    const std::size_t frames = image.frameDelays.size();
    auto made = newPicture(allocate, image.width,
                           std::int64_t{image.height} * static_cast<std::int64_t>(frames));
    auto* picture = std::get_if<Picture>(&made);
    if (!picture) return made;
    putFrame(image.pixels, background, picture->cells.span());
    picture->height = image.height;
    picture->frameDelays = std::move(image.frameDelays);
    picture->plays = description.plays;
    picture->cutShort = image.cutShort;
    return made;
}

}  // namespace

std::variant<Picture, LoadFailure> decodeAnimation(std::span<const std::uint8_t> bytes,
                                                   const PictureDescription& description,
                                                   ColorValue background,
                                                   const CellAllocator& allocate,
                                                   const codecs::FrameProgress& frameDone) {
    using formats::PictureKind;
    return composedFrames(description.kind == PictureKind::Gif
                              ? codecs::decodeGifFrames(bytes, description.frameCount, frameDone)
                          : description.kind == PictureKind::JpegXl
                              ? codecs::decodeJxlFrames(bytes, frameDone)
                              : codecs::decodeWebpFrames(bytes, frameDone),
                          description, background, allocate);
}

}  // namespace kromatex::win
