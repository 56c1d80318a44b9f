#include "PngDecoder.h"

#include "LibraryOwner.h"

#include <spng.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace kromatex::codecs {

namespace {

DecodeFailure damaged(int error) {
    return {DecodeFailure::Damaged, spng_strerror(error)};
}

std::uint32_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A file that ends inside the data of an IDAT chunk, as one whose last IDAT holds what came and
// that ends there: libspng reads a chunk whole, and would show none of that chunk's rows. None
// for a file that does not end so.
std::optional<std::vector<std::uint8_t>> endedWhereItIsCut(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kSignature = 8, kChunkHeader = 8;
    std::size_t at = kSignature;
    while (at + kChunkHeader <= bytes.size()) {
        const std::uint64_t length = bigEndian(bytes, at);
        if (at + kChunkHeader + length + 4 <= bytes.size()) {
            at += kChunkHeader + length + 4;
            continue;
        }
        if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) != 0) return std::nullopt;
        std::vector<std::uint8_t> ended(bytes.begin(),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(at));
        const auto data = bytes.subspan(at + kChunkHeader);
        putBigEndian(ended, static_cast<std::uint32_t>(data.size()));
        const std::size_t typed = ended.size();
        ended.insert(ended.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), bytes.end());
        putBigEndian(ended, static_cast<std::uint32_t>(crc32(
                                0, ended.data() + typed, static_cast<uInt>(ended.size() - typed))));
        constexpr std::uint8_t kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        ended.insert(ended.end(), std::begin(kEnd), std::end(kEnd));
        return ended;
    }
    return std::nullopt;
}

}  // namespace

Decoded decodePng(std::span<const std::uint8_t> file, const PixelMemory& memory) {
    const std::optional<std::vector<std::uint8_t>> ended = endedWhereItIsCut(file);
    const std::span<const std::uint8_t> bytes = ended ? *ended : file;
    const LibraryOwner<spng_ctx, spng_ctx_free> context(spng_ctx_new(0));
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
    if (size != std::size_t{header.width} * header.height * 4)
        return DecodeFailure{DecodeFailure::Damaged, "it decodes to another size than its own"};
    DecodedImage image;
    const std::span<std::uint32_t> pixels =
        image.allocate(static_cast<int>(header.width), static_cast<int>(header.height), memory);
    if (pixels.empty())
        return DecodeFailure{DecodeFailure::TooLarge, {}, header.width, header.height};
    // Row by row, so that a file that ends before its pixels do shows the rows that came, the
    // rest transparent, as browsers show it; an interlaced one's rows come in passes, and it is
    // refused then.
    error = spng_decode_image(context.get(), nullptr, 0, SPNG_FMT_RGBA8,
                              SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    if (error != 0) return damaged(error);
    const std::size_t rowBytes = std::size_t{header.width} * 4;
    std::uint32_t rows = 0;  // decoded whole
    do {
        spng_row_info row{};
        error = spng_get_row_info(context.get(), &row);
        if (error == 0)
            error = spng_decode_row(
                context.get(), pixels.data() + std::size_t{row.row_num} * header.width, rowBytes);
        if (error == 0 || error == SPNG_EOI) ++rows;
    } while (error == 0);
    if (error != SPNG_EOI || ended) {
        if (rows == 0 || header.interlace_method != SPNG_INTERLACE_NONE) return damaged(error);
        image.cutShort = true;
    }
    for (std::uint32_t& pixel : pixels)  // R, G, B, A in memory to ours
        pixel = (pixel & 0xFF00FF00u) | (pixel & 0xFF) << 16 | (pixel >> 16 & 0xFF);
    image.grey = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                 header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    return image;
}

}  // namespace kromatex::codecs
