/*
 * Turns the bytes of a WebP into a picture or a failure in words, by one of two paths. A still
 * picture is located by the demuxer and decoded straight into the result's pixels, while an
 * animated one is played through libwebp's animation decoder, its canvas copied out after each
 * frame. Either path tests the size with decodable before the result's pixel buffer is made, and
 * takes the colour profile last, from a demuxer that is still alive. A smaller picture is made
 * afterwards from the full-size pixels, so it saves memory for the caller but not during the
 * decode.
 */
#include "WebpDecoder.h"

#include "LibraryOwner.h"
#include "LinearReduction.h"

#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace kromatex::codecs {

namespace {

// The colour profile the container carries (its ICCP chunk), if any.
std::vector<std::uint8_t> profileOf(const WebPDemuxer* demuxer) {
    std::vector<std::uint8_t> profile;
    WebPChunkIterator chunk{};
    if (demuxer && WebPDemuxGetChunk(demuxer, "ICCP", 1, &chunk)) {
        // The chunk points into data the demuxer reads, so its bytes are copied out before the
        // iterator is released. Without such a chunk the profile stays empty.
        profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return profile;
}

using AnimationDecoder = LibraryOwner<WebPAnimDecoder, WebPAnimDecoderDelete>;

// The decoder of a WebP's frames (a still picture is one frame) and what it says of them.
std::variant<std::pair<AnimationDecoder, WebPAnimInfo>, DecodeFailure> openFrames(
    std::span<const std::uint8_t> bytes) {
    // This refers to the caller's bytes and copies nothing: they must outlive the decoder returned
    // from here, which reads them again for each frame.
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options{};
    if (!WebPAnimDecoderOptionsInit(&options))
        return DecodeFailure{DecodeFailure::Damaged, "libwebp does not match its header"};
    // Bytes in the order B, G, R, A are 0xAARRGGBB when read as a little-endian 32-bit number, so
    // a canvas can be copied into the pixels as it is. This mode also leaves the colours
    // unmultiplied by alpha.
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    AnimationDecoder decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) return DecodeFailure{DecodeFailure::Damaged, "its structure cannot be read"};
    WebPAnimInfo info{};
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info))
        return DecodeFailure{DecodeFailure::Damaged, "its structure cannot be read"};
    if (!decodable(info.canvas_width, info.canvas_height))
        return DecodeFailure{DecodeFailure::TooLarge, {}, info.canvas_width, info.canvas_height};
    return std::pair{std::move(decoder), info};
}

// The first frame or every frame, each composed on the canvas as the format defines, stacked.
Decoded decodeFrames(std::span<const std::uint8_t> bytes, bool everyFrame,
                     const FrameProgress& frameDone = {}) {
    auto opened = openFrames(bytes);
    if (auto* failure = std::get_if<DecodeFailure>(&opened)) return *failure;
    auto& [decoder, info] = std::get<std::pair<AnimationDecoder, WebPAnimInfo>>(opened);
    // At least one frame is asked for, so a count of zero ends as a failure to decode the first
    // frame and not as an empty picture.
    const std::uint32_t frames = everyFrame ? std::max<std::uint32_t>(info.frame_count, 1) : 1;
    // The stacked height is what has to fit: 20 frames of 500 x 300 are tested as 500 x 6000. The
    // product is made in 64 bits, after the frame count has passed its own limit.
    if (frames > kMostFrames ||
        !decodable(info.canvas_width, std::int64_t{info.canvas_height} * frames))
        return DecodeFailure{DecodeFailure::TooLarge,
                             {},
                             info.canvas_width,
                             std::int64_t{info.canvas_height} * frames};
    DecodedImage image;
    image.width = static_cast<int>(info.canvas_width);
    // The height stays that of one frame, although the pixels hold all of them. With frames of 500
    // x 300, the third (k = 2) starts at pixel 300,000.
    image.height = static_cast<int>(info.canvas_height);
    const std::size_t framePixels = static_cast<std::size_t>(image.width) * image.height;
    image.pixels.resize(framePixels * frames);
    int ended = 0;
    for (std::uint32_t k = 0; k < frames; ++k) {
        std::uint8_t* frame = nullptr;
        int timestamp = 0;  // when the frame ends
        if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp))
            return DecodeFailure{DecodeFailure::Damaged,
                                 k == 0 ? "its first frame cannot be decoded"
                                        : "frame " + std::to_string(k + 1) + " cannot be decoded"};
        // The canvas belongs to the decoder, which draws the next frame over it, so each frame is
        // copied before the next call.
        std::memcpy(image.pixels.data() + k * framePixels, frame, framePixels * 4);
        if (frameDone) frameDone();
        if (everyFrame) {
            // Timestamps count from the start of the animation, so a delay is the difference of
            // two. Ends at 40, 45 and 245 give 40, 5 and 200, of which the 5 is stored as 100;
            // `ended` keeps the file's own 45, so the lengthened delay does not shift the next
            // one.
            const int delay = timestamp - ended;
            image.frameDelays.push_back(delay <= 10 ? 100 : delay);
            ended = timestamp;
        }
    }
    // This demuxer is the decoder's own: it is borrowed while the decoder lives and is not deleted
    // here.
    image.iccProfile = profileOf(WebPAnimDecoderGetDemuxer(decoder.get()));
    return image;
}

// A still picture: its one frame, found by the demuxer, decoded once straight into the picture
// (the animation decoder would hold two canvases of its own beside it).
Decoded decodeStill(std::span<const std::uint8_t> bytes) {
    const WebPData data{bytes.data(), bytes.size()};
    const LibraryOwner<WebPDemuxer, WebPDemuxDelete> demuxer(WebPDemux(&data));
    if (!demuxer) return DecodeFailure{DecodeFailure::Damaged, "its structure cannot be read"};
    const std::uint32_t width = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
    if (!decodable(width, height)) return DecodeFailure{DecodeFailure::TooLarge, {}, width, height};
    WebPIterator frame{};
    if (!WebPDemuxGetFrame(demuxer.get(), 1, &frame))
        return DecodeFailure{DecodeFailure::Damaged, "its picture cannot be found"};
    // Releases the iterator on every return below. Being declared after the demuxer, it is
    // destroyed first, while the demuxer the iterator refers to still exists.
    const struct ReleaseFrame {
        WebPIterator& frame;
        ~ReleaseFrame() { WebPDemuxReleaseIterator(&frame); }
    } releaseFrame{frame};
    // A still picture's frame is its whole canvas.
    if (frame.width != static_cast<int>(width) || frame.height != static_cast<int>(height) ||
        frame.x_offset != 0 || frame.y_offset != 0)
        return DecodeFailure{DecodeFailure::Damaged, "its picture does not fill its canvas"};
    DecodedImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    // A size within the limits can still be more than the memory at hand; that is reported as too
    // large instead of leaving as an exception.
    try {
        image.pixels.resize(static_cast<std::size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return DecodeFailure{DecodeFailure::TooLarge, {}, width, height};
    }
    // Rows are written without gaps, four bytes a pixel. The buffer fits exactly because the frame
    // was found to be as large as the canvas.
    if (!WebPDecodeBGRAInto(frame.fragment.bytes, frame.fragment.size,
                            reinterpret_cast<std::uint8_t*>(image.pixels.data()),
                            image.pixels.size() * 4, static_cast<int>(width) * 4))
        return DecodeFailure{DecodeFailure::Damaged, "its pixels cannot be decoded"};
    image.iccProfile = profileOf(demuxer.get());
    return image;
}

}  // namespace

Decoded decodeWebp(std::span<const std::uint8_t> bytes, int scale) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        return DecodeFailure{DecodeFailure::Damaged, "its header cannot be read"};
    Decoded decoded = features.has_animation ? decodeFrames(bytes, false) : decodeStill(bytes);
    auto* image = std::get_if<DecodedImage>(&decoded);
    // A failure passes through unchanged, and so does a picture whose sides `scale` does not
    // divide: 1001 x 600 at 2 comes back at full size, so the caller must read the size from the
    // result.
    if (!image || scale <= 1 || image->width % scale != 0 || image->height % scale != 0)
        return decoded;
    // Made smaller in linear light, as a JPEG is (libwebp's own scaling averages encoded values).
    DecodedImage smaller;
    smaller.width = image->width / scale;
    smaller.height = image->height / scale;
    smaller.iccProfile = std::move(image->iccProfile);
    smaller.pixels.resize(static_cast<std::size_t>(smaller.width) * smaller.height);
    const std::span<const std::uint32_t> pixels(image->pixels);
    // A band is the `scale` full rows that become one small row: at 1000 pixels wide and a scale
    // of 4, 4000 pixels are reduced to 250.
    const std::size_t band = static_cast<std::size_t>(image->width) * scale;
    for (int y = 0; y < smaller.height; ++y)
        reduceBand(pixels.subspan(y * band, band), image->width, scale,
                   std::span(smaller.pixels)
                       .subspan(static_cast<std::size_t>(y) * smaller.width, smaller.width));
    return smaller;
}

// A still picture takes the animation path here too, so it comes back with one entry in its frame
// delays, unlike from decodeWebp, which leaves them empty.
Decoded decodeWebpFrames(std::span<const std::uint8_t> bytes, const FrameProgress& frameDone) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        return DecodeFailure{DecodeFailure::Damaged, "its header cannot be read"};
    return decodeFrames(bytes, true, frameDone);
}

}  // namespace kromatex::codecs
