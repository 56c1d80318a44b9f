/*
 * Turns the bytes of a HEIF file into one DecodedImage through libheif's C interface. Sizes are
 * checked on the image handles first, the primary image and then its auxiliary ones, so that an
 * oversized picture is turned down before its pixels are decoded. The decoded RGBA plane is then
 * repacked into 32-bit pixels, and the colour profile is taken from the primary handle. Failures
 * return early, with each libheif object held by an owner that releases it on the way out.
 */
#include "HeifDecoder.h"

#include "CodedColorsProfile.h"
#include "LibraryOwner.h"

#define LIBHEIF_STATIC_BUILD
#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kromatex::codecs {

namespace {

// A null message becomes empty text, so the failure can be built whatever libheif left in the
// error.
DecodeFailure damaged(const heif_error& error) {
    return {DecodeFailure::Damaged, error.message ? error.message : ""};
}

// The most pixels a side may have, which libheif checks before it allocates: its own default,
// never looser. The pixel limit is the caller's, from the sizes the header reader read.
constexpr int kMostSide = 1 << 15;

}  // namespace

Decoded decodeHeif(std::span<const std::uint8_t> bytes) {
    const LibraryOwner<heif_context, heif_context_free> context(heif_context_alloc());
    if (!context) return DecodeFailure{DecodeFailure::Damaged, "no memory for the decoder"};
    // Set before the read, so that the limit already holds while libheif parses the file.
    heif_context_set_maximum_image_size_limit(context.get(), kMostSide);
    // The context keeps pointing into `bytes` instead of copying them, so they must stay valid
    // until the decode below is done.
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes.data(),
                                                                  bytes.size(), nullptr);
    if (error.code != heif_error_Ok) return damaged(error);
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primary);
    if (error.code != heif_error_Ok) return damaged(error);
    // Declared after the context, so it is released before it.
    const LibraryOwner<heif_image_handle, heif_image_handle_release> handle(primary);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (!decodable(width, height)) return DecodeFailure{DecodeFailure::TooLarge, {}, width, height};
    // The auxiliary images (an alpha image is decoded with the picture) as libheif sees them,
    // each held to the same rule; a grid among them the header reader has sized already.
    std::vector<heif_item_id> auxiliary(static_cast<std::size_t>(
        std::max(heif_image_handle_get_number_of_auxiliary_images(handle.get(), 0), 0)));
    // The filter (0) must match the one in the count above, as the list has room for just that
    // many IDs.
    heif_image_handle_get_list_of_auxiliary_image_IDs(handle.get(), 0, auxiliary.data(),
                                                      static_cast<int>(auxiliary.size()));
    for (const heif_item_id id : auxiliary) {
        heif_image_handle* found = nullptr;
        // An auxiliary image that cannot be opened is skipped; only one that is too large fails
        // the file.
        if (heif_image_handle_get_auxiliary_image_handle(handle.get(), id, &found).code !=
            heif_error_Ok)
            continue;
        const LibraryOwner<heif_image_handle, heif_image_handle_release> image(found);
        const int side = heif_image_handle_get_width(image.get()),
                  other = heif_image_handle_get_height(image.get());
        if (!decodable(side, other)) return DecodeFailure{DecodeFailure::TooLarge, {}, side, other};
    }
    heif_image* decoded = nullptr;
    // The default options apply the turns and mirroring of irot and imir.
    error = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                              heif_chroma_interleaved_RGBA, nullptr);
    if (error.code != heif_error_Ok) return damaged(error);
    const LibraryOwner<heif_image, heif_image_release> image(decoded);
    // The loops below go by the decoded image's own sizes, not the handle's, so they match the
    // plane they read.
    const int shownWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int shownHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // A row needs four bytes a pixel: at 100 pixels wide, a stride under 400 would let the copy
    // read past the row.
    if (!plane || !decodable(shownWidth, shownHeight) || stride < shownWidth * 4)
        return DecodeFailure{DecodeFailure::Damaged, "it decodes to no pixels"};
    DecodedImage result;
    result.width = shownWidth;
    result.height = shownHeight;
    result.pixels.resize(static_cast<std::size_t>(shownWidth) * shownHeight);
    for (int y = 0; y < shownHeight; ++y) {
        // Rows are found by the stride, in bytes, since libheif may pad them beyond the width.
        const std::uint8_t* in = plane + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint32_t* out = result.pixels.data() + static_cast<std::size_t>(y) * shownWidth;
        // Bytes R, G, B, A become 0xAARRGGBB: 11 22 33 FF (hex) gives 0xFF112233, whatever the
        // machine's byte order.
        for (int x = 0; x < shownWidth; ++x, in += 4)
            out[x] = std::uint32_t{in[3]} << 24 | std::uint32_t{in[0]} << 16 |
                     std::uint32_t{in[1]} << 8 | in[2];
    }
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle.get());
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        // The buffer must have its full size before libheif fills it; a failed read empties it
        // again, so no half-written profile is passed on.
        result.iccProfile.resize(heif_image_handle_get_raw_color_profile_size(handle.get()));
        if (heif_image_handle_get_raw_color_profile(handle.get(), result.iccProfile.data()).code !=
            heif_error_Ok)
            result.iccProfile.clear();
    } else if (profile == heif_color_profile_type_nclx) {
        heif_color_profile_nclx* coded = nullptr;
        // Where the box cannot be read, the profile stays empty and the picture is still returned.
        const bool read =
            heif_image_handle_get_nclx_color_profile(handle.get(), &coded).code == heif_error_Ok;
        if (read && coded)
            result.iccProfile =
                profileOfCodedColors(coded->color_primaries, coded->transfer_characteristics);
        heif_nclx_color_profile_free(coded);  // libheif's, even where it gave an error
    }
    return result;
}

}  // namespace kromatex::codecs
