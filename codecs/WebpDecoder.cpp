#include "WebpDecoder.h"

#include <webp/demux.h>

#include <cstring>
#include <memory>

namespace kromatex::codecs {

namespace {

struct AnimationDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const noexcept { WebPAnimDecoderDelete(decoder); }
};

}  // namespace

Decoded decodeWebp(std::span<const std::uint8_t> bytes) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        return DecodeFailure{DecodeFailure::Damaged, "its header cannot be read"};
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options{};
    if (!WebPAnimDecoderOptionsInit(&options))
        return DecodeFailure{DecodeFailure::Damaged, "libwebp does not match its header"};
    options.color_mode = MODE_BGRA;  // straight alpha, in the byte order of the pixels we give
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
    // The profile the container carries, for the conversion to sRGB.
    const WebPDemuxer* demuxer = WebPAnimDecoderGetDemuxer(decoder.get());
    WebPChunkIterator chunk{};
    if (demuxer && WebPDemuxGetChunk(demuxer, "ICCP", 1, &chunk)) {
        image.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return image;
}

}  // namespace kromatex::codecs
