#include "WebpEncoder.h"

#include "LibraryOwner.h"

#include <algorithm>
#include <limits>

#include <webp/encode.h>
#include <webp/mux.h>

namespace kromatex::codecs {

namespace {

// Clears libwebp's output however its use ends.
struct OwnedData {
    WebPData data;
    OwnedData() { WebPDataInit(&data); }
    ~OwnedData() { WebPDataClear(&data); }
    OwnedData(const OwnedData&) = delete;
    OwnedData& operator=(const OwnedData&) = delete;
};

}  // namespace

struct WebpAnimation::Encoder {
    LibraryOwner<WebPAnimEncoder, WebPAnimEncoderDelete> encoder;
    WebPConfig config;
    int width, height;
    int elapsed = 0;  // milliseconds, when the next frame starts, as libwebp counts them
};

WebpAnimation::WebpAnimation(std::unique_ptr<Encoder> encoder) : encoder_(std::move(encoder)) {}
WebpAnimation::~WebpAnimation() = default;

std::variant<std::unique_ptr<WebpAnimation>, std::string> WebpAnimation::start(int width,
                                                                               int height,
                                                                               int plays) {
    if (width < 1 || height < 1 || width > kMostSide || height > kMostSide)
        return "a WebP picture is at most " + std::to_string(kMostSide) + " pixels a side";
    WebPAnimEncoderOptions options;
    auto encoder = std::make_unique<Encoder>();
    // The fastest lossless preset: on the 45 frames of a page 720 x 539 pixels it took a quarter
    // of the next one's time, for a file no larger.
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&encoder->config) ||
        !WebPConfigLosslessPreset(&encoder->config, 0))
        return std::string("libwebp does not match its header");
    // The file holds a loop count of 16 bits: more plays than it can say are the most it can.
    options.anim_params.loop_count = std::clamp(plays, 0, kMostPlays);
    options.anim_params.bgcolor = 0xFF000000;
    encoder->encoder.reset(WebPAnimEncoderNew(width, height, &options));
    if (!encoder->encoder) return std::string("no memory for the WebP encoder");
    encoder->width = width;
    encoder->height = height;
    return std::unique_ptr<WebpAnimation>(new WebpAnimation(std::move(encoder)));
}

std::optional<std::string> WebpAnimation::addFrame(std::span<const std::uint32_t> pixels,
                                                   int delay) {
    Encoder& e = *encoder_;
    if (pixels.size() != static_cast<std::size_t>(e.width) * e.height)
        return "a frame of another size than the picture's";
    // A frame's duration is 24 bits of milliseconds in the file, and libwebp times the frames
    // in an int of milliseconds from the start.
    const int duration = std::clamp(delay, 1, kLongestDelay);
    if (e.elapsed > std::numeric_limits<int>::max() - duration)
        return "the animation lasts longer than a WebP picture can time (about 24 days)";
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return "libwebp does not match its header";
    picture.use_argb = 1;
    picture.width = e.width;
    picture.height = e.height;
    // libwebp reads the frame where it lies; the pixels are the caller's.
    picture.argb = const_cast<std::uint32_t*>(pixels.data());
    picture.argb_stride = e.width;
    const bool added = WebPAnimEncoderAdd(e.encoder.get(), &picture, e.elapsed, &e.config);
    const std::string why = added ? "" : WebPAnimEncoderGetError(e.encoder.get());
    picture.argb = nullptr;  // not libwebp's to free
    WebPPictureFree(&picture);
    if (!added) return "the WebP encoder: " + why;
    e.elapsed += duration;
    return std::nullopt;
}

std::variant<std::vector<std::uint8_t>, std::string> WebpAnimation::finish(std::string_view xmp) {
    Encoder& e = *encoder_;
    OwnedData encoded, assembled;
    if (!WebPAnimEncoderAdd(e.encoder.get(), nullptr, e.elapsed, nullptr) ||
        !WebPAnimEncoderAssemble(e.encoder.get(), &encoded.data))
        return "the WebP encoder: " + std::string(WebPAnimEncoderGetError(e.encoder.get()));
    const LibraryOwner<WebPMux, WebPMuxDelete> mux(WebPMuxCreate(&encoded.data, 0));
    const WebPData metadata{reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size()};
    if (!mux || WebPMuxSetChunk(mux.get(), "XMP ", &metadata, 1) != WEBP_MUX_OK ||
        WebPMuxAssemble(mux.get(), &assembled.data) != WEBP_MUX_OK)
        return std::string("the WebP picture cannot be put together");
    // The frames as encoded are in the assembled file now: one copy of the page fewer is held
    // while it is handed over.
    WebPDataClear(&encoded.data);
    return std::vector<std::uint8_t>(assembled.data.bytes,
                                     assembled.data.bytes + assembled.data.size);
}

}  // namespace kromatex::codecs
