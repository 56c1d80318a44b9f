#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kromatex::formats {

// A bitmap file as browsers read it: every header version (OS/2 1.x and 2.x, Windows 3 to 5),
// its masks, its colours and where its pixels lie. The one reading of a bitmap's headers, for
// the header reader and the decoder.
struct BitmapLayout {
    enum class Coding { Plain, Rle8, Rle4, Rle24 };
    std::int64_t width = 0, height = 0;  // both positive
    bool topDown = false;                // rows stored from the top, where a negative height says
    std::uint32_t bitCount = 0;          // 1, 2, 4, 8, 16, 24 or 32
    Coding coding = Coding::Plain;
    // Of 16 and 32 bits a pixel (and 24, as 8 each): red, green, blue and alpha, each one run of
    // bits within the pixel, none overlapping; alpha 0 where there is none.
    std::array<std::uint32_t, 4> masks{};
    std::vector<std::uint32_t> palette;     // of 8 bits a pixel or fewer: 0xFFRRGGBB each
    std::uint64_t pixelsAt = 0;             // where the pixel data begins in the file
    std::span<const std::uint8_t> profile;  // a colour profile the file embeds, if any
    // Of an icon's image: where its mask (a bit a pixel, 1 for transparent) begins, after its
    // colours' rows; 0 where the file does not hold it whole.
    std::uint64_t maskAt = 0;
};

// The layout of a bitmap file, or what is wrong with it in words: a header of no known
// version, values it does not allow, a JPEG or PNG inside (which browsers do not show), masks or
// colours the file does not hold, or pixel data (uncompressed) that lies outside the file.
// An icon's or cursor's image as a bitmap file (bitmapFileOfPackedBitmap) is read as browsers
// read one there: its header counts the mask's rows too, and a 32-bit image's fourth byte is alpha.
std::variant<BitmapLayout, std::string> bitmapLayoutOf(std::span<const std::uint8_t> file,
                                                       bool inIcon = false);

}  // namespace kromatex::formats
