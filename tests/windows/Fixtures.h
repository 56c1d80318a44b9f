#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kromatex::testing {

// A picture as rows of 0xAARRGGBB pixels, from which the fixture files are made.
struct Pixels {
    int width;
    int height;
    std::vector<std::uint32_t> argb;
    std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y) * width + x]; }
};

// Every pixel a colour of its own: the slowest picture to convert.
Pixels noise(int width, int height);

// Four flat quarters (red, green, blue, white) so that lossy files keep recognisable colours.
Pixels quarters(int width, int height);

std::vector<std::uint8_t> bitmapFile(const Pixels& pixels);  // 24-bit, opaque
std::vector<std::uint8_t> pngFile(const Pixels& pixels);     // 32-bit with alpha
// A PNG chunk of the type and data `typed` ("gAMA" and its four bytes), with its length and
// checksum; and a PNG with chunks put right after its header.
std::vector<std::uint8_t> pngChunk(std::string_view typed);
std::vector<std::uint8_t> withChunkAfterHeader(std::vector<std::uint8_t> png,
                                               const std::vector<std::uint8_t>& chunk);
// An icon (or, with `cursor`, a cursor) with an AND mask: pixels of alpha 0 are masked out.
std::vector<std::uint8_t> maskedIconFile(const Pixels& pixels, bool cursor = false);
// An icon of several images, each with its AND mask; one of 256 pixels a side as a PNG file.
std::vector<std::uint8_t> maskedIconFile(const std::vector<Pixels>& images);
std::vector<std::uint8_t> alphaIconFile(const Pixels& pixels);  // 32-bit, alpha channel
// 32-bit with red, green, blue and alpha masks in a version 5 header, as modern tools write
// bitmaps, or in a header of the given size: 56 (version 3, as GIMP writes) or 108 (version 4).
std::vector<std::uint8_t> alphaBitmapFile(const Pixels& pixels, std::uint32_t headerSize = 124);
// The logical screen of a GIF and where its frame lies on it; 0 x 0: the frame's own size.
struct GifScreen {
    int width = 0, height = 0;
    int left = 0, top = 0;
};
// A GIF of up to 255 colours, LZW-coded as GIF writers code it; pixels of alpha 0 take the
// transparent colour.
std::vector<std::uint8_t> gifFile(const Pixels& pixels, const GifScreen& screen = {});
// With the encoder's own quality, or `quality` from 0 to 1.
// An 8-bit grey TIFF of side x side pixels in one strip whose byte count says `declared`, of
// which `present` bytes are in the file.
std::vector<std::uint8_t> greyTiffFile(std::uint32_t side, std::uint32_t present,
                                       std::uint32_t declared);
std::vector<std::uint8_t> jpegFile(const Pixels& pixels, int orientation = 1, float quality = 0);
// A picture as the system's encoder of `container` writes it from 24-bit pixels; `quality` of a
// JPEG, 0 for the encoder's own.
std::vector<std::uint8_t> encodedBySystem(const GUID& container, const Pixels& pixels,
                                          float quality = 0);
// A placeable metafile of `width` x `height` pixels at 96 per inch with one filled rectangle.
std::vector<std::uint8_t> metafileFile(int width, int height, RECT filled, COLORREF color);
// The same without the placeable header; with a width or height of 0, without a window extent.
std::vector<std::uint8_t> standardMetafileFile(int width, int height, RECT filled, COLORREF color);
// A metafile without the placeable header of what `draw` draws into a metafile device context.
std::vector<std::uint8_t> standardMetafileOf(const std::function<void(HDC)>& draw);
std::vector<std::uint8_t> enhancedMetafileFile(int width, int height, RECT filled, COLORREF color);

std::string contentOf(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::size_t filesIn(const std::filesystem::path& folder);
// A page's lines, each without its CR LF.
std::vector<std::string> linesOf(const std::string& page);

// A folder of its own under the temporary folder, removed with the object.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    std::filesystem::path write(const std::wstring& name,
                                const std::vector<std::uint8_t>& bytes) const;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace kromatex::testing
