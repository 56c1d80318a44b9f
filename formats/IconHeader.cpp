#include "HeaderReaders.h"

#include <algorithm>

namespace kromatex::formats {

namespace {

// An icon image's header must declare no more pixels than the image's bytes hold, and no side
// larger than icons have.
std::optional<std::string> imageProblem(Bytes bytes, std::size_t at, std::uint64_t size) {
    constexpr std::int64_t kLargestSide = 4096;
    const auto image = bytes.subspan(at, size);
    if (startsWith(image, kPngSignature)) {
        const std::int64_t width = be(image, 16, 4), height = be(image, 20, 4);
        if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
            return "an icon image declares an impossible size";
        return std::nullopt;
    }
    const std::uint64_t headerSize = le(image, 0, 4);
    const std::int64_t width = static_cast<std::int32_t>(le(image, 4, 4));
    // A 32 by 32 icon stores a height of 64 here, hence the halving.
    const std::int64_t height =
        static_cast<std::int32_t>(le(image, 8, 4)) / 2;  // colour rows and mask rows
    const std::uint32_t bitCount = le(image, 14, 2), colorsUsed = le(image, 32, 4);
    if (headerSize < 40 || width <= 0 || height <= 0 || width > kLargestSide ||
        height > kLargestSide)
        return "an icon image declares an impossible size";
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32)
        return "an icon image declares an unknown colour depth";
    // Where no count is stated, depths up to 8 bits imply a full palette, so 4 bits mean 16
    // entries of four bytes; deeper images then count none.
    const std::uint64_t colors = colorsUsed ? colorsUsed : (bitCount <= 8 ? 1u << bitCount : 0);
    // Rows are padded to four bytes: 33 pixels at 1 bit make (33 + 31) / 32 = 2 units, so 8 bytes.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
    // The mask rows are left out of the sum: 32 by 32 at 32 bits needs 40 + 128 * 32 = 4136 bytes.
    if (headerSize + 4 * colors + stride * static_cast<std::uint64_t>(height) > size)
        return "an icon image's pixels lie outside the file";
    return std::nullopt;
}

std::uint32_t imageColors(Bytes image) {
    if (startsWith(image, kPngSignature)) {
        // IHDR: bit depth and colour type; truecolour with alpha counts as 32 bits.
        const std::uint32_t depth = image.size() > 24 ? image[24] : 0,
                            type = image.size() > 25 ? image[25] : 0;
        const std::uint32_t samples = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        // Truecolour with alpha at 16 bits a sample would give 64; the cap ranks it level with 8
        // bits a sample.
        return std::min<std::uint32_t>(32, depth * samples);
    }
    return le(image, 14, 2);
}

// Where an entry's image lies, or why it cannot be read: it lies outside the file, or its header
// declares what its bytes cannot hold.
std::optional<std::string> entryProblem(Bytes bytes, std::uint32_t count, std::size_t entry) {
    const std::uint64_t size = le(bytes, entry + 8, 4), at = le(bytes, entry + 12, 4);
    if (size < 40 || at < 6 + 16 * std::uint64_t{count} || at + size > bytes.size())
        return "an icon image lies outside the file";
    return imageProblem(bytes, at, size);
}

}  // namespace

// The image that shows the picture best, of those that can be read, as browsers choose: the
// most pixels, then the most colours, judged from each image's own header. The file is damaged
// only where no image can be read.
void readIconHeader(Bytes bytes, PictureDescription& description) {
    const std::uint32_t count = le(bytes, 4, 2);
    if (count == 0) {
        description.problem = "the icon file holds no image";
        return;
    }
    if (6 + 16 * std::uint64_t{count} > bytes.size()) {
        description.problem = "the icon directory is cut short";
        return;
    }
    std::optional<std::size_t> best;
    std::uint64_t bestPixels = 0, bestColors = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        if (auto problem = entryProblem(bytes, count, entry)) {
            if (!description.problem) description.problem = std::move(problem);
            continue;
        }
        const std::uint64_t size = le(bytes, entry + 8, 4), at = le(bytes, entry + 12, 4);
        const auto image = bytes.subspan(at, size);
        const bool png = startsWith(image, kPngSignature);
        const std::uint64_t width = png ? be(image, 16, 4) : le(image, 4, 4);
        const std::uint64_t height = png ? be(image, 20, 4) : le(image, 8, 4) / 2;
        const std::uint64_t pixels = width * height, colors = imageColors(image);
        if (!best || pixels > bestPixels || (pixels == bestPixels && colors > bestColors)) {
            best = i;
            bestPixels = pixels;
            bestColors = colors;
            description.bestImageAt = at;
            description.bestImageSize = size;
        }
    }
    if (!best) return;  // the first image's problem stands
    description.problem.reset();
    description.bestImage = *best;
}

}  // namespace kromatex::formats
