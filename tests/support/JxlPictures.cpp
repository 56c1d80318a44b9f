/*
 * Makes a JPEG XL file in memory with libjxl's encoder. The calls run in stages: the picture's
 * basic info and colours, the extra channels' descriptions, the frame settings, the frames
 * themselves, then the closing of the input and the collecting of the output. Failed steps go
 * through one check that throws, and the owning pointer destroys the encoder on that way out too.
 */
#include "JxlPictures.h"

#include <jxl/encode.h>

#include <memory>
#include <stdexcept>

namespace kromatex::testing {

namespace {

void check(JxlEncoderStatus status, const char* step) {
    if (status != JXL_ENC_SUCCESS) throw std::runtime_error(std::string("libjxl: ") + step);
}

struct EncoderDeleter {
    void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};

}  // namespace

std::vector<std::uint8_t> jxlPicture(const JxlShape& shape) {
    const std::unique_ptr<JxlEncoder, EncoderDeleter> encoder(JxlEncoderCreate(nullptr));
    if (!encoder) throw std::runtime_error("libjxl: no encoder");
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = info.ysize = shape.side;
    info.bits_per_sample = 8;
    // libjxl refuses lossless frames unless the picture keeps its original profile, so this must
    // agree with the lossless setting below.
    info.uses_original_profile = JXL_TRUE;
    // Alpha is itself an extra channel and takes index 0: alpha with extra = 2 gives 3 channels,
    // and the others start at index 1.
    info.num_extra_channels = (shape.alpha ? 1 : 0) + shape.extra;
    if (shape.alpha) info.alpha_bits = 8;
    if (shape.frames > 1) {
        info.have_animation = JXL_TRUE;
        info.animation.tps_numerator = 100;
        info.animation.tps_denominator = 1;
    }
    check(JxlEncoderSetBasicInfo(encoder.get(), &info), "basic info");
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    check(JxlEncoderSetColorEncoding(encoder.get(), &srgb), "colours");
    const std::uint32_t firstExtra = shape.alpha ? 1 : 0;
    for (std::uint32_t k = 0; k < shape.extra; ++k) {
        JxlExtraChannelInfo channel;
        JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_OPTIONAL, &channel);
        channel.bits_per_sample = 8;
        check(JxlEncoderSetExtraChannelInfo(encoder.get(), firstExtra + k, &channel),
              "extra channel");
    }
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    check(JxlEncoderSetFrameLossless(settings, JXL_TRUE), "lossless");
    check(JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 1), "effort");
    JxlFrameHeader header;
    JxlEncoderInitFrameHeader(&header);
    header.duration = 1;
    // The buffers must match the frame, not the picture: layer = 16 in a picture of 64 needs 256
    // pixels, 1024 bytes with alpha.
    const std::uint32_t side = shape.layer ? shape.layer : shape.side;
    if (shape.layer) {
        header.layer_info.have_crop = JXL_TRUE;
        header.layer_info.xsize = header.layer_info.ysize = shape.layer;
    }
    const std::uint32_t colours = shape.alpha ? 4 : 3;
    // Alpha travels interleaved as the fourth colour byte; the other extra channels each get a
    // plane of their own.
    const JxlPixelFormat format{colours, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const JxlPixelFormat oneChannel{1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const std::size_t pixels = std::size_t{side} * side;
    const std::vector<std::uint8_t> frame(pixels * colours, 0x40), plane(pixels, 0x80);
    for (std::size_t n = 0; n < shape.frames; ++n) {
        check(JxlEncoderSetFrameHeader(settings, &header), "frame header");
        check(JxlEncoderAddImageFrame(settings, &format, frame.data(), frame.size()), "frame");
        for (std::uint32_t k = 0; k < shape.extra; ++k)
            check(JxlEncoderSetExtraChannelBuffer(settings, &oneChannel, plane.data(), plane.size(),
                                                  firstExtra + k),
                  "extra channel's plane");
    }
    // Without this the encoder would go on expecting frames and not finish the file.
    JxlEncoderCloseInput(encoder.get());
    std::vector<std::uint8_t> file(1 << 16);
    std::size_t used = 0;
    for (;;) {
        // Worked out anew each round, since the resize below may move the buffer.
        std::uint8_t* next = file.data() + used;
        std::size_t left = file.size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &left);
        used = static_cast<std::size_t>(next - file.data());
        // A full buffer is no failure: 65536 bytes become 131072 and the encoder goes on after the
        // bytes used. Other states end the loop, and check throws unless it is success.
        if (status != JXL_ENC_NEED_MORE_OUTPUT) {
            check(status, "output");
            break;
        }
        file.resize(file.size() * 2);
    }
    file.resize(used);
    return file;
}

}  // namespace kromatex::testing
