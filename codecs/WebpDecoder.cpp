#include "WebpDecoder.h"

#include "LinearReduction.h"

#include <webp/demux.h>

#include <cstring>
#include <memory>

namespace kromatex::codecs {

namespace {

struct AnimationDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const noexcept { WebPAnimDecoderDelete(decoder); }
};

// The colour profile the container carries (its ICCP chunk), if any.
std::vector<std::uint8_t> profileOf(const WebPDemuxer* demuxer) {
    std::vector<std::uint8_t> profile;
    WebPChunkIterator chunk{};
    if (demuxer && WebPDemuxGetChunk(demuxer, "ICCP", 1, &chunk)) {
        profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return profile;
}

// The first frame, composed on the canvas as the format defines (a still picture is one frame).
Decoded decodeFirstFrame(std::span<const std::uint8_t> bytes) {
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options{};
    if (!WebPAnimDecoderOptionsInit(&options))
        return DecodeFailure{DecodeFailure::Damaged, "libwebp does not match its header"};
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, AnimationDecoderDeleter> decoder(
        WebPAnimDecoderNew(&data, &options));
    if (!decoder) return DecodeFailure{DecodeFailure::Damaged, "its structure cannot be read"};
    WebPAnimInfo info{};
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info))
        return DecodeFailure{DecodeFailure::Damaged, "its structure cannot be read"};
    if (!decodable(info.canvas_width, info.canvas_height))
        return DecodeFailure{DecodeFailure::TooLarge, {}, info.canvas_width, info.canvas_height};
    DecodedImage image;
    image.width = static_cast<int>(info.canvas_width);
    image.height = static_cast<int>(info.canvas_height);
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp))
        return DecodeFailure{DecodeFailure::Damaged, "its first frame cannot be decoded"};
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    std::memcpy(image.pixels.data(), frame, image.pixels.size() * 4);
    image.iccProfile = profileOf(WebPAnimDecoderGetDemuxer(decoder.get()));
    return image;
}

}  // namespace

Decoded decodeWebp(std::span<const std::uint8_t> bytes, int scale) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        return DecodeFailure{DecodeFailure::Damaged, "its header cannot be read"};
    Decoded decoded = decodeFirstFrame(bytes);
    auto* image = std::get_if<DecodedImage>(&decoded);
    if (!image || scale <= 1 || image->width % scale != 0 || image->height % scale != 0)
        return decoded;
    // Made smaller in linear light, as a JPEG is (libwebp's own scaling averages encoded values).
    DecodedImage smaller{
        image->width / scale, image->height / scale, {}, std::move(image->iccProfile)};
    smaller.pixels.resize(static_cast<std::size_t>(smaller.width) * smaller.height);
    const std::span<const std::uint32_t> pixels(image->pixels);
    const std::size_t band = static_cast<std::size_t>(image->width) * scale;
    for (int y = 0; y < smaller.height; ++y)
        reduceBand(pixels.subspan(y * band, band), image->width, scale,
                   std::span(smaller.pixels)
                       .subspan(static_cast<std::size_t>(y) * smaller.width, smaller.width));
    return smaller;
}

}  // namespace kromatex::codecs
