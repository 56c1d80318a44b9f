/*
 * Decodes a TIFF picture held in memory into straight 0xAARRGGBB pixels by libtiff. decodeTiff
 * hands libtiff a MemoryFile through the callbacks below, checks the size of the picture and of
 * its strips or tiles before it allocates, then takes one of two paths: readPlainRgb for plain
 * 8-bit RGB strips, libtiff's RGBA reader for the rest. Both leave the rows in stored order, and
 * premultiplied alpha is divided out afterwards. The MemoryFile carries the read position and the
 * first error, which becomes the text of a failure.
 */
#include "TiffDecoder.h"

#include "DecodeMemory.h"
#include "LibraryOwner.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kromatex::codecs {

namespace {

// The file in memory, as libtiff reads it: through a map of it, and reads where it asks.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    // May stand past the end after a seek; readFile then gives nothing.
    toff_t at = 0;
    std::string firstError;  // libtiff's words of its first error
};

// A read near the end is cut short: with 100 bytes and `at` 90, a request for 20 copies 10 and
// returns 10.
tmsize_t readFile(thandle_t handle, void* into, tmsize_t size) {
    auto& file = *static_cast<MemoryFile*>(handle);
    if (size < 0 || file.at >= file.bytes.size()) return 0;
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(size), file.bytes.size() - file.at);
    std::memcpy(into, file.bytes.data() + file.at, count);
    file.at += count;
    return static_cast<tmsize_t>(count);
}
// The file is opened for reading only, but libtiff does not open one without a write function.
tmsize_t writeNothing(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t seekFile(thandle_t handle, toff_t offset, int whence) {
    auto& file = *static_cast<MemoryFile*>(handle);
    const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.at : file.bytes.size();
    // toff_t is unsigned, so a step backwards arrives as a huge offset and the sum wraps to the
    // right place: 100 with -20 gives 80.
    file.at = base + offset;
    return file.at;
}
int closeFile(thandle_t) {
    return 0;
}
toff_t sizeOfFile(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->bytes.size();
}
// With a map, libtiff can take data straight from the caller's bytes, which must stay in place
// until the picture is closed. The 1 says that the map succeeded.
int mapFile(thandle_t handle, void** base, toff_t* size) {
    const auto& file = *static_cast<MemoryFile*>(handle);
    *base = const_cast<std::uint8_t*>(file.bytes.data());
    *size = file.bytes.size();
    return 1;
}
void unmapFile(thandle_t, void*, toff_t) {}

// `handle` is the pointer given with the handler in decodeTiff. Later errors often only follow
// from the first, so they are dropped. The 1 keeps libtiff from passing the message to its global
// handler as well. Text beyond 511 characters is cut.
int keepFirstError(TIFF*, void* handle, const char*, const char* format, va_list arguments) {
    auto& file = *static_cast<MemoryFile*>(handle);
    if (file.firstError.empty()) {
        char words[512];
        std::vsnprintf(words, sizeof words, format, arguments);
        file.firstError = words;
    }
    return 1;
}
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// An alpha channel's value multiplied into a colour channel, taken out again.
std::uint32_t straight(std::uint32_t channel, std::uint32_t alpha) {
    // `alpha` must not be 0. Half of it is added to round: 64 at alpha 128 gives (16320 + 64) /
    // 128 = 128. A channel larger than its alpha would pass 255, hence the limit.
    return std::min<std::uint32_t>((channel * 255 + alpha / 2) / alpha, 255);
}

// Whether the picture is 8-bit RGB in strips, or RGB with an alpha channel, as most writers store
// it: such strips are decoded by libtiff straight into the pixels' rows, where its generic reader
// would pass every pixel through a picture of its own first.
bool isPlainRgb(TIFF* tiff, bool& associatedAlpha) {
    std::uint16_t bits = 0, samples = 0, photometric = 0, planes = 0, format = 0, extras = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &extra);
    // This tag has no default in libtiff; a file without it is left to the generic reader.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    // `extra` is read only when the count is 1, as it may be null otherwise. A fourth sample of
    // unspecified meaning fits neither kind of alpha, so such a picture is not plain.
    associatedAlpha = samples == 4 && extras == 1 && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    const bool alpha =
        associatedAlpha || (samples == 4 && extras == 1 && extra[0] == EXTRASAMPLE_UNASSALPHA);
    return bits == 8 && photometric == PHOTOMETRIC_RGB && planes == PLANARCONFIG_CONTIG &&
           format == SAMPLEFORMAT_UINT && !TIFFIsTiled(tiff) && (samples == 3 || alpha);
}

// The strips of a plain RGB picture into its pixels, row after row as stored.
bool readPlainRgb(TIFF* tiff, std::span<std::uint32_t> pixels, const DecodedImage& image) {
    std::uint16_t samples = 0;
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t rowBytes = width * samples;
    // libtiff's default for a missing tag is the largest 32-bit number, meaning one strip for the
    // whole picture. The height bounds the buffer, and a minimum of 1 keeps the loop below moving.
    rowsPerStrip =
        std::clamp<std::uint32_t>(rowsPerStrip, 1, static_cast<std::uint32_t>(image.height));
    std::vector<std::uint8_t> strip;
    try {
        strip.resize(rowBytes * rowsPerStrip);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::uint32_t top = 0, index = 0; top < static_cast<std::uint32_t>(image.height);
         top += rowsPerStrip, ++index) {
        // The last strip may be shorter: 100 rows in strips of 16 leave 4 for the seventh.
        const std::uint32_t rows =
            std::min(rowsPerStrip, static_cast<std::uint32_t>(image.height) - top);
        if (TIFFReadEncodedStrip(tiff, index, strip.data(),
                                 static_cast<tmsize_t>(rowBytes * rows)) < 0)
            return false;
        std::uint32_t* into = pixels.data() + std::size_t{top} * width;
        const std::uint8_t* from = strip.data();
        for (std::size_t i = 0, count = width * rows; i < count; ++i, from += samples)
            into[i] = (samples == 4 ? std::uint32_t{from[3]} << 24 : 0xFF000000u) |
                      std::uint32_t{from[0]} << 16 | std::uint32_t{from[1]} << 8 | from[2];
    }
    return true;
}

}  // namespace

Decoded decodeTiff(std::span<const std::uint8_t> bytes, const PixelMemory& memory) {
    // Declared before `options` and `tiff`, so that it is destroyed after them: libtiff keeps its
    // address for reads and errors until it closes.
    MemoryFile file{bytes, 0, {}};
    const auto damaged = [&file](const char* otherwise) {
        return DecodeFailure{DecodeFailure::Damaged,
                             file.firstError.empty() ? otherwise : file.firstError};
    };
    const LibraryOwner<TIFFOpenOptions, TIFFOpenOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return DecodeFailure{DecodeFailure::Damaged, "no memory for the decoder"};
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMostTiffPieceBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepFirstError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
    const LibraryOwner<TIFF, TIFFClose> tiff(
        TIFFClientOpenExt("picture", "r", &file, readFile, writeNothing, seekFile, closeFile,
                          sizeOfFile, mapFile, unmapFile, options.get()));
    if (!tiff) return damaged("libtiff does not take the file");
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (!decodable(width, height)) return DecodeFailure{DecodeFailure::TooLarge, {}, width, height};
    // A strip or tile larger than libtiff may allocate is refused before the picture is.
    const std::uint64_t piece =
        TIFFIsTiled(tiff.get()) ? TIFFTileSize64(tiff.get()) : TIFFStripSize64(tiff.get());
    if (piece > kMostTiffPieceBytes)
        return DecodeFailure{DecodeFailure::TooLarge, {}, width, height};
    DecodedImage image;
    const std::span<std::uint32_t> pixels =
        image.allocate(static_cast<int>(width), static_cast<int>(height), memory);
    if (pixels.empty()) return DecodeFailure{DecodeFailure::TooLarge, {}, width, height};
    bool associatedAlpha = false;
    if (isPlainRgb(tiff.get(), associatedAlpha)) {
        if (!readPlainRgb(tiff.get(), pixels, image))
            return damaged("its image data cannot be read");
    } else {
        char reason[1024] = "";
        TIFFRGBAImage reading{};
        if (!TIFFRGBAImageOK(tiff.get(), reason) ||
            !TIFFRGBAImageBegin(&reading, tiff.get(), 0, reason))
            return DecodeFailure{DecodeFailure::Damaged, reason};
        // Frees what TIFFRGBAImageBegin allocated, not `reading` itself, which is on the stack; so
        // it is made only once that call has succeeded.
        const LibraryOwner<TIFFRGBAImage, TIFFRGBAImageEnd> begun(&reading);
        // The rows in the order stored, as the Orientation tag describes them.
        reading.req_orientation = reading.orientation;
        if (!TIFFRGBAImageGet(&reading, pixels.data(), width, height))
            return damaged("its image data cannot be read");
        // libtiff gives R, G, B, A in memory, alpha premultiplied.
        for (std::uint32_t& pixel : pixels)
            pixel = (pixel & 0xFF00FF00) | (pixel & 0xFF) << 16 | (pixel >> 16 & 0xFF);
        // That reader multiplies unassociated alpha in as well, so its pixels need the division
        // below whichever kind the file has.
        associatedAlpha = true;
    }
    // Ours is straight.
    if (associatedAlpha)
        for (std::uint32_t& pixel : pixels) {
            const std::uint32_t alpha = pixel >> 24;
            // 0 would divide by zero, and 255 would change nothing. Between them, 0x80402010
            // becomes 0x80804020.
            if (alpha == 0 || alpha == 255) continue;
            pixel = alpha << 24 | straight(pixel >> 16 & 0xFF, alpha) << 16 |
                    straight(pixel >> 8 & 0xFF, alpha) << 8 | straight(pixel & 0xFF, alpha);
        }
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    // showInSrgb goes by this to ask for a grey profile instead of an RGB one.
    image.grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // A CMYK picture's inks are shown by libtiff's formula already: its profile is of inks.
    image.shownAlready = photometric == PHOTOMETRIC_SEPARATED;
    // The profile's memory belongs to libtiff and goes when `tiff` closes, so its bytes are copied
    // into the image.
    std::uint32_t profileSize = 0;
    void* profile = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile)
        image.iccProfile.assign(static_cast<const std::uint8_t*>(profile),
                                static_cast<const std::uint8_t*>(profile) + profileSize);
    return image;
}

}  // namespace kromatex::codecs
