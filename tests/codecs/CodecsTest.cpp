#include "BmpDecoder.h"
#include "ByteReading.h"
#include "ColorDifference.h"
#include "GifComposition.h"
#include "GifDecoder.h"
#include "CodedColorsProfile.h"
#include "DecodeMemory.h"
#include "HeaderReaders.h"
#include "HeifDecoder.h"
#include "JxlDecoder.h"
#include "JxlPictures.h"
#include "PackedBitmap.h"
#include "JpegDecoder.h"
#include "PageMark.h"
#include "PictureDescription.h"
#include "PngDecoder.h"
#include "ReferencePicture.h"
#include "Screenshot.h"
#include "SrgbConversion.h"
#include "TiffDecoder.h"
#include "WebpDecoder.h"
#include "WebpEncoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kromatex::codecs {
namespace {

using formats::PictureKind;
using testing::jxlPicture;

std::vector<std::uint8_t> fixture(const std::string& name) {
    return testing::fileBytes(std::filesystem::path(KROMATEX_FIXTURES) / name);
}

std::uint32_t referencePixel(int x, int y, bool withAlpha) {
    const testing::ReferencePixel pixel = testing::referencePixel(x, y, withAlpha);
    return pixel.alpha << 24 | pixel.red << 16 | pixel.green << 8 | pixel.blue;
}

int channel(std::uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// The mean colour difference from the reference over the pixels that show (alpha of one half
// or more), and the largest difference of alpha.
struct Difference {
    double meanDeltaE = 0;
    int alpha = 0;
};

// Against the drawn reference, or against the colours a format's own tool decodes the file to.
Difference fromReference(const DecodedImage& image, bool withAlpha,
                         const testing::Image* decodedByTool) {
    Difference difference;
    int shown = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t got = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            std::uint32_t want = referencePixel(x, y, withAlpha);
            if (decodedByTool) {
                const auto& rgb = decodedByTool->at(x, y);
                want = (want & 0xFF000000) | std::uint32_t(rgb[0]) << 16 |
                       std::uint32_t(rgb[1]) << 8 | std::uint32_t(rgb[2]);
            }
            difference.alpha =
                std::max(difference.alpha, std::abs(channel(got, 24) - channel(want, 24)));
            if (channel(want, 24) < 128) continue;
            difference.meanDeltaE +=
                testing::ciede2000(channel(got, 16), channel(got, 8), channel(got, 0),
                                   channel(want, 16), channel(want, 8), channel(want, 0));
            ++shown;
        }
    difference.meanDeltaE /= std::max(shown, 1);
    return difference;
}

Decoded decodeAsDescribed(const std::vector<std::uint8_t>& bytes) {
    const PictureKind kind = formats::describePicture(bytes).kind;
    return kind == PictureKind::WebP     ? decodeWebp(bytes)
           : kind == PictureKind::JpegXl ? decodeJxl(bytes)
           : kind == PictureKind::Jpeg   ? decodeJpeg(bytes, 1, {})
           : kind == PictureKind::Png    ? decodePng(bytes)
           : kind == PictureKind::Bitmap ? decodeBmp(bytes)
           : kind == PictureKind::Tiff   ? decodeTiff(bytes)
                                         : decodeHeif(bytes);
}

// A decoded picture in sRGB, as the program shows it: through the profile it carries.
DecodedImage inSrgb(DecodedImage image) {
    showInSrgb(image);
    return image;
}

// The mean colour difference of two pictures of one size, over every pixel.
double meanDifference(const DecodedImage& image, const testing::Image& expected) {
    EXPECT_EQ(image.width, expected.width);
    EXPECT_EQ(image.height, expected.height);
    if (image.width != expected.width || image.height != expected.height) return 1e9;
    double sum = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t got = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            const auto& want = expected.at(x, y);
            sum += testing::ciede2000(channel(got, 16), channel(got, 8), channel(got, 0), want[0],
                                      want[1], want[2]);
        }
    return sum / (static_cast<double>(image.width) * image.height);
}

testing::Image fixturePng(const std::string& name) {
    return testing::readPng(std::filesystem::path(KROMATEX_FIXTURES) / name);
}

template <typename Result>
DecodedImage decodedOrFail(Result decoded, const std::string& name) {
    if (const auto* failure = std::get_if<DecodeFailure>(&decoded)) {
        ADD_FAILURE() << name << ": " << failure->reason;
        return {};
    }
    return std::get<DecodedImage>(std::move(decoded));
}

// Each kind that the program brings a decoder for gives the picture it holds: its size, colours
// and alpha, the first frame of an animation, turned as it says. Lossless files give the drawn
// picture exactly; lossy ones what the format's own tool (dwebp, heif-convert, djxl) decodes them
// to.
TEST(Codecs, EveryModernKindGivesItsPicture) {
    const struct {
        const char* file;
        PictureKind kind;
        bool withAlpha;
        bool lossy;
        int mostAlpha;
    } cases[] = {
        {"lossy.webp", PictureKind::WebP, false, true, 0},
        {"lossless.webp", PictureKind::WebP, false, false, 0},
        {"alpha.webp", PictureKind::WebP, true, false, 0},
        {"animated.webp", PictureKind::WebP, false, false, 0},
        {"photo.heic", PictureKind::Heif, false, true, 0},
        {"photo.avif", PictureKind::Avif, false, true, 0},
        {"alpha.avif", PictureKind::Avif, true, true, 8},
        {"lossless.jxl", PictureKind::JpegXl, false, false, 0},
        {"alpha.jxl", PictureKind::JpegXl, true, false, 0},
        {"photo.jxl", PictureKind::JpegXl, false, true, 0},
        {"turned.jxl", PictureKind::JpegXl, false, false, 0},  // stored 48 x 64, turned by libjxl
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = fixture(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        EXPECT_EQ(formats::describePicture(bytes).kind, c.kind) << c.file;
        const Decoded decoded = decodeAsDescribed(bytes);
        ASSERT_TRUE(std::holds_alternative<DecodedImage>(decoded))
            << c.file << ": " << std::get<DecodeFailure>(decoded).reason;
        const DecodedImage& image = std::get<DecodedImage>(decoded);
        EXPECT_EQ(image.width, 64) << c.file;
        EXPECT_EQ(image.height, 48) << c.file;
        const testing::Image decodedByTool = testing::readPng(
            std::filesystem::path(KROMATEX_FIXTURES) / (std::string(c.file) + ".png"));
        if (c.lossy) {
            ASSERT_EQ(decodedByTool.width, 64) << c.file;
        }
        const Difference difference =
            fromReference(image, c.withAlpha, c.lossy ? &decodedByTool : nullptr);
        EXPECT_LE(difference.meanDeltaE, c.lossy ? 1.0 : 0.0) << c.file;
        EXPECT_LE(difference.alpha, c.mostAlpha) << c.file;
    }
}

// A file cut anywhere, or damaged, is a failure in words, never a crash (the fuzzer tries more).
TEST(Codecs, DamagedFilesFailInWords) {
    for (const char* file :
         {"lossy.webp", "animated.webp", "photo.heic", "alpha.avif", "photo.jxl", "timed.jxl"}) {
        const std::vector<std::uint8_t> whole = fixture(file);
        for (const std::size_t kept : {whole.size() / 3, whole.size() * 2 / 3, whole.size() - 1}) {
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + kept);
            const Decoded decoded = decodeAsDescribed(cut);
            if (const auto* failure = std::get_if<DecodeFailure>(&decoded)) {
                EXPECT_EQ(failure->kind, DecodeFailure::Damaged) << file << " cut at " << kept;
            }
        }
        std::vector<std::uint8_t> scrambled = whole;
        for (std::size_t i = 40; i < scrambled.size(); i += 7) scrambled[i] ^= 0x5A;
        decodeAsDescribed(scrambled);  // what it gives is no matter; it must give something
    }
}

// A PNG of `width` x `height` RGB pixels of a gradient, its data stored (no compression), so that
// its IDAT is large.
std::vector<std::uint8_t> storedPng(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);  // no filter
        for (std::uint32_t x = 0; x < width; ++x)
            rows.insert(rows.end(),
                        {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 128});
    }
    std::vector<std::uint8_t> png(formats::kPngSignature.begin(), formats::kPngSignature.end());
    const auto chunk = [&png](const char* type, const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        const auto put32 = [&png](std::uint32_t value) {
            for (int i = 3; i >= 0; --i) png.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        };
        put32(static_cast<std::uint32_t>(data.size()));
        png.insert(png.end(), typed.begin(), typed.end());
        put32(static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    std::vector<std::uint8_t> header = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        header[3 - i] = static_cast<std::uint8_t>(width >> (8 * i));
        header[7 - i] = static_cast<std::uint8_t>(height >> (8 * i));
    }
    chunk("IHDR", header);
    std::vector<std::uint8_t> deflated(compressBound(static_cast<uLong>(rows.size())));
    uLongf size = static_cast<uLongf>(deflated.size());
    compress2(deflated.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 0);
    deflated.resize(size);
    chunk("IDAT", deflated);
    chunk("IEND", {});
    return png;
}

// A JPEG or PNG that ends before its pixels do gives the rows that came whole, the rest
// transparent, and says it is cut short; a progressive JPEG every row from the scans that came;
// one that ends before its first row is refused.
TEST(Codecs, AFileCutShortGivesThePartThatDecodes) {
    struct Case {
        const char* file;
        double kept;       // of the file
        bool rowsMissing;  // the last rows transparent
    };
    for (const Case& c : {Case{"jpeg-baseline.jpg", 0.5, true}, Case{"stored.png", 0.6, true},
                          Case{"jpeg-progressive.jpg", 0.6, false}}) {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> whole =
            c.file == std::string("stored.png") ? storedPng(256, 192) : fixture(c.file);
        const std::vector<std::uint8_t> cut(
            whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * c.kept));
        const DecodedImage image = decodedOrFail(decodeAsDescribed(cut), c.file);
        EXPECT_TRUE(image.cutShort);
        EXPECT_FALSE(decodedOrFail(decodeAsDescribed(whole), c.file).cutShort);
        const auto alphaAt = [&](int y) {
            return image.pixels[static_cast<std::size_t>(y) * image.width] >> 24;
        };
        EXPECT_EQ(alphaAt(0), 255u) << "the first row came";
        EXPECT_EQ(alphaAt(image.height - 1), c.rowsMissing ? 0u : 255u) << "the last row";
        const std::vector<std::uint8_t> header(whole.begin(), whole.begin() + 200);
        EXPECT_TRUE(std::holds_alternative<DecodeFailure>(decodeAsDescribed(header)));
    }
}

// What the headers of the new kinds, and of the classic ones' newer chunks, say.
TEST(Codecs, TheHeadersTellKindSizeProfileAndOrientation) {
    const auto jpeg = formats::describePicture(fixture("display-p3.jpg"));
    ASSERT_TRUE(jpeg.profile);
    EXPECT_EQ(jpeg.profile->bytes, fixture("display-p3.icc")) << "its two chunks in order";
    EXPECT_FALSE(jpeg.profile->deflated);
    const auto png = formats::describePicture(fixture("display-p3.png"));
    ASSERT_TRUE(png.profile);
    EXPECT_TRUE(png.profile->deflated);
    EXPECT_EQ(formats::describePicture(fixture("orientation-6.png")).orientation, 6);
    EXPECT_EQ(formats::describePicture(fixture("orientation-6.tif")).orientation, 6);
    // Exif's Orientation counts only as browsers read it: one SHORT of 1 to 8.
    const auto exifWith = [](std::uint8_t type, std::uint8_t count, std::uint8_t value) {
        // A little-endian TIFF structure of one directory entry, tag 0x0112.
        return std::vector<std::uint8_t>{'I', 'I',   42, 0, 8, 0,     0, 0, 1, 0, 0x12, 0x01, type,
                                         0,   count, 0,  0, 0, value, 0, 0, 0, 0, 0,    0,    0};
    };
    const struct {
        std::uint8_t type, count, value;
        int orientation;
    } orientations[] = {{3, 1, 6, 6}, {3, 1, 8, 8}, {9, 1, 6, 1}, {4, 1, 6, 1},
                        {3, 2, 6, 1}, {3, 1, 9, 1}, {3, 1, 0, 1}};
    for (const auto& c : orientations)
        EXPECT_EQ(formats::exifOrientation(exifWith(c.type, c.count, c.value)), c.orientation)
            << int{c.type} << " " << int{c.count} << " " << int{c.value};
    EXPECT_EQ(formats::describePicture(fixture("photo.jxl")).kind, PictureKind::JpegXl);
    // JPEG XL's: the size as shown (a codestream, and one in its container turned by its
    // orientation), and whether it is an animation.
    for (const char* file : {"photo.jxl", "alpha.jxl", "turned.jxl", "display-p3.jxl"}) {
        const auto jxl = formats::describePicture(fixture(file));
        ASSERT_TRUE(jxl.size) << file;
        EXPECT_EQ(jxl.size->width, 64) << file;
        EXPECT_EQ(jxl.size->height, 48) << file;
        EXPECT_FALSE(jxl.animated) << file;
    }
    // A container box that claims 2^64 - 1 bytes is read as far as there are bytes.
    std::vector<std::uint8_t> claiming = {0,    0,    0, 12, 'J', 'X', 'L', ' ', 0x0D, 0x0A,
                                          0x87, 0x0A, 0, 0,  0,   1,   'j', 'x', 'l',  'c'};
    claiming.insert(claiming.end(), 8, 0xFF);
    const std::vector<std::uint8_t> stream = fixture("photo.jxl");
    claiming.insert(claiming.end(), stream.begin(), stream.end());
    const auto claimed = formats::describePicture(claiming);
    ASSERT_TRUE(claimed.size);
    EXPECT_EQ(claimed.size->width, 64);
    const auto timedJxl = formats::describePicture(fixture("timed.jxl"));
    EXPECT_TRUE(timedJxl.animated);
    EXPECT_EQ(timedJxl.plays, formats::describePicture(fixture("timed.webp")).plays);
    const auto webp = formats::describePicture(fixture("lossy.webp"));
    ASSERT_TRUE(webp.size);
    EXPECT_EQ(webp.size->width, 64);
    EXPECT_EQ(webp.size->height, 48);
    EXPECT_TRUE(formats::describePicture(fixture("animated.webp")).animated);
    // HEIF's: the largest extent of its images, here the coded 64 x 64 that is shown as 64 x 48.
    const auto heic = formats::describePicture(fixture("photo.heic"));
    ASSERT_TRUE(heic.size);
    EXPECT_GE(heic.size->width * heic.size->height, 64 * 48);
    EXPECT_LE(heic.size->width * heic.size->height, 64 * 64);
}

// The one pixel limit, at its edge: 2^27 pixels are taken, one row more is not, and no product of
// two large sides wraps past it.
TEST(Codecs, ThePixelLimitHoldsAtItsEdge) {
    EXPECT_TRUE(decodable(1 << 14, 1 << 13));
    EXPECT_FALSE(decodable(1 << 14, (1 << 13) + 1));
    EXPECT_TRUE(decodable(kMostPixels, 1));
    EXPECT_FALSE(decodable(kMostPixels + 1, 1));
    EXPECT_FALSE(decodable(0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_FALSE(decodable(0, 5));
    EXPECT_FALSE(decodable(5, -1));
}

// photo.heic is a grid of one 64 x 64 tile shown as 64 x 48; the same file whose grid states
// another output size, in its 16 bits a side.
std::vector<std::uint8_t> heicWithGridOf(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> bytes = fixture("photo.heic");
    const auto idat =
        std::search(bytes.begin(), bytes.end(), std::begin("idat"), std::end("idat") - 1);
    EXPECT_NE(idat, bytes.end());
    const std::size_t data = static_cast<std::size_t>(idat - bytes.begin()) + 4;
    EXPECT_EQ(formats::be(bytes, data + 4, 2), 64u) << "the grid's width";
    for (const auto& [at, value] : {std::pair{data + 4, width}, {data + 6, height}}) {
        bytes[at] = static_cast<std::uint8_t>(value >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(value);
    }
    return bytes;
}

// The same file with the grid's data in two extents of its idat, which libheif joins: its first
// four bytes (version, flags, rows and columns) in one, its output size in the other.
std::vector<std::uint8_t> heicWithGridInTwoExtents(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> bytes = heicWithGridOf(width, height);
    const auto put = [&bytes](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
    };
    // iloc (version 1, 4-byte offsets, lengths and bases) holds the tile's item first, then the
    // grid's, whose one extent is its last 8 bytes.
    const auto iloc =
        std::search(bytes.begin(), bytes.end(), std::begin("iloc"), std::end("iloc") - 1);
    EXPECT_NE(iloc, bytes.end());
    const std::size_t box = static_cast<std::size_t>(iloc - bytes.begin()) - 4;
    const std::size_t boxEnd = box + formats::be(bytes, box, 4);
    EXPECT_EQ(formats::be(bytes, boxEnd - 10, 2), 1u) << "the grid's item has one extent";
    put(boxEnd - 10, 2, 2);
    put(boxEnd - 4, 4, 4);                                   // the first extent: 4 bytes at 0
    const std::uint8_t second[] = {0, 0, 0, 4, 0, 0, 0, 4};  // the second: 4 bytes at 4
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(boxEnd), std::begin(second),
                 std::end(second));
    put(box, formats::be(bytes, box, 4) + 8, 4);
    put(28, formats::be(bytes, 28, 4) + 8, 4);  // the meta box
    // The tile's data in the file comes 8 bytes later: its offset follows the box's header, the
    // field sizes and count, and the item's number, method, reference, base and extent count.
    const std::size_t tileOffset = box + 8 + 4 + 2 + 2 + 2 + 2 + 2 + 4 + 2;
    put(tileOffset, formats::be(bytes, tileOffset, 4) + 8, 4);
    return bytes;
}

// A HEIF's size is the one its decoder will make, read from its structure: the grid's output,
// not the extent the grid item claims, and the largest image where a tile is larger still;
// nothing is guessed from bytes that merely look like an extent.
TEST(Codecs, AHeifsSizeIsTheSizeItsDecoderMakes) {
    const auto photo = formats::describePicture(fixture("photo.heic"));
    ASSERT_TRUE(photo.size);
    EXPECT_EQ(photo.size->width, 64) << "the tile is larger than the grid's 64 x 48";
    EXPECT_EQ(photo.size->height, 64);
    const auto bomb = formats::describePicture(heicWithGridOf(40000, 40000));
    ASSERT_TRUE(bomb.size);
    EXPECT_EQ(bomb.size->width, 40000);
    EXPECT_EQ(bomb.size->height, 40000);
    EXPECT_FALSE(decodable(bomb.size->width, bomb.size->height));
    // A grid whose data lies in two extents is read whole, as libheif reads it: the one of
    // 64 x 48 decodes at no more than the size read, the one that claims 12000 x 12000 is
    // refused from it.
    const std::vector<std::uint8_t> split = heicWithGridInTwoExtents(64, 48);
    const DecodedImage decoded = decodedOrFail(decodeHeif(split), "two extents");
    EXPECT_EQ(decoded.width, 64);
    EXPECT_EQ(decoded.height, 48);
    const auto splitSize = formats::describePicture(split).size;
    ASSERT_TRUE(splitSize);
    EXPECT_GE(splitSize->width * splitSize->height, 64 * 48);
    const auto splitBomb = formats::describePicture(heicWithGridInTwoExtents(12000, 12000));
    ASSERT_TRUE(splitBomb.size);
    EXPECT_EQ(splitBomb.size->width, 12000);
    EXPECT_FALSE(decodable(splitBomb.size->width, splitBomb.size->height));
    // An extent of (2^32 - 1) x (2^32 - 1) is read without overflow, and is too large.
    std::vector<std::uint8_t> widest = fixture("photo.heic");
    const auto ispe =
        std::search(widest.begin(), widest.end(), std::begin("ispe"), std::end("ispe") - 1);
    ASSERT_NE(ispe, widest.end());
    std::fill(ispe + 8, ispe + 16, 0xFF);
    const auto widestSize = formats::describePicture(widest).size;
    ASSERT_TRUE(widestSize);
    EXPECT_EQ(widestSize->width, 0xFFFFFFFFll);
    EXPECT_FALSE(decodable(widestSize->width, widestSize->height));
    // A stray "ispe" in the pixels of an otherwise unreadable file says nothing.
    std::vector<std::uint8_t> stray = fixture("photo.heic");
    const std::string_view claim("\0\0\0\x14ispe\0\0\0\0\x7f\0\0\0\x7f\0\0\0", 20);
    stray.insert(stray.end(), claim.begin(), claim.end());
    std::fill(stray.begin() + 28, stray.begin() + 36, 0);  // no meta box any more
    EXPECT_FALSE(formats::describePicture(stray).size);
}

// A progressive JPEG whose last scan comes again `times` times, as files made to stall decoders
// are: every scan is read, each a little work, each after the first a warning.
std::vector<std::uint8_t> jpegWithScanRepeated(std::size_t times) {
    const std::vector<std::uint8_t> bytes = fixture("jpeg-progressive.jpg");
    std::size_t lastScan = 0, end = 0;
    for (std::size_t at = 2; at + 4 <= bytes.size();) {
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xD9) break;
        std::size_t next = at + 2 + formats::be(bytes, at + 2, 2);
        if (marker == 0xDA) {  // the entropy-coded data runs to the next marker
            lastScan = at;
            while (next + 1 < bytes.size() && !(bytes[next] == 0xFF && bytes[next + 1] != 0 &&
                                                (bytes[next + 1] < 0xD0 || bytes[next + 1] > 0xD7)))
                ++next;
            end = next;
        }
        at = next;
    }
    EXPECT_GT(end, lastScan);
    std::vector<std::uint8_t> repeated(bytes.begin(), bytes.begin() + end);
    for (std::size_t k = 0; k < times; ++k)
        repeated.insert(repeated.end(), bytes.begin() + lastScan, bytes.begin() + end);
    repeated.insert(repeated.end(), bytes.begin() + end, bytes.end());
    return repeated;
}

// A JPEG that would keep the decoder busy for as long as it has scans is stopped in words; the
// file as made decodes.
TEST(Codecs, AJpegOfEndlessScansIsStopped) {
    EXPECT_TRUE(std::holds_alternative<DecodedImage>(decodeJpeg(jpegWithScanRepeated(0), 1)));
    for (const int scale : {1, 4}) {
        const Decoded decoded = decodeJpeg(jpegWithScanRepeated(10'000), scale);
        ASSERT_TRUE(std::holds_alternative<DecodeFailure>(decoded)) << scale;
        const DecodeFailure& failure = std::get<DecodeFailure>(decoded);
        EXPECT_EQ(failure.kind, DecodeFailure::Damaged);
        EXPECT_NE(failure.reason.find("too many"), std::string::npos) << failure.reason;
    }
}

// The clipboard's packed bitmap becomes a bitmap file whose pixels begin after its header, masks
// and colours; one whose colours or header are not all there is damaged.
TEST(Codecs, APackedBitmapBecomesABitmapFile) {
    std::vector<std::uint8_t> packed(40 + 12 + 4 * 2, 0);  // a version 1 header, three masks
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) packed[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(0, 40);
    put(4, 2);
    put(8, 1);
    packed[12] = 1;
    packed[14] = 32;
    put(16, 3);  // bitfields
    const auto file = formats::bitmapFileOfPackedBitmap(packed);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), packed.size() + 14);
    EXPECT_EQ(formats::le(*file, 10, 4), 14u + 40 + 12) << "the pixels come after the masks";
    EXPECT_EQ(formats::describePicture(*file).kind, PictureKind::Bitmap);
    std::vector<std::uint8_t> palette(packed.begin(), packed.begin() + 40);
    palette[14] = 8;  // 256 colours that are not there
    palette[16] = 0;
    for (const auto& damaged :
         {palette, std::vector<std::uint8_t>(packed.begin(), packed.begin() + 39)})
        EXPECT_FALSE(formats::bitmapFileOfPackedBitmap(damaged));
}

// A bitmap file: a header of `headerSize` bytes (12 for OS/2's, which holds 16-bit sides), what
// follows it (masks, colours), then the pixel data.
std::vector<std::uint8_t> bitmapOf(std::uint32_t headerSize, std::int32_t width,
                                   std::int32_t height, std::uint16_t bits,
                                   std::uint32_t compression,
                                   const std::vector<std::uint8_t>& afterHeader,
                                   const std::vector<std::uint8_t>& pixels,
                                   std::uint32_t alphaMask = 0) {
    const std::size_t pixelsAt = 14 + headerSize + afterHeader.size();
    std::vector<std::uint8_t> file(pixelsAt + pixels.size(), 0);
    std::copy(afterHeader.begin(), afterHeader.end(), file.begin() + 14 + headerSize);
    std::copy(pixels.begin(), pixels.end(), file.begin() + static_cast<std::ptrdiff_t>(pixelsAt));
    const auto put = [&](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(10, static_cast<std::uint32_t>(pixelsAt), 4);
    put(14, headerSize, 4);
    const bool core = headerSize == 12;
    put(18, static_cast<std::uint32_t>(width), core ? 2 : 4);
    put(core ? 20 : 22, static_cast<std::uint32_t>(height), core ? 2 : 4);
    put(core ? 22 : 26, 1, 2);  // planes
    put(core ? 24 : 28, bits, 2);
    if (!core) put(30, compression, 4);
    if (headerSize >= 56) put(66, alphaMask, 4);
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    return file;
}

// Bitmaps as Chromium shows them: masks of any width scaled to the whole range, a version 3
// header's fourth byte no alpha, an alpha mask's all-zero alpha none, runs with their skips and
// ends of rows (what they skip black, top-down ones the right way up), colours past the table
// black, OS/2's short header; runs that leave the picture and files cut short are refused.
TEST(Codecs, BitmapsAreShownAsChromiumShowsThem) {
    const auto le32 = [](std::vector<std::uint32_t> values) {
        std::vector<std::uint8_t> bytes;
        for (const std::uint32_t value : values)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return bytes;
    };
    const std::vector<std::uint8_t> blueAndGreen = le32({0x000000FF, 0x0000FF00});  // blue, green
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        std::vector<std::uint32_t> pixels;  // top row first; empty: refused
    };
    const std::vector<Case> cases = {
        {"16-bit masks of 2, 3 and 1 bits",
         bitmapOf(40, 2, 1, 16, 3, le32({0x30, 0x0E, 0x01}), {0x3F, 0x00, 0x20, 0x00}),
         {0xFFFFFFFF, 0xFFAA0000}},
        {"32-bit, version 3: the fourth byte is no alpha",
         bitmapOf(40, 1, 1, 32, 0, {}, {0x10, 0x20, 0x30, 0x40}),
         {0xFF302010}},
        {"32-bit, an alpha mask",
         bitmapOf(108, 2, 1, 32, 0, {}, {1, 2, 3, 0, 1, 2, 3, 0x80}, 0xFF000000),
         {0x00030201, 0x80030201}},
        {"32-bit, an alpha mask whose alpha is all 0",
         bitmapOf(108, 1, 1, 32, 0, {}, {1, 2, 3, 0}, 0xFF000000),
         {0xFF030201}},
        {"8-bit runs, bottom-up: a run, an end of row, a skip, the end",
         bitmapOf(40, 3, 2, 8, 1, blueAndGreen, {2, 1, 0, 0, 0, 2, 1, 0, 1, 1, 0, 1}),
         {0xFF000000, 0xFF00FF00, 0xFF000000, 0xFF00FF00, 0xFF00FF00, 0xFF000000}},
        {"8-bit runs, top-down",
         bitmapOf(40, 1, -2, 8, 1, blueAndGreen, {1, 1, 0, 0, 1, 0, 0, 1}),
         {0xFF00FF00, 0xFF0000FF}},
        {"4-bit runs alternate, and pixels as they are",
         bitmapOf(40, 4, 1, 4, 2, blueAndGreen, {3, 0x01, 0, 1}),
         {0xFF0000FF, 0xFF00FF00, 0xFF0000FF, 0xFF000000}},
        {"a colour past the table",
         bitmapOf(40, 2, 1, 8, 0, blueAndGreen, {1, 7, 0, 0}),
         {0xFF00FF00, 0xFF000000}},
        {"OS/2's short header, 24-bit",
         bitmapOf(12, 1, 1, 24, 0, {}, {0x30, 0x20, 0x10, 0}),
         {0xFF102030}},
        {"pixels as they are past the end of a row",
         bitmapOf(40, 2, 1, 8, 1, blueAndGreen, {0, 3, 1, 1, 1, 0}),
         {}},
        {"a skip past the last row", bitmapOf(40, 2, 1, 8, 1, blueAndGreen, {0, 2, 0, 1}), {}},
        {"runs cut short", bitmapOf(40, 2, 2, 8, 1, blueAndGreen, {2, 1, 0, 0}), {}},
        {"pixel data cut short", bitmapOf(40, 2, 2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0}), {}},
        {"masks that overlap",
         bitmapOf(40, 1, 1, 16, 3, le32({0x30, 0x18, 0x01}), {0, 0, 0, 0}),
         {}},
    };
    // An icon's image: its header counts the mask's rows; the mask makes its first pixel
    // transparent, a 32-bit image's fourth byte is its alpha (and then no mask counts).
    const auto iconImage = [](std::vector<std::uint8_t> file) {
        file.erase(file.begin(), file.begin() + 14);
        return file;
    };
    const Decoded masked = decodeIconImage(
        iconImage(bitmapOf(40, 2, 2, 1, 0, blueAndGreen, {0x80, 0, 0, 0, 0x80, 0, 0, 0})));
    ASSERT_TRUE(std::holds_alternative<DecodedImage>(masked));
    EXPECT_EQ(std::get<DecodedImage>(masked).pixels, (std::vector<std::uint32_t>{0, 0xFF0000FF}));
    const Decoded withAlpha =
        decodeIconImage(iconImage(bitmapOf(40, 1, 2, 32, 0, {}, {1, 2, 3, 0x80, 0x80, 0, 0, 0})));
    ASSERT_TRUE(std::holds_alternative<DecodedImage>(withAlpha));
    EXPECT_EQ(std::get<DecodedImage>(withAlpha).pixels, (std::vector<std::uint32_t>{0x80030201}));
    // An icon file whose first image cannot be read shows its other one, as browsers choose; it
    // is damaged only where none can be read.
    const std::vector<std::uint8_t> good =
        iconImage(bitmapOf(40, 2, 2, 1, 0, blueAndGreen, {0x80, 0, 0, 0, 0x80, 0, 0, 0}));
    std::vector<std::uint8_t> bogus = good;
    bogus[4] = 0xFF;  // a width of 65791: more than an icon has
    bogus[5] = 0x00;
    bogus[6] = 0x01;
    const auto iconFile = [](const std::vector<std::vector<std::uint8_t>>& images) {
        std::vector<std::uint8_t> file = {0, 0, 1, 0, static_cast<std::uint8_t>(images.size()), 0};
        std::uint32_t at = static_cast<std::uint32_t>(6 + 16 * images.size());
        for (const auto& image : images) {
            const std::uint32_t size = static_cast<std::uint32_t>(image.size());
            file.insert(file.end(), {2, 1, 2, 0, 1, 0, 1, 0});
            for (const std::uint32_t value : {size, at})
                for (int k = 0; k < 4; ++k)
                    file.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
            at += size;
        }
        for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
        return file;
    };
    const auto twoImages = formats::describePicture(iconFile({bogus, good}));
    EXPECT_FALSE(twoImages.problem) << *twoImages.problem;
    EXPECT_EQ(twoImages.bestImage, 1u);
    EXPECT_TRUE(formats::describePicture(iconFile({bogus})).problem) << "no image to read";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded = decodeBmp(c.file);
        if (c.pixels.empty()) {
            ASSERT_TRUE(std::holds_alternative<DecodeFailure>(decoded));
            EXPECT_EQ(std::get<DecodeFailure>(decoded).kind, DecodeFailure::Damaged);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<DecodedImage>(decoded))
            << std::get<DecodeFailure>(decoded).reason;
        EXPECT_EQ(std::get<DecodedImage>(decoded).pixels, c.pixels);
        EXPECT_EQ(formats::describePicture(c.file).kind, PictureKind::Bitmap);
    }
}

// A PNG page of ours is told by its mark, a chunk a PNG reader takes for a valid one, right after
// the header, that holds the digest of its pixel data: the same chunk with other words, after the
// pixels, or over pixel data it does not match (an edit that kept the mark) is no mark of ours.
// The plain mark of earlier pages is told apart for the caller to weigh.
TEST(Codecs, APngPageIsToldApartFromOtherPngsByItsMark) {
    const std::vector<std::uint8_t> png = fixture("orientation-6.png");
    const auto digest = formats::pageDataDigest(false, formats::readerOf(png), png.size());
    ASSERT_TRUE(digest);
    const std::vector<std::uint8_t> mark = formats::pageMarkChunk(*digest);
    ASSERT_GT(mark.size(), 12u);
    const std::uint32_t stated = formats::be(mark, mark.size() - 4, 4);
    EXPECT_EQ(stated, crc32(0, mark.data() + 4, static_cast<uInt>(mark.size() - 8)))
        << "the checksum zlib computes";
    EXPECT_EQ(formats::be(mark, 0, 4), mark.size() - 12) << "the length of its data";
    // A chunk of the type and data `typed`, with its length and checksum.
    const auto chunkOf = [](std::string_view typed) {
        std::vector<std::uint8_t> chunk;
        const auto put = [&chunk](std::uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                chunk.push_back(static_cast<std::uint8_t>(value >> shift));
        };
        put(static_cast<std::uint32_t>(typed.size() - 4));
        chunk.insert(chunk.end(), typed.begin(), typed.end());
        put(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                             static_cast<uInt>(typed.size()))));
        return chunk;
    };
    std::vector<std::uint8_t> otherWords = mark;
    otherWords[4 + 4 + 9] = 'K';  // "Software\0Kromatex page ..."
    std::vector<std::uint8_t> edited = png;
    edited[edited.size() - 20] ^= 1;  // in the last IDAT chunk's data
    using Kind = formats::PageMarkRead::Kind;
    const struct {
        const char* what;
        const std::vector<std::uint8_t>& into;
        std::vector<std::uint8_t> chunk;
        std::size_t at;
        Kind kind;
    } cases[] = {
        {"the digest mark", png, mark, formats::kPngHeaderBytes, Kind::Digest},
        {"no mark", png, {}, formats::kPngHeaderBytes, Kind::None},
        {"other words", png, otherWords, formats::kPngHeaderBytes, Kind::None},
        {"after the pixels", png, mark, png.size() - 12, Kind::None},
        {"pixels edited", edited, mark, formats::kPngHeaderBytes, Kind::None},
        {"the plain mark", png, chunkOf(std::string_view("tEXtSoftware\0kromatex", 21)),
         formats::kPngHeaderBytes, Kind::Plain},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = c.into;
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(c.at), c.chunk.begin(),
                     c.chunk.end());
        const formats::PageMarkRead read =
            formats::verifiedPageMark(false, formats::readerOf(bytes), bytes.size());
        EXPECT_EQ(read.kind, c.kind) << c.what;
        EXPECT_EQ(formats::describePicture(bytes).orientation, 6)
            << c.what << ": the chunks after the mark are still read";
    }
}

// Display P3 colours come back as the sRGB colours they show; an sRGB profile, a damaged one and
// none change nothing.
TEST(Codecs, ProfilesConvertToSrgbAndOnlyWhenTheyMustRead) {
    const std::vector<std::uint8_t> p3 = fixture("display-p3.icc");
    const auto toSrgb = SrgbConversion::of(p3, false);
    ASSERT_TRUE(toSrgb);
    std::vector<std::uint32_t> pixels = {0x80EA3323, 0xFF479EF8};  // red and sky blue, in P3
    toSrgb->convert(pixels);
    EXPECT_LE(testing::ciede2000(channel(pixels[0], 16), channel(pixels[0], 8),
                                 channel(pixels[0], 0), 255, 0, 0),
              1.0);
    EXPECT_LE(testing::ciede2000(channel(pixels[1], 16), channel(pixels[1], 8),
                                 channel(pixels[1], 0), 0, 160, 255),
              1.0);
    EXPECT_EQ(channel(pixels[0], 24), 0x80) << "alpha stays";

    std::vector<std::uint8_t> deflated(compressBound(static_cast<uLong>(p3.size())));
    uLongf size = static_cast<uLongf>(deflated.size());
    ASSERT_EQ(compress(deflated.data(), &size, p3.data(), static_cast<uLong>(p3.size())), Z_OK);
    deflated.resize(size);
    EXPECT_TRUE(SrgbConversion::of(deflated, true)) << "as PNG keeps it";

    EXPECT_FALSE(SrgbConversion::of(fixture("srgb.icc"), false)) << "sRGB's colours are kept";
    EXPECT_FALSE(SrgbConversion::of({p3.data(), p3.size() / 2}, false)) << "a damaged one is none";
    std::vector<std::uint8_t> noSpace = p3;
    std::fill_n(noSpace.begin() + 16, 4, 0xAE);  // a colour space of no name
    EXPECT_FALSE(SrgbConversion::of(noSpace, false));
    EXPECT_FALSE(SrgbConversion::of({deflated.data(), deflated.size() / 2}, true));
    EXPECT_FALSE(SrgbConversion::of({}, false));
}

// Every JPEG at full size is what libjpeg decodes it to by default (djpeg's decode, which PIL and
// the browsers show too): its halved chroma smoothed. Without the smoothing, photos differ by a
// mean of about 0.2 to 0.9.
TEST(Codecs, AJpegIsThePictureViewersShow) {
    for (const char* file : {"jpeg-baseline.jpg", "jpeg-444.jpg", "jpeg-progressive.jpg",
                             "jpeg-grey.jpg", "jpeg-odd.jpg"}) {
        const DecodedImage image = decodedOrFail(decodeJpeg(fixture(file), 1), file);
        const double difference = meanDifference(image, fixturePng(std::string(file) + ".png"));
        std::printf("%-22s against libjpeg's default decode: mean %.3f\n", file, difference);
        EXPECT_LE(difference, 0.05) << file;
    }
}

// The colour descriptions browsers honour, each against lcms2's own conversion of the stored
// values: a grey JPEG's grey profile (an L* curve), a CMYK JPEG's CMYK profile, AVIF's nclx code
// points (Display P3's primaries), JPEG XL's profile. Left aside, each shows clearly other
// colours.
TEST(Codecs, EveryColourDescriptionIsShownAsBrowsersShowIt) {
    // The picture with its description left aside and as shown, against lcms2's.
    const auto held = [](const char* name, const DecodedImage& leftAside, const DecodedImage& shown,
                         const testing::Image& byLcms, double most) {
        const double aside = meanDifference(leftAside, byLcms),
                     difference = meanDifference(shown, byLcms);
        std::printf("%-22s left aside: mean %.2f; shown: mean %.2f\n", name, aside, difference);
        EXPECT_GE(aside, 2.0) << name;
        EXPECT_LE(difference, most) << name;
    };
    const auto grey = formats::describePicture(fixture("jpeg-grey-profile.jpg"));
    ASSERT_TRUE(grey.profile);
    DecodedImage greyAsStored =
        decodedOrFail(decodeJpeg(fixture("jpeg-grey-profile.jpg"), 1), "grey");
    EXPECT_TRUE(greyAsStored.grey);
    greyAsStored.iccProfile = grey.profile->bytes;  // as the header reader found it
    held("grey JPEG, L* profile", greyAsStored, inSrgb(greyAsStored),
         fixturePng("jpeg-grey-profile.jpg.png"), 1.0);
    EXPECT_FALSE(SrgbConversion::of(grey.profile->bytes, false, StoredColors::Rgb))
        << "a grey profile is left aside for colour pixels";

    const auto cmyk = formats::describePicture(fixture("jpeg-cmyk-profile.jpg"));
    ASSERT_TRUE(cmyk.profile);
    held(
        "CMYK JPEG, its profile",
        decodedOrFail(decodeJpeg(fixture("jpeg-cmyk-profile.jpg"), 1), "cmyk"),
        decodedOrFail(decodeJpeg(fixture("jpeg-cmyk-profile.jpg"), 1, cmyk.profile->bytes), "cmyk"),
        fixturePng("jpeg-cmyk-profile.jpg.png"), 2.0);
    EXPECT_FALSE(SrgbConversion::of(fixture("display-p3.icc"), false, StoredColors::Cmyk))
        << "an RGB profile is left aside for inks";
    // A CMYK JPEG that carries an RGB profile shows its inks as one without a profile does: the
    // profile is not applied to the colours the inks gave either.
    DecodedImage rgbProfiled = decodedOrFail(decodeJpeg(fixture("jpeg-cmyk.jpg"), 1), "cmyk");
    const std::vector<std::uint32_t> plain = rgbProfiled.pixels;
    showInSrgb(rgbProfiled, fixture("display-p3.icc"));
    EXPECT_EQ(rgbProfiled.pixels, plain);

    // nclx: the stored values as libheif's tool decodes them, through Display P3's profile.
    const DecodedImage nclx = decodedOrFail(decodeHeif(fixture("p3-nclx.avif")), "nclx");
    EXPECT_FALSE(nclx.iccProfile.empty());
    const testing::Image storedP3 = fixturePng("p3-nclx.avif.png");
    DecodedImage shownP3 = nclx;
    for (std::size_t i = 0; i < storedP3.rgb.size() && i < shownP3.pixels.size(); ++i) {
        const auto& rgb = storedP3.rgb[i];
        shownP3.pixels[i] =
            0xFF000000u | static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    }
    SrgbConversion::of(fixture("display-p3.icc"), false)->convert(shownP3.pixels);
    testing::Image p3ByLcms = storedP3;
    for (std::size_t i = 0; i < p3ByLcms.rgb.size() && i < shownP3.pixels.size(); ++i)
        p3ByLcms.rgb[i] = {channel(shownP3.pixels[i], 16), channel(shownP3.pixels[i], 8),
                           channel(shownP3.pixels[i], 0)};
    held("AVIF, nclx Display P3", nclx, inSrgb(nclx), p3ByLcms, 1.0);

    const DecodedImage jxl = decodedOrFail(decodeJxl(fixture("display-p3.jxl")), "jxl");
    held("JPEG XL, P3 profile", jxl, inSrgb(jxl), fixturePng("reference.png"), 1.0);
}

// The code points of nclx become a profile only where the colours are not sRGB's and the code
// points are known; PQ and HLG are shown as Chromium shows them.
TEST(Codecs, CodedColoursBecomeAProfileWhereTheyAreNotSrgbs) {
    EXPECT_TRUE(profileOfCodedColors(1, 13).empty()) << "sRGB";
    EXPECT_TRUE(profileOfCodedColors(2, 2).empty()) << "unstated";
    EXPECT_TRUE(profileOfCodedColors(99, 13).empty()) << "unknown primaries";
    EXPECT_TRUE(profileOfCodedColors(12, 99).empty()) << "an unknown transfer";
    // BT.709's transfer, and BT.601's and BT.2020's, are shown as sRGB's, as browsers show them.
    for (const int transfer : {1, 6, 14, 15}) {
        EXPECT_TRUE(profileOfCodedColors(1, transfer).empty()) << transfer;
        EXPECT_EQ(profileOfCodedColors(12, transfer), profileOfCodedColors(12, 13)) << transfer;
    }
    for (const auto& [primaries, transfer] : {std::pair{12, 13}, {9, 14}, {9, 16}, {9, 18}}) {
        const std::vector<std::uint8_t> profile = profileOfCodedColors(primaries, transfer);
        EXPECT_TRUE(SrgbConversion::of(profile, false)) << primaries << "/" << transfer;
    }
    // PQ and HLG as Chromium 156 draws their grey: PQ's 0.5 as 130, HLG's 0.5 as 99 and its
    // reference white (0.75) as 187; the highest signal white.
    const auto shown = [](int transfer, std::uint32_t level) {
        const auto conversion = SrgbConversion::of(profileOfCodedColors(1, transfer), false);
        std::vector<std::uint32_t> pixels = {0xFF000000 | level * 0x010101};
        if (conversion) conversion->convert(pixels);
        return channel(pixels[0], 8);
    };
    for (const auto& [transfer, level, drawn] : {std::tuple{16, 127u, 130},
                                                 {16, 255u, 255},
                                                 {18, 127u, 99},
                                                 {18, 191u, 187},
                                                 {18, 255u, 255}})
        EXPECT_NEAR(shown(transfer, level), drawn, 3) << transfer << " at " << level;
}

// A PNG's colour chunks as browsers show them, where it carries no profile: its gamma (PngSuite's
// g25n2c08.png stores green 45 with a gamma of 2.5, which both browsers show as 187), its
// primaries, for grey its curve alone; an sRGB chunk, or a gamma near 1/2.2, is sRGB.
TEST(Codecs, APngsColourChunksAreShownAsBrowsersShowThem) {
    // A PNG of the fixture's with `chunks` after its header, as the header reader reads it.
    const auto describedWith = [](std::vector<std::vector<std::uint8_t>> chunks) {
        std::vector<std::uint8_t> png = fixture("orientation-6.png");
        for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk)
            png.insert(png.begin() + formats::kPngHeaderBytes, chunk->begin(), chunk->end());
        return formats::describePicture(png).pngColours;
    };
    const auto chunk = [](std::string_view type, std::vector<std::uint32_t> values) {
        std::vector<std::uint8_t> bytes;
        const auto put = [&bytes](std::uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        };
        put(static_cast<std::uint32_t>(values.size() * 4));
        bytes.insert(bytes.end(), type.begin(), type.end());
        for (const std::uint32_t value : values) put(value);
        put(0);  // the checksum, which the header reader does not read
        return bytes;
    };
    const auto gamma = describedWith({chunk("gAMA", {250000})});
    ASSERT_TRUE(gamma.gamma);
    EXPECT_DOUBLE_EQ(*gamma.gamma, 2.5);
    const auto primaries =
        describedWith({chunk("cHRM", {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})});
    ASSERT_TRUE(primaries.chromaticities);
    EXPECT_DOUBLE_EQ((*primaries.chromaticities)[2], 0.64);
    std::vector<std::uint8_t> srgbChunk = chunk("sRGB", {});
    srgbChunk[3] = 1;
    srgbChunk.insert(srgbChunk.begin() + 8, 0);
    EXPECT_TRUE(describedWith({srgbChunk, chunk("gAMA", {250000})}).srgb);

    const auto shown = [](const formats::PngColours& colours, bool grey, std::uint32_t pixel) {
        const auto toSrgb = SrgbConversion::of(profileOfPngColours(colours, grey), false,
                                               grey ? StoredColors::Grey : StoredColors::Rgb);
        std::vector<std::uint32_t> pixels{pixel};
        if (toSrgb) toSrgb->convert(pixels);
        return pixels[0];
    };
    const auto near = [](std::uint32_t pixel, std::uint32_t expected) {
        for (const int shift : {0, 8, 16})
            if (std::abs(channel(pixel, shift) - channel(expected, shift)) > 1) return false;
        return true;
    };
    EXPECT_PRED2(near, shown(gamma, false, 0xFF002D00), 0xFF00BB00) << "g25n2c08: 45 is 187";
    EXPECT_PRED2(near, shown({false, 1.0, {}}, false, 0xFF002D00), 0xFF007500) << "linear";
    EXPECT_PRED2(near, shown(gamma, true, 0xFF2D2D2D), 0xFFBBBBBB) << "grey";
    EXPECT_PRED2(near, shown({false, 1.0, {}}, true, 0xFF010101), 0xFF0D0D0D)
        << "basn0g08: linear grey's darkest levels as they are, 1 as 13";
    EXPECT_TRUE(profileOfPngColours({false, 1 / 2.2, {}}, false).empty()) << "about sRGB's";
    EXPECT_TRUE(profileOfPngColours({true, 2.5, {}}, false).empty()) << "sRGB says so";
    EXPECT_TRUE(profileOfPngColours({}, false).empty()) << "nothing said";
    formats::PngColours wide = primaries;  // Display P3's primaries, sRGB's curve
    wide.chromaticities = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
    EXPECT_FALSE(profileOfPngColours(wide, false).empty());
    EXPECT_NE(shown(wide, false, 0xFFB03020), 0xFFB03020u) << "a wider red";
}

// A GIF of a logical screen of 4 x 2 with two colours (0 black, 1 white), then `blocks`
// (extensions and images), then the trailer.
std::vector<std::uint8_t> gifOf(const std::vector<std::vector<std::uint8_t>>& blocks,
                                bool trailer = true) {
    std::vector<std::uint8_t> gif{'G',  'I', 'F', '8', '9', 'a', 4,   0,   2,  0,
                                  0x80, 0,   0,   0,   0,   0,   255, 255, 255};
    for (const auto& block : blocks) gif.insert(gif.end(), block.begin(), block.end());
    if (trailer) gif.push_back(0x3B);
    return gif;
}
std::vector<std::uint8_t> control(int disposal, int hundredths, int transparent = -1) {
    return {0x21,
            0xF9,
            4,
            static_cast<std::uint8_t>(disposal << 2 | (transparent >= 0 ? 1 : 0)),
            static_cast<std::uint8_t>(hundredths),
            0,
            static_cast<std::uint8_t>(std::max(transparent, 0)),
            0};
}
// An image of `width` x 2 at column `left`, its pixels the indices given (each below 4), coded
// with 3-bit codes and a clear code before every two, so that the code table never grows.
std::vector<std::uint8_t> image(int left, int width, const std::vector<std::uint8_t>& indices) {
    std::vector<std::uint8_t> out{0x2C, static_cast<std::uint8_t>(left),
                                  0,    0,
                                  0,    static_cast<std::uint8_t>(width),
                                  0,    2,
                                  0,    0,
                                  2};
    std::vector<std::uint8_t> data;
    std::uint32_t bits = 0;
    int count = 0;
    const auto emit = [&](std::uint32_t code) {
        bits |= code << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8) data.push_back(bits & 0xFF);
    };
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) emit(4);
        emit(indices[i]);
    }
    emit(5);
    if (count > 0) data.push_back(bits & 0xFF);
    out.push_back(static_cast<std::uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0);
    return out;
}
std::vector<std::uint8_t> image(int left, int width, std::uint8_t index = 1) {
    return image(left, width,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(width) * 2, index));
}
std::vector<std::uint8_t> loops(int count) {
    return {0x21,
            0xFF,
            11,
            'N',
            'E',
            'T',
            'S',
            'C',
            'A',
            'P',
            'E',
            '2',
            '.',
            '0',
            3,
            1,
            static_cast<std::uint8_t>(count),
            0,
            0};
}

// An uncompressed 8-bit RGBA TIFF of one row, its alpha associated (premultiplied) or not.
std::vector<std::uint8_t> rgbaTiff(const std::vector<std::uint8_t>& samples, bool associated) {
    std::vector<std::uint8_t> tiff{'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put = [&tiff](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) tiff.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const std::uint32_t width = static_cast<std::uint32_t>(samples.size() / 4);
    const std::pair<std::uint16_t, std::uint32_t> tags[] = {
        {256, width},
        {257, 1},
        {258, 8},
        {259, 1},
        {262, 2},
        {273, 0},
        {277, 4},
        {278, 1},
        {279, static_cast<std::uint32_t>(samples.size())},
        {284, 1},
        {338, associated ? 1u : 2u}};
    const std::uint32_t data = 8 + 2 + 12 * std::size(tags) + 4;
    put(std::size(tags), 2);
    for (const auto& [tag, value] : tags) {
        // Each a SHORT, but the strip's offset a LONG; the bits of one sample stand for all.
        put(tag, 2);
        put(tag == 273 || tag == 279 ? 4 : 3, 2);
        put(1, 4);
        put(tag == 273 ? data : value, 4);
    }
    put(0, 4);
    tiff.insert(tiff.end(), samples.begin(), samples.end());
    return tiff;
}

// libtiff reads 8-bit RGB and RGBA straight into the pixels, its alpha kept straight.
TEST(Codecs, AnRgbaTiffKeepsItsAlphaStraight) {
    const auto decoded = [](const std::vector<std::uint8_t>& file) {
        return decodedOrFail(decodeTiff(file), "rgba.tif").pixels;
    };
    EXPECT_EQ(decoded(rgbaTiff({255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 1}, false)),
              (std::vector<std::uint32_t>{0x80FF0000, 0xFF00FF00, 0x010000FF}));
    EXPECT_EQ(decoded(rgbaTiff({128, 0, 0, 128, 0, 255, 0, 255}, true)),
              (std::vector<std::uint32_t>{0x80FF0000, 0xFF00FF00}))
        << "premultiplied, made straight";
}

// The header reader counts a GIF's frames and how many times the animation plays; a WebP's
// frames and loop count too.
TEST(Codecs, AnAnimationsFramesAndTimingAreReadFromItsBlocks) {
    const auto described = [](const std::vector<std::uint8_t>& bytes) {
        return formats::describePicture(bytes);
    };
    const auto gif = described(
        gifOf({loops(2), control(1, 20), image(0, 4), control(2, 1), image(2, 2), image(1, 1)}));
    EXPECT_EQ(gif.kind, PictureKind::Gif);
    EXPECT_EQ(gif.frameCount, 3u);
    EXPECT_EQ(gif.plays, 3) << "played again twice after the first time";
    EXPECT_EQ(described(gifOf({loops(0), image(0, 4), image(0, 4)})).plays, 0) << "for ever";
    EXPECT_EQ(described(gifOf({image(0, 4), image(0, 4)})).plays, 1) << "no loop: once";
    EXPECT_EQ(described(gifOf({image(0, 4)})).frameCount, 1u);

    const auto webp = described(fixture("timed.webp"));
    EXPECT_EQ(webp.frameCount, 3u);
    EXPECT_EQ(webp.plays, 0);
    EXPECT_EQ(described(fixture("lossy.webp")).frameCount, 1u);
}

// What decoding an animation holds counts its frames: a WebP's as its header counts them, a JPEG
// XL's, which only libjxl counts as it decodes, as many as the decode admits.
TEST(Codecs, WhatAnAnimationsDecodeHoldsCountsItsFrames) {
    const auto webp = formats::describePicture(fixture("timed.webp"));
    const auto jxl = formats::describePicture(fixture("timed.jxl"));
    const std::uint64_t frame = 4 * 40 * 30;
    EXPECT_EQ(decodeMemoryOf(webp, 1, true)->cells, 3 * frame);
    EXPECT_EQ(decodeMemoryOf(jxl, 1, false)->cells, frame) << "the first frame alone";
    const DecodeMemory animated = *decodeMemoryOf(jxl, 1, true);
    EXPECT_EQ(animated.cells, kMostFrames * frame);
    EXPECT_GE(animated.decoder, kMostFrames * frame) << "the frames libjxl hands over";
}

// Every frame of an animated WebP and JPEG XL, composed on its canvas (made from the tests' timed
// GIF: red; green over the red's right half; the blue quarter alone), with its delay.
TEST(Codecs, AnAnimationGivesEveryFrameComposed) {
    for (const auto& [file, decoded] :
         {std::pair{"timed.webp", decodeWebpFrames(fixture("timed.webp"))},
          std::pair{"timed.jxl", decodeJxlFrames(fixture("timed.jxl"))}}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::holds_alternative<DecodedImage>(decoded));
        const DecodedImage& frames = std::get<DecodedImage>(decoded);
        ASSERT_EQ(frames.width, 40);
        ASSERT_EQ(frames.height, 30);
        EXPECT_EQ(frames.frameDelays, (std::vector<int>{100, 200, 300}));
        ASSERT_EQ(frames.pixels.size(), 3u * 40 * 30);
        const auto at = [&](int frame, int x, int y) {
            return frames.pixels[(static_cast<std::size_t>(frame) * 30 + y) * 40 + x];
        };
        EXPECT_EQ(at(0, 30, 5), 0xFFFF0000u);
        EXPECT_EQ(at(1, 5, 5), 0xFFFF0000u) << "the red under the transparent half";
        EXPECT_EQ(at(1, 30, 5), 0xFF00FF00u);
        EXPECT_EQ(at(2, 5, 5) >> 24, 0u) << "cleared after the second frame";
        EXPECT_EQ(at(2, 30, 25), 0xFF0000FFu);
    }
    EXPECT_EQ(std::get<DecodedImage>(decodeWebpFrames(fixture("lossy.webp"))).frameDelays.size(),
              1u)
        << "a still WebP is one frame";
    EXPECT_TRUE(std::get<DecodedImage>(decodeJxlFrames(fixture("photo.jxl"))).frameDelays.empty())
        << "a still JPEG XL is one frame";
    EXPECT_EQ(std::get<DecodedImage>(decodeJxl(fixture("timed.jxl"))).pixels.size(), 40u * 30)
        << "the first frame alone";
}

// A JPEG XL whose frame is a layer larger than the picture is held to the layer's size, read from
// the frame headers before anything is decoded: libjxl would hold the layer whole.
TEST(Codecs, AJpegXlLayerLargerThanItsPictureIsHeldToItsSize) {
    const Decoded small = decodeJxl(jxlPicture({.side = 64, .layer = 300}));
    ASSERT_TRUE(std::holds_alternative<DecodedImage>(small)) << "a layer within the bound";
    EXPECT_EQ(std::get<DecodedImage>(small).width, 64);
    const std::vector<std::uint8_t> large = jxlPicture({.side = 64, .layer = 7400});
    EXPECT_LT(large.size(), 100'000u) << "a small file";
    const Decoded refused = decodeJxl(large);
    ASSERT_TRUE(std::holds_alternative<DecodeFailure>(refused));
    EXPECT_EQ(std::get<DecodeFailure>(refused).kind, DecodeFailure::TooLarge);
    EXPECT_EQ(std::get<DecodeFailure>(refused).width, 7400) << "the layer's size";
}

// A JPEG XL animation refused for its frames says how many came, with one frame's size, as a GIF's
// does: here more than kMostFrames (frames that together pass the pixel limit take the same way).
TEST(Codecs, AJpegXlAnimationTooLargeSaysItsFrames) {
    const Decoded many = decodeJxlFrames(jxlPicture({.side = 8, .frames = kMostFrames + 1}));
    ASSERT_TRUE(std::holds_alternative<DecodeFailure>(many));
    EXPECT_EQ(std::get<DecodeFailure>(many).kind, DecodeFailure::TooLarge);
    EXPECT_EQ(std::get<DecodeFailure>(many).frames, kMostFrames + 1);
    EXPECT_EQ(std::get<DecodeFailure>(many).height, 8) << "one frame's";
    const Decoded fits = decodeJxlFrames(jxlPicture({.side = 8, .frames = kMostFrames}));
    ASSERT_TRUE(std::holds_alternative<DecodedImage>(fits));
    EXPECT_EQ(std::get<DecodedImage>(fits).frameDelays.size(), kMostFrames);
}

// A page's WebP picture: its frames as they were given, each for its delay, played as often as
// asked, and marked as a page of ours; one frame is a still picture.
TEST(Codecs, AWebpPictureOfFramesIsWrittenLosslesslyWithItsTimingAndMark) {
    const std::vector<std::uint32_t> colours = {0xFFFF0000, 0xFF00FF00, 0x800000FF};
    for (const int plays : {0, 3}) {
        auto started = WebpAnimation::start(40, 30, plays);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WebpAnimation>>(started));
        WebpAnimation& animation = *std::get<std::unique_ptr<WebpAnimation>>(started);
        std::vector<std::vector<std::uint32_t>> frames;
        for (std::size_t k = 0; k < colours.size(); ++k) {
            std::vector<std::uint32_t> frame(40 * 30, 0xFF101010);
            for (int y = 0; y < 30; ++y)
                for (int x = static_cast<int>(k) * 10; x < 40; ++x) frame[y * 40 + x] = colours[k];
            EXPECT_FALSE(animation.addFrame(frame, 100 * static_cast<int>(k + 1)));
            frames.push_back(std::move(frame));
        }
        auto finished = animation.finish(formats::webpPageMark(0));
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(finished));
        auto& file = std::get<std::vector<std::uint8_t>>(finished);
        ASSERT_TRUE(formats::writeWebpDigest(file));
        EXPECT_EQ(formats::verifiedPageMark(true, formats::readerOf(file), file.size()).kind,
                  formats::PageMarkRead::Kind::Digest);
        std::vector<std::uint8_t> edited = file;
        edited[file.size() / 2] ^= 1;  // in the frames
        EXPECT_EQ(formats::verifiedPageMark(true, formats::readerOf(edited), edited.size()).kind,
                  formats::PageMarkRead::Kind::None)
            << "an edit of the frames leaves no mark of ours";
        const auto description = formats::describePicture(file);
        EXPECT_EQ(description.frameCount, 3u);
        EXPECT_EQ(description.plays, plays);
        const DecodedImage decoded = decodedOrFail(decodeWebpFrames(file), "written");
        EXPECT_EQ(decoded.frameDelays, (std::vector<int>{100, 200, 300}));
        ASSERT_EQ(decoded.pixels.size(), 3u * 40 * 30);
        for (std::size_t k = 0; k < frames.size(); ++k)
            EXPECT_TRUE(std::equal(frames[k].begin(), frames[k].end(),
                                   decoded.pixels.begin() + static_cast<std::ptrdiff_t>(k * 1200)))
                << "frame " << k + 1 << " as it was given";
    }
    auto still = std::get<std::unique_ptr<WebpAnimation>>(WebpAnimation::start(8, 4, 0));
    EXPECT_FALSE(still->addFrame(std::vector<std::uint32_t>(32, 0xFF336699), 100));
    auto stillFile = std::get<std::vector<std::uint8_t>>(still->finish(formats::webpPageMark(0)));
    ASSERT_TRUE(formats::writeWebpDigest(stillFile));
    EXPECT_FALSE(formats::describePicture(stillFile).animated);
    EXPECT_EQ(formats::verifiedPageMark(true, formats::readerOf(stillFile), stillFile.size()).kind,
              formats::PageMarkRead::Kind::Digest);
    EXPECT_EQ(decodedOrFail(decodeWebp(stillFile), "still").pixels,
              std::vector<std::uint32_t>(32, 0xFF336699));
    const std::vector<std::uint8_t> users = fixture("lossy.webp");
    EXPECT_EQ(formats::verifiedPageMark(true, formats::readerOf(users), users.size()).kind,
              formats::PageMarkRead::Kind::None)
        << "a user's WebP";
    EXPECT_TRUE(std::holds_alternative<std::string>(WebpAnimation::start(16384, 10, 0)));

    // What the decoders admit, the writer takes: a GIF's 65536 plays as the most a WebP holds,
    // delays of 2^24 ms as the longest a frame shows, and an animation longer than libwebp can
    // time refused in words as its frame comes, never by an overflow.
    auto bounded = std::get<std::unique_ptr<WebpAnimation>>(WebpAnimation::start(2, 2, 65536));
    const std::vector<std::uint32_t> pixels(4, 0xFF336699);
    std::optional<std::string> refused;
    int added = 0;
    while (!refused && added < 200)
        if (!(refused = bounded->addFrame(pixels, 1 << 24))) ++added;
    EXPECT_EQ(added, 128) << "128 frames of the longest delay fit libwebp's clock";
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("longer than a WebP picture can time"), std::string::npos) << *refused;
    auto boundedFile = bounded->finish(formats::webpPageMark(0));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(boundedFile))
        << std::get<std::string>(boundedFile);
    const auto& boundedBytes = std::get<std::vector<std::uint8_t>>(boundedFile);
    EXPECT_EQ(formats::describePicture(boundedBytes).plays, WebpAnimation::kMostPlays);
    const DecodedImage boundedFrames = decodedOrFail(decodeWebpFrames(boundedBytes), "bounded");
    EXPECT_EQ(boundedFrames.frameDelays, std::vector<int>(128, WebpAnimation::kLongestDelay));
}

// The frames of a GIF on its screen: transparent pixels leave what is under them; after its
// delay a frame stays (1), its place is cleared (2), or what was under it comes back (3).
TEST(Codecs, GifFramesAreComposedOnTheScreenAsTheirDisposalSays) {
    constexpr std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, T = 0;
    GifComposition screen(3, 1);
    const auto shown = [&](std::int64_t left, std::int64_t width, int disposal,
                           std::vector<std::uint32_t> pixels) {
        const auto now = screen.show({left, 0, width, 1, 100, disposal}, pixels);
        return std::vector<std::uint32_t>(now.begin(), now.end());
    };
    EXPECT_EQ(shown(0, 3, 1, {R, R, R}), (std::vector{R, R, R}));
    EXPECT_EQ(shown(1, 2, 3, {G, T}), (std::vector{R, G, R})) << "transparent keeps what is under";
    EXPECT_EQ(shown(0, 1, 2, {B}), (std::vector{B, R, R})) << "what was under the last came back";
    EXPECT_EQ(shown(2, 1, 1, {G}), (std::vector{T, R, G})) << "the last one's place was cleared";
    EXPECT_EQ(shown(2, 5, 1, {B, B, B, B, B}), (std::vector{T, R, B})) << "clipped to the screen";
    EXPECT_EQ(shown(0, 3, 1, {G}), (std::vector{T, R, B})) << "too few pixels: nothing drawn";
}

// A GIF's frames by giflib as browsers show them: each one's delay (10 ms or less shown for 100)
// and disposal, its transparent index, an index past the colours black, a frame reaching past
// the screen cut off there; a file cut short inside a frame shows the pixels that came.
TEST(Codecs, GifFramesAreDecodedAsBrowsersShowThem) {
    constexpr std::uint32_t K = 0xFF000000, W = 0xFFFFFFFF, T = 0;
    using Pixels = std::vector<std::uint32_t>;
    const DecodedImage timed =
        decodedOrFail(decodeGifFrames(gifOf({loops(2), control(1, 20), image(0, 4, 0),
                                             control(2, 1), image(2, 2), image(1, 1)}),
                                      3),
                      "timed");
    EXPECT_EQ(timed.frameDelays, (std::vector{200, 100, 100}));
    EXPECT_EQ(timed.pixels, (Pixels{K, K, K, K, K, K, K, K,    // black
                                    K, K, W, W, K, K, W, W,    // white on the right
                                    K, W, T, T, K, W, T, T}))  // its place cleared after
        << "the third frame";
    EXPECT_FALSE(timed.cutShort);

    const DecodedImage still =
        decodedOrFail(decodeGif(gifOf({control(0, 0, 0), image(1, 3, {0, 1, 2, 3, 1, 0})})), "");
    EXPECT_EQ(still.pixels, (Pixels{T, T, W, K, T, K, W, T}))
        << "uncovered and index 0 transparent, indices 2 and 3 past the two colours black";
    const DecodedImage grown =
        decodedOrFail(decodeGif(gifOf({image(3, 3, {1, 0, 0, 1, 0, 0})})), "");
    EXPECT_EQ(grown.width, 6) << "the screen grown to take in the first frame";
    EXPECT_EQ(grown.pixels, (Pixels{T, T, T, W, K, K, T, T, T, W, K, K}));
    EXPECT_EQ(formats::describePicture(gifOf({image(3, 3)})).size->width, 6);
    const DecodedImage beyond = decodedOrFail(
        decodeGifFrames(gifOf({image(0, 4, 0), image(3, 3, {1, 0, 0, 1, 0, 0})}), 2), "");
    EXPECT_EQ(Pixels(beyond.pixels.begin() + 8, beyond.pixels.end()),
              (Pixels{K, K, K, W, K, K, K, W}))
        << "a later frame cut off at the screen's edge";
    const DecodedImage off =
        decodedOrFail(decodeGifFrames(gifOf({image(0, 4, 0), image(5, 2, 1)}), 2), "");
    EXPECT_EQ(Pixels(off.pixels.begin() + 8, off.pixels.end()), Pixels(8, K))
        << "a later frame wholly off the screen shows nothing";

    const std::vector<std::uint8_t> whole = gifOf({image(0, 4, 0), image(0, 4, 1)}, false);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 3);
    const DecodedImage cutFrames = decodedOrFail(decodeGifFrames(cut, 2), "cut");
    EXPECT_EQ(cutFrames.frameDelays.size(), 2u);
    EXPECT_TRUE(cutFrames.cutShort);
    EXPECT_EQ(Pixels(cutFrames.pixels.begin() + 8, cutFrames.pixels.end()),
              (Pixels{W, W, W, W, W, K, K, K}))
        << "the second frame's pixels that came, over the first";
    const DecodedImage cutStill = decodedOrFail(decodeGif(cut), "cut");
    EXPECT_FALSE(cutStill.cutShort) << "its first frame is whole";
    EXPECT_EQ(cutStill.pixels, Pixels(8, K));
    // Into memory of the caller's that holds something else: what does not come is transparent.
    const std::vector<std::uint8_t> one = gifOf({image(0, 4, 1)}, false);
    Pixels given(8, 0xDEADBEEF);
    const PixelMemory memory = [&given](int, int) { return std::span(given); };
    const DecodedImage cutFirst =
        decodedOrFail(decodeGif({one.data(), one.size() - 3}, memory), "cut first");
    EXPECT_TRUE(cutFirst.cutShort);
    EXPECT_TRUE(cutFirst.pixels.empty()) << "the pixels are in the memory given";
    EXPECT_EQ(given, (Pixels{W, W, W, W, W, T, T, T}));
    EXPECT_EQ(decodedOrFail(decodeGif(gifOf({})), "").pixels, Pixels(8, T))
        << "no frame, but its trailer: the screen, empty";
    EXPECT_TRUE(std::holds_alternative<DecodeFailure>(decodeGif(gifOf({}, false))))
        << "no frame, and cut short";
}

}  // namespace
}  // namespace kromatex::codecs
