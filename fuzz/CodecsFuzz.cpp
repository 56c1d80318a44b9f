// Feeds the decoders the program brings (JPEG, PNG, GIF, TIFF, bitmaps, WebP, HEIF, AVIF, JPEG XL)
// and the colour profile conversion arbitrary bytes, the way the decoder process reaches them:
// through the file's description. They must answer without a fault, and what they answer must
// hold together.
#include "BmpDecoder.h"
#include "CheckedArithmetic.h"
#include "CodedColorsProfile.h"
#include "GifDecoder.h"
#include "HeifDecoder.h"
#include "JpegDecoder.h"
#include "JxlDecoder.h"
#include "PictureDescription.h"
#include "PngDecoder.h"
#include "SrgbConversion.h"
#include "TiffDecoder.h"
#include "WebpDecoder.h"
#include "Require.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The description's kind routes the bytes to one decoder, whose answer is left in `decoded` for
// the common checks at the end. A decoder may refuse the input: the checks apply only where it
// gave an image.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kromatex;
    const std::span<const std::uint8_t> bytes(data, size);
    const formats::PictureDescription description = formats::describePicture(bytes);
    // A profile is tried on the kinds that carry one, and on the bytes themselves.
    std::vector<std::uint32_t> pixels = {0xFF102030, 0x80FFFFFF, 0x00000000};
    // The conversions work in place on the same three pixels, so each starts from the colours the
    // one before it left.
    if (description.profile)
        if (auto toSrgb = codecs::SrgbConversion::of(description.profile->bytes,
                                                     description.profile->deflated))
            toSrgb->convert(pixels);
    // Here the whole input stands in for an ICC profile, so the profile reader is reached even
    // when the bytes are no known picture.
    if (auto toSrgb = codecs::SrgbConversion::of(bytes, false)) toSrgb->convert(pixels);
    if (auto toSrgb = codecs::SrgbConversion::of(bytes, false, codecs::StoredColors::Grey))
        toSrgb->convert(pixels);
    // The alpha is the top byte: 0x80FFFFFF must still give 0x80 after every conversion so far.
    // This has to come before the inks, which overwrite the first two pixels with opaque ones.
    require(pixels[2] >> 24 == 0 && pixels[1] >> 24 == 0x80, "alpha stays");
    if (auto toSrgb = codecs::SrgbConversion::of(bytes, false, codecs::StoredColors::Cmyk)) {
        // Two pixels of four inks each.
        const std::uint8_t inks[8] = {0, 0, 0, 0, 255, 128, 0, 255};
        toSrgb->convertInks(inks, pixels);  // of the first two pixels
        require(pixels[0] >> 24 == 0xFF && pixels[1] >> 24 == 0xFF, "inks become opaque pixels");
    }
    codecs::Decoded decoded;
    // The scale a page would ask for (1, 2, 4 or 8), taken from the input's last byte.
    const int scale = 1 << (size > 0 ? data[size - 1] % 4 : 0);
    // Pictures of many millions of pixels (a GIF's frames together) only take the fuzzer's time.
    const std::uint64_t frames =
        description.kind == formats::PictureKind::Gif ? description.frameCount : 1;
    // A product that overflows counts as too large. The limit is 16,777,216: a picture of 4096 x
    // 4096 is still decoded, while a GIF of 1000 x 1000 is skipped from 17 frames on. A file that
    // declares no size is not held back here.
    if (description.size &&
        formats::checkedProduct({static_cast<std::uint64_t>(description.size->width),
                                 static_cast<std::uint64_t>(description.size->height), frames})
                .value_or(UINT64_MAX) > (1 << 24))
        return 0;
    if (description.kind == formats::PictureKind::Jpeg) {
        decoded = codecs::decodeJpeg(
            bytes, scale,
            description.profile ? description.profile->bytes : std::vector<std::uint8_t>{});
        // At scale 4 a picture 1600 wide may come back 400 or 1600 wide. One of 1601, which 4 does
        // not divide, passes only at its full width.
        if (auto* image = std::get_if<codecs::DecodedImage>(&decoded); image && description.size)
            require(image->width * static_cast<std::int64_t>(scale) == description.size->width ||
                        image->width == description.size->width,
                    "a JPEG is decoded at its size, or that size made smaller by the scale");
    } else if (description.kind == formats::PictureKind::WebP ||
               description.kind == formats::PictureKind::JpegXl ||
               description.kind == formats::PictureKind::Gif) {
        // Every frame, then the first alone.
        const formats::PictureKind kind = description.kind;
        // The pointer looks into `decoded`, so it must not be used once the next decoding replaces
        // the value. All frames share one pixel buffer: 10 x 10 with three delays needs 300
        // pixels. A picture without delays counts as one frame.
        if (auto* frames = std::get_if<codecs::DecodedImage>(
                &(decoded = kind == formats::PictureKind::WebP ? codecs::decodeWebpFrames(bytes)
                            : kind == formats::PictureKind::Gif
                                ? codecs::decodeGifFrames(bytes, description.frameCount)
                                : codecs::decodeJxlFrames(bytes))))
            require(
                frames->pixels.size() == static_cast<std::size_t>(frames->width) * frames->height *
                                             std::max<std::size_t>(frames->frameDelays.size(), 1),
                "every frame's pixels are there");
        // This must replace the result with all the frames, because the common check at the end
        // expects width times height pixels, with no factor for frames.
        decoded = kind == formats::PictureKind::WebP  ? codecs::decodeWebp(bytes, scale)
                  : kind == formats::PictureKind::Gif ? codecs::decodeGif(bytes)
                                                      : codecs::decodeJxl(bytes);
        // Only the GIF is compared with the header: a WebP was asked for at a scale and may be
        // smaller.
        if (auto* image = std::get_if<codecs::DecodedImage>(&decoded);
            image && kind == formats::PictureKind::Gif && description.size)
            require(image->width == description.size->width &&
                        image->height == description.size->height,
                    "a GIF is decoded at the size of its screen");
    } else if (description.kind == formats::PictureKind::Heif ||
               description.kind == formats::PictureKind::Avif) {
        decoded = codecs::decodeHeif(bytes);
    } else if (description.kind == formats::PictureKind::Png) {
        decoded = codecs::decodePng(bytes);
        if (auto* image = std::get_if<codecs::DecodedImage>(&decoded); image && description.size)
            require(image->width == description.size->width &&
                        image->height == description.size->height,
                    "a PNG is decoded at the size its header says");
        // Without an embedded profile, one is made from the PNG's colour chunks and stored in the
        // image, so that the conversion at the end runs on it.
        if (auto* image = std::get_if<codecs::DecodedImage>(&decoded);
            image && !description.profile)
            image->iccProfile = codecs::profileOfPngColours(description.pngColours, image->grey);
    } else if ((description.kind == formats::PictureKind::Icon ||
                description.kind == formats::PictureKind::Cursor) &&
               !description.problem) {
        // The offset and size can be relied on to lie within the file only where the description
        // has no problem, which the condition above makes sure of; a subspan past the end would be
        // undefined.
        decoded = codecs::decodeIconImage(
            bytes.subspan(description.bestImageAt, description.bestImageSize));
    } else if (description.kind == formats::PictureKind::Bitmap ||
               description.kind == formats::PictureKind::Tiff) {
        const bool bitmap = description.kind == formats::PictureKind::Bitmap;
        decoded = bitmap ? codecs::decodeBmp(bytes) : codecs::decodeTiff(bytes);
        if (auto* image = std::get_if<codecs::DecodedImage>(&decoded);
            image && bitmap && description.size)
            require(image->width == description.size->width &&
                        image->height == description.size->height,
                    "a bitmap is decoded at the size its header says");
    } else {
        // Metafiles, unknown kinds, and icons or cursors with a problem end here, with nothing
        // decoded.
        return 0;
    }
    if (auto* image = std::get_if<codecs::DecodedImage>(&decoded)) {
        // From here on the checks are the same for every decoder, and `decoded` holds a single
        // picture.
        require(codecs::decodable(image->width, image->height), "a decoded picture has pixels");
        require(image->pixels.size() == static_cast<std::size_t>(image->width) * image->height,
                "every pixel is there");
        // The profile is read for the kind of colours the image stores, grey or RGB. It is passed
        // as not deflated, unlike the one taken straight from a PNG's description.
        if (auto toSrgb = codecs::SrgbConversion::of(
                image->iccProfile, false,
                image->grey ? codecs::StoredColors::Grey : codecs::StoredColors::Rgb))
            toSrgb->convert(image->pixels);
    }
    // Refused and skipped inputs return 0 as well; a failure shows itself through `require` or a
    // fault, not through this value.
    return 0;
}
