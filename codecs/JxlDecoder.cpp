#include "JxlDecoder.h"

#include "CheckedArithmetic.h"
#include "DecodeMemory.h"
#include "LibraryOwner.h"

#define JXL_STATIC_DEFINE
#define JXL_THREADS_STATIC_DEFINE
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <memory>
#include <new>

namespace kromatex::codecs {

namespace {

DecodeFailure damaged(const char* why) {
    return {DecodeFailure::Damaged, why};
}

// The layers of a file, read from their frame headers with composition off, their pixels passed
// over: a still picture or an animation's frame may be composed of layers larger than the
// picture, which the decode with composition never reports. (libjxl reports regular frames so;
// its reference-only frames stay out of sight.)
struct Layers {
    std::uint64_t canvas = 0;                           // the picture's pixels
    std::uint32_t largestWidth = 0, largestHeight = 0;  // the layer of the most pixels
    std::uint64_t largest = 0;                          // its pixels
    std::uint64_t channels = 0;  // colour and extra channels (alpha among them) of every pixel
};

std::optional<Layers> layersOf(std::span<const std::uint8_t> bytes) {
    const LibraryOwner<JxlDecoder, JxlDecoderDestroy> decoder(JxlDecoderCreate(nullptr));
    if (!decoder ||
        JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FRAME) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetCoalescing(decoder.get(), JXL_FALSE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
        return std::nullopt;
    JxlDecoderCloseInput(decoder.get());
    Layers layers;
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
            case JXL_DEC_BASIC_INFO: {
                JxlBasicInfo info{};
                if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                    return std::nullopt;
                layers.canvas =
                    formats::checkedProduct({info.xsize, info.ysize}).value_or(UINT64_MAX);
                layers.channels = std::uint64_t{info.num_color_channels} + info.num_extra_channels;
                break;
            }
            case JXL_DEC_FRAME: {
                JxlFrameHeader header{};
                if (JxlDecoderGetFrameHeader(decoder.get(), &header) != JXL_DEC_SUCCESS)
                    return std::nullopt;
                const std::uint64_t pixels =
                    formats::checkedProduct({header.layer_info.xsize, header.layer_info.ysize})
                        .value_or(UINT64_MAX);
                if (pixels > layers.largest) {
                    layers.largest = pixels;
                    layers.largestWidth = header.layer_info.xsize;
                    layers.largestHeight = header.layer_info.ysize;
                }
                break;
            }
            case JXL_DEC_SUCCESS:
                return layers;
            default:  // damage, which the decode itself tells of
                return std::nullopt;
        }
    }
}

// A frame's delay in milliseconds as browsers show it (100 for 10 or less), from its duration in
// the animation's ticks.
int delayOf(const JxlFrameHeader& header, const JxlBasicInfo& info) {
    if (!info.have_animation || info.animation.tps_numerator == 0) return 100;
    const std::uint64_t delay = std::uint64_t{header.duration} * 1000 *
                                info.animation.tps_denominator / info.animation.tps_numerator;
    return delay <= 10 ? 100 : static_cast<int>(std::min<std::uint64_t>(delay, 1u << 30));
}

Decoded decodeFrames(std::span<const std::uint8_t> bytes, bool everyFrame,
                     const FrameProgress& frameDone = {}) {
    // libjxl has no limit of its own on what a small file makes it allocate, and hands its memory
    // manager only its decoder's own structure: the limit comes from the layers' sizes.
    if (const auto layers = layersOf(bytes)) {
        // The largest layer or the picture, whichever holds more, as the decode's rule counts.
        const auto held =
            jxlDecoderBytes(std::max(layers->largest, layers->canvas), layers->channels);
        if (!held || *held > kMostDecoderBytes)
            return DecodeFailure{
                DecodeFailure::TooLarge, {}, layers->largestWidth, layers->largestHeight};
    }
    const LibraryOwner<JxlDecoder, JxlDecoderDestroy> decoder(JxlDecoderCreate(nullptr));
    const LibraryOwner<void, JxlThreadParallelRunnerDestroy> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!decoder || !runner) return damaged("no memory for the decoder");
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                     JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
        return damaged("libjxl does not take the file");
    JxlDecoderCloseInput(decoder.get());
    // 8 bits a channel, red, green, blue and alpha, straight: swapped to our order afterwards.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info{};
    DecodedImage image;
    std::size_t framePixels = 0, frames = 0;
    // The frames so far, stacked.
    const auto framesHeight = [&] {
        return std::int64_t{image.height} * static_cast<std::int64_t>(frames);
    };
    const auto framesTooLarge = [&] {
        return DecodeFailure{DecodeFailure::TooLarge, {}, image.width, image.height, frames};
    };
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
            case JXL_DEC_BASIC_INFO: {
                if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                    return damaged("its header cannot be read");
                // The sides as shown: libjxl applies the orientation.
                const bool turned = info.orientation > JXL_ORIENT_ROTATE_180;
                const std::int64_t width = turned ? info.ysize : info.xsize;
                const std::int64_t height = turned ? info.xsize : info.ysize;
                if (!decodable(width, height))
                    return DecodeFailure{DecodeFailure::TooLarge, {}, width, height};
                image.width = static_cast<int>(width);
                image.height = static_cast<int>(height);
                framePixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
                break;
            }
            case JXL_DEC_COLOR_ENCODING: {
                std::size_t size = 0;
                if (JxlDecoderGetICCProfileSize(decoder.get(), &format,
                                                JXL_COLOR_PROFILE_TARGET_DATA,
                                                &size) == JXL_DEC_SUCCESS &&
                    size > 0) {
                    image.iccProfile.resize(size);
                    if (JxlDecoderGetColorAsICCProfile(
                            decoder.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA,
                            image.iccProfile.data(), size) != JXL_DEC_SUCCESS)
                        image.iccProfile.clear();
                }
                image.grey = info.num_color_channels == 1;
                break;
            }
            case JXL_DEC_FRAME: {
                JxlFrameHeader header{};
                if (JxlDecoderGetFrameHeader(decoder.get(), &header) != JXL_DEC_SUCCESS)
                    return damaged("a frame's header cannot be read");
                ++frames;
                if (frames > kMostFrames || !decodable(image.width, framesHeight()))
                    return framesTooLarge();
                if (everyFrame) image.frameDelays.push_back(delayOf(header, info));
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                std::size_t size = 0;
                if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) !=
                        JXL_DEC_SUCCESS ||
                    size != framePixels * 4)
                    return damaged("its frames do not fill its picture");
                try {
                    image.pixels.resize(framePixels * frames);
                } catch (const std::bad_alloc&) {
                    return framesTooLarge();
                }
                if (JxlDecoderSetImageOutBuffer(decoder.get(), &format,
                                                image.pixels.data() + framePixels * (frames - 1),
                                                size) != JXL_DEC_SUCCESS)
                    return damaged("libjxl does not take the picture's buffer");
                break;
            }
            case JXL_DEC_FULL_IMAGE:
                if (frameDone) frameDone();
                if (everyFrame) break;
                [[fallthrough]];
            case JXL_DEC_SUCCESS: {
                if (image.pixels.empty()) return damaged("it holds no frame");
                for (std::uint32_t& pixel : image.pixels)  // R, G, B, A in memory to ours
                    pixel = (pixel & 0xFF00FF00u) | (pixel & 0xFF) << 16 | (pixel >> 16 & 0xFF);
                if (!everyFrame || frames == 1) image.frameDelays.clear();
                return image;
            }
            case JXL_DEC_NEED_MORE_INPUT:
                return damaged("the file is cut short");
            default:
                return damaged("its data cannot be decoded");
        }
    }
}

}  // namespace

Decoded decodeJxl(std::span<const std::uint8_t> bytes) {
    return decodeFrames(bytes, false);
}

Decoded decodeJxlFrames(std::span<const std::uint8_t> bytes, const FrameProgress& frameDone) {
    return decodeFrames(bytes, true, frameDone);
}

}  // namespace kromatex::codecs
