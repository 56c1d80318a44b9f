// Every frame of an animated GIF, WebP or JPEG XL, composed as its format defines, into cells one
// frame after another: GIF frames read by the system's imaging codecs and put on the logical
// screen by the program (placement, transparency, disposal), WebP frames composed by libwebp, and
// JPEG XL frames by libjxl.
#include "DecodedCells.h"
#include "GifComposition.h"
#include "JxlDecoder.h"
#include "PictureDecoder.h"
#include "WebpDecoder.h"

#include <wincodec.h>

#include <algorithm>
#include <new>
#include <vector>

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

std::variant<Picture, LoadFailure> gifFrames(std::span<const std::uint8_t> bytes,
                                             const PictureDescription& description,
                                             ColorValue background, const CellAllocator& allocate,
                                             const codecs::FrameProgress& frameDone) {
    if (!description.size || description.gifFrames.size() < description.frameCount)
        return LoadFailure{L"the file's frames cannot be read", true};
    auto opened = openWithImagingCodecs(bytes);
    if (auto* failed = std::get_if<LoadFailure>(&opened)) return std::move(*failed);
    const auto& [factory, decoder] = std::get<ImagingDecoder>(opened);
    UINT count = 0;
    HRESULT result = decoder->GetFrameCount(&count);
    if (FAILED(result)) return refused(result);
    const std::size_t frames = std::min<std::size_t>(count, description.frameCount);
    if (frames == 0) return LoadFailure{L"the file holds no frame", true};
    const int width = static_cast<int>(description.size->width),
              height = static_cast<int>(description.size->height);
    auto made = newPicture(allocate, width, std::int64_t{height} * static_cast<int>(frames), false);
    auto* picture = std::get_if<Picture>(&made);
    if (!picture) return made;
    picture->height = height;
    const std::size_t screenCells = static_cast<std::size_t>(width) * height;
    codecs::GifComposition screen(width, height);
    std::vector<std::uint32_t> pixels;
    for (std::size_t k = 0; k < frames; ++k) {
        const formats::GifFrame& placed = description.gifFrames[k];
        ComPtr<IWICBitmapFrameDecode> frame;
        ComPtr<IWICFormatConverter> converter;
        UINT frameWidth = 0, frameHeight = 0;
        if (FAILED(result = decoder->GetFrame(static_cast<UINT>(k), frame.put())) ||
            FAILED(result = frame->GetSize(&frameWidth, &frameHeight)) ||
            FAILED(result = asBgra(*factory.get(), *frame.get(), converter)))
            return refused(result);
        // The frame as the file's header places it; the codecs' own size wins where they differ.
        formats::GifFrame shown = placed;
        shown.width = frameWidth;
        shown.height = frameHeight;
        if (auto problem = sizeProblem(frameWidth, frameHeight)) return *problem;
        try {
            pixels.resize(std::size_t{frameWidth} * frameHeight);
        } catch (const std::bad_alloc&) {
            return tooLarge(frameWidth, frameHeight);
        }
        if (FAILED(result = converter->CopyPixels(nullptr, frameWidth * 4,
                                                  static_cast<UINT>(pixels.size() * 4),
                                                  reinterpret_cast<BYTE*>(pixels.data()))))
            return refused(result);
        putFrame(screen.show(shown, pixels), background,
                 picture->cells.span().subspan(k * screenCells, screenCells));
        picture->frameDelays.push_back(placed.delay);
        if (frameDone) frameDone();
    }
    picture->plays = description.plays;
    return made;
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
                           std::int64_t{image.height} * static_cast<std::int64_t>(frames), false);
    auto* picture = std::get_if<Picture>(&made);
    if (!picture) return made;
    putFrame(image.pixels, background, picture->cells.span());
    picture->height = image.height;
    picture->frameDelays = std::move(image.frameDelays);
    picture->plays = description.plays;
    return made;
}

}  // namespace

std::variant<Picture, LoadFailure> decodeAnimation(std::span<const std::uint8_t> bytes,
                                                   const PictureDescription& description,
                                                   ColorValue background,
                                                   const CellAllocator& allocate,
                                                   const codecs::FrameProgress& frameDone) {
    if (description.kind == formats::PictureKind::Gif)
        return gifFrames(bytes, description, background, allocate, frameDone);
    return composedFrames(description.kind == formats::PictureKind::JpegXl
                              ? codecs::decodeJxlFrames(bytes, frameDone)
                              : codecs::decodeWebpFrames(bytes, frameDone),
                          description, background, allocate);
}

}  // namespace kromatex::win
