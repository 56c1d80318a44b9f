/*
 * Decodes BMP files and the images of icons into 32-bit pixels with alpha in the top byte, then
 * red, green and blue. The header is read into a layout first, and the size is checked before
 * memory is taken for it. The pixels start as opaque black, and either the plain or the run-length
 * decoder writes over them, both finding their rows through the canvas. An icon's transparency
 * mask comes last, since it clears pixels that the plain decoder has written. Icon images that are
 * not PNG are first given the form of a BMP file and then take the same path.
 */
#include "BmpDecoder.h"

#include "BitmapLayout.h"
#include "ByteReading.h"
#include "PackedBitmap.h"
#include "PngDecoder.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kromatex::codecs {

using formats::BitmapLayout;

namespace {

DecodeFailure damaged(std::string reason) {
    return {DecodeFailure::Damaged, std::move(reason)};
}

// One channel of a pixel by its mask: its top 8 bits, or fewer scaled to the whole range.
class Channel {
  public:
    // Finds the lowest unbroken run of set bits: 0xF800 gives shift 11 and 5 bits. A mask of 0 has
    // to return first, as the search for a set bit would never end properly.
    explicit Channel(std::uint32_t mask) : mask_(mask) {
        if (mask == 0) return;
        while (!((mask >> shift_) & 1)) ++shift_;
        while (shift_ + bits_ < 32 && ((mask >> (shift_ + bits_)) & 1)) ++bits_;
        // Keeps the top 8 bits of a wider channel: 0x3FF00000 has 10 bits from bit 20, and becomes
        // 8 bits from bit 22.
        if (bits_ > 8) {
            shift_ += bits_ - 8;
            bits_ = 8;
        }
    }
    bool present() const { return mask_ != 0; }
    std::uint32_t of(std::uint32_t pixel) const {
        if (mask_ == 0) return 0;
        const std::uint32_t value = ((pixel & mask_) >> shift_) & ((1u << bits_) - 1);
        if (bits_ == 8) return value;
        const std::uint32_t most = (1u << bits_) - 1;
        // Rounds to the nearest, so that the largest value becomes exactly 255: of 5 bits, 31
        // gives 255 and 16 gives (4080 + 15) / 31 = 132.
        return (value * 255 + most / 2) / most;
    }

  private:
    // After the constructor, bits_ is 0 to 8, and 0 only for an absent channel.
    std::uint32_t mask_;
    int shift_ = 0, bits_ = 0;
};

// Where the pixels go: rows from the bottom unless the bitmap says otherwise.
struct Canvas {
    // A reference, so that canvases passed by value all write to the one image, which must outlive
    // them.
    DecodedImage& image;
    bool topDown;
    // `stored` counts rows in the order of the file and must be below the height. In a bottom-up
    // bitmap of 10 rows, stored row 0 is row 9 of the picture.
    std::uint32_t* row(std::int64_t stored) {
        const std::int64_t y = topDown ? stored : image.height - 1 - stored;
        return image.view().data() + static_cast<std::size_t>(y) * image.width;
    }
};

// An index past the end of the palette gives opaque black instead of a read outside it.
std::uint32_t colourOf(const BitmapLayout& layout, std::uint32_t index) {
    return index < layout.palette.size() ? layout.palette[index] : 0xFF000000u;
}

// The pixels as stored; true where the alpha channel held any alpha.
bool decodePlain(std::span<const std::uint8_t> data, const BitmapLayout& layout, Canvas canvas) {
    const std::uint32_t bits = layout.bitCount;
    const std::size_t width = static_cast<std::size_t>(layout.width);
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 15 bytes, stored as 16. The
    // data must hold this many bytes for every row, as subspan does not check.
    const std::size_t stride = (width * bits + 31) / 32 * 4;
    const std::array<Channel, 4> channels{Channel(layout.masks[0]), Channel(layout.masks[1]),
                                          Channel(layout.masks[2]), Channel(layout.masks[3])};
    bool anyAlpha = false;
    for (std::int64_t stored = 0; stored < layout.height; ++stored) {
        const std::span<const std::uint8_t> in =
            data.subspan(static_cast<std::size_t>(stored) * stride, stride);
        std::uint32_t* out = canvas.row(stored);
        if (bits < 16) {
            const std::uint32_t mask = (1u << bits) - 1;
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t bit = x * bits;
                // The leftmost pixel is in the highest bits. Of 4 bits, x = 3 starts at bit 12, so
                // it is byte 1 shifted by 0, its low half.
                const std::uint32_t index = (in[bit / 8] >> (8 - bits - bit % 8)) & mask;
                out[x] = colourOf(layout, index);
            }
            continue;
        }
        const int bytes = static_cast<int>(bits / 8);
        // Blue, green and red bytes, the most common bitmap: as they are.
        if (bits == 24 && layout.masks == std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0}) {
            for (std::size_t x = 0; x < width; ++x)
                out[x] = 0xFF000000u | std::uint32_t{in[3 * x + 2]} << 16 |
                         std::uint32_t{in[3 * x + 1]} << 8 | in[3 * x];
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = formats::le(in, x * bytes, bytes);
            // Without an alpha mask each pixel is opaque. That sets anyAlpha too, which is why the
            // tests after the loop also ask whether the channel is present.
            const std::uint32_t alpha = channels[3].present() ? channels[3].of(pixel) : 255;
            anyAlpha = anyAlpha || alpha != 0;
            out[x] = alpha << 24 | channels[0].of(pixel) << 16 | channels[1].of(pixel) << 8 |
                     channels[2].of(pixel);
        }
    }
    // Writers that fill the alpha bits with 0 throughout mean no alpha.
    if (channels[3].present() && !anyAlpha)
        for (std::uint32_t& pixel : canvas.image.view()) pixel |= 0xFF000000u;
    // False also for an alpha channel of zeros throughout, which lets decodeBmp turn to an icon's
    // mask instead.
    return channels[3].present() && anyAlpha;
}

// An icon's mask: a pixel whose bit is set is transparent.
void applyMask(std::span<const std::uint8_t> file, const BitmapLayout& layout, Canvas canvas) {
    const std::size_t width = static_cast<std::size_t>(layout.width);
    // One bit a pixel, in rows padded to 4 bytes of their own: 48 pixels take 8 bytes. The mask's
    // offset counts from the start of the file, not from the pixels, so the whole file is passed
    // in.
    const std::size_t stride = (width + 31) / 32 * 4;
    for (std::int64_t stored = 0; stored < layout.height; ++stored) {
        const auto row =
            file.subspan(layout.maskAt + static_cast<std::size_t>(stored) * stride, stride);
        std::uint32_t* out = canvas.row(stored);
        for (std::size_t x = 0; x < width; ++x)
            if ((row[x / 8] >> (7 - x % 8)) & 1) out[x] = 0;
    }
}

// The run-length codings: runs of one colour (two alternating of 4 bits), pixels given as they
// are, ends of rows and skips over pixels.
std::optional<DecodeFailure> decodeRuns(std::span<const std::uint8_t> data,
                                        const BitmapLayout& layout, Canvas canvas) {
    const std::int64_t width = layout.width, height = layout.height;
    const bool rle4 = layout.coding == BitmapLayout::Coding::Rle4;
    const bool rle24 = layout.coding == BitmapLayout::Coding::Rle24;
    std::int64_t x = 0, stored = 0;
    // Never passes the end of the data, as each step forward follows a check of the bytes it
    // takes; the unsigned `data.size() - at` relies on that.
    std::size_t at = 0;
    const auto put = [&](std::uint32_t colour) {
        if (x < width) canvas.row(stored)[x] = colour;
        ++x;
    };
    for (;;) {
        if (stored >= height) {
            // Past the last row only the end of the bitmap may come, or nothing.
            if (data.size() - at < 2 || (data[at] == 0 && data[at + 1] == 1)) return std::nullopt;
            return damaged("its runs go on past its last row");
        }
        if (data.size() - at < 2) return damaged("its runs are cut short");
        const std::uint32_t count = data[at], code = data[at + 1];
        if (count > 0) {  // a run
            if (rle24) {
                if (data.size() - at < 4) return damaged("its runs are cut short");
                const std::uint32_t colour =
                    0xFF000000u | std::uint32_t{data[at + 3]} << 16 | data[at + 2] << 8 | code;
                // A run longer than the rest of its row is clipped, not carried into the next one;
                // only an end of row or a skip changes the row.
                for (std::uint32_t k = 0; k < count && x < width; ++k) put(colour);
                at += 4;
                continue;
            }
            // Of 4 bits, the count 5 with the byte 0x12 gives the colours 1, 2, 1, 2, 1. Of 8 bits
            // both entries are the same, so one loop serves both.
            const std::array<std::uint32_t, 2> indices =
                rle4 ? std::array<std::uint32_t, 2>{code >> 4, code & 15}
                     : std::array<std::uint32_t, 2>{code, code};
            for (std::uint32_t k = 0; k < count && x < width; ++k)
                put(colourOf(layout, indices[k % 2]));
            at += 2;
            continue;
        }
        if (code == 0) {  // the end of a row
            // The row need not be full: its remaining pixels keep the black they were filled with,
            // as do all those after an early end of the bitmap.
            x = 0;
            ++stored;
            at += 2;
        } else if (code == 1) {  // the end of the bitmap
            return std::nullopt;
        } else if (code == 2) {  // a skip right and down
            if (data.size() - at < 4) return damaged("its runs are cut short");
            const std::int64_t right = data[at + 2], down = data[at + 3];
            // Stopping just past the last column is allowed, but the row must exist. The move down
            // is in stored order, so in a bottom-up bitmap it goes up the picture.
            if (x + right > width || stored + down >= height)
                return damaged("a skip of its runs leaves the picture");
            x += right;
            stored += down;
            at += 4;
        } else {  // `code` pixels as they are, in a whole number of 16-bit words
            // Stricter than for runs of a colour, which are clipped: here too many pixels refuse
            // the picture.
            if (x + code > width) return damaged("its pixels run past the end of a row");
            const std::size_t bytes = rle24 ? 3 * code : rle4 ? (code + 1) / 2 : code;
            // The padding must be stepped over or the next code is read from the wrong byte. Five
            // pixels of 4 bits take 3 bytes, padded to 4, so `at` moves on by 6.
            const std::size_t padded = (bytes + 1) / 2 * 2;
            if (data.size() - at - 2 < padded) return damaged("its runs are cut short");
            const std::span<const std::uint8_t> given = data.subspan(at + 2, bytes);
            for (std::uint32_t k = 0; k < code; ++k)
                put(rle24  ? 0xFF000000u | formats::le(given, 3 * k, 3)
                    : rle4 ? colourOf(layout, (given[k / 2] >> (k % 2 ? 0 : 4)) & 15)
                           : colourOf(layout, given[k]));
            at += 2 + padded;
        }
    }
}

}  // namespace

Decoded decodeBmp(std::span<const std::uint8_t> bytes, bool inIcon, const PixelMemory& memory) {
    auto read = formats::bitmapLayoutOf(bytes, inIcon);
    if (auto* problem = std::get_if<std::string>(&read)) return damaged(std::move(*problem));
    const BitmapLayout& layout = std::get<BitmapLayout>(read);
    // Asked before the sizes are narrowed to int and before any memory is taken; the failure
    // carries the size for the caller.
    if (!decodable(layout.width, layout.height))
        return DecodeFailure{DecodeFailure::TooLarge, {}, layout.width, layout.height};
    const std::span<const std::uint8_t> data = bytes.subspan(layout.pixelsAt);
    DecodedImage image;
    const std::span<std::uint32_t> pixels = image.allocate(
        static_cast<int>(layout.width), static_cast<int>(layout.height), memory, false);
    if (pixels.empty())
        return DecodeFailure{DecodeFailure::TooLarge, {}, layout.width, layout.height};
    // What runs skip stays black, as Chromium shows it.
    std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
    image.iccProfile.assign(layout.profile.begin(), layout.profile.end());
    const Canvas canvas{image, layout.topDown};
    if (layout.coding == BitmapLayout::Coding::Plain) {
        // An icon's mask makes it transparent where its colours' alpha does not.
        const bool alpha = decodePlain(data, layout, canvas);
        // Below 16 bits a pixel has no alpha of its own, so the mask applies whenever there is
        // one. Deeper pixels use it only if their alpha says nothing; otherwise it is ignored.
        if (layout.maskAt != 0 && (layout.bitCount < 16 || !alpha))
            applyMask(bytes, layout, canvas);
    } else if (auto failed = decodeRuns(data, layout, canvas)) {
        // The rows decoded so far are dropped with the image: a damaged run gives no partial
        // picture.
        return std::move(*failed);
    }
    return image;
}

Decoded decodeIconImage(std::span<const std::uint8_t> image) {
    // An icon holds either a whole PNG or a bitmap without its file header, and the signature
    // alone decides which.
    if (formats::startsWith(image, formats::kPngSignature)) return decodePng(image);
    const auto file = formats::bitmapFileOfPackedBitmap(image);
    if (!file) return damaged("an icon image's header is cut short");
    return decodeBmp(*file, true);
}

}  // namespace kromatex::codecs
