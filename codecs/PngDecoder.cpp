#include "PngDecoder.h"

#include <spng.h>

#include <memory>
#include <new>

namespace kromatex::codecs {

namespace {

struct ContextDeleter {
    void operator()(spng_ctx* context) const noexcept { spng_ctx_free(context); }
};

DecodeFailure damaged(int error) {
    return {DecodeFailure::Damaged, spng_strerror(error)};
}

}  // namespace

Decoded decodePng(std::span<const std::uint8_t> bytes) {
    const std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(0));
    if (!context) return DecodeFailure{DecodeFailure::Damaged, "no memory for the decoder"};
    int error = spng_set_png_buffer(context.get(), bytes.data(), bytes.size());
    spng_ihdr header{};
    if (error == 0) error = spng_get_ihdr(context.get(), &header);
    if (error != 0) return damaged(error);
    if (!decodable(header.width, header.height))
        return DecodeFailure{DecodeFailure::TooLarge, {}, header.width, header.height};
    std::size_t size = 0;
    error = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size);
    if (error != 0) return damaged(error);
    DecodedImage image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    if (size != std::size_t{header.width} * header.height * 4)
        return DecodeFailure{DecodeFailure::Damaged, "it decodes to another size than its own"};
    try {
        image.pixels.resize(size / 4);
    } catch (const std::bad_alloc&) {
        return DecodeFailure{DecodeFailure::TooLarge, {}, header.width, header.height};
    }
    error = spng_decode_image(context.get(), image.pixels.data(), size, SPNG_FMT_RGBA8,
                              SPNG_DECODE_TRNS);
    if (error != 0) return damaged(error);
    for (std::uint32_t& pixel : image.pixels)  // R, G, B, A in memory to ours
        pixel = (pixel & 0xFF00FF00u) | (pixel & 0xFF) << 16 | (pixel >> 16 & 0xFF);
    image.grey = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                 header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    return image;
}

}  // namespace kromatex::codecs
