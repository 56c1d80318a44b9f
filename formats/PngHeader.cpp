#include "HeaderReaders.h"

namespace kromatex::formats {

// The size from IHDR; the colour profile (iCCP: a name, a method byte, then the deflated
// profile), the colour chunks (sRGB, gAMA, cHRM) and the orientation (eXIf: Exif's TIFF
// structure) from the chunks before the pixels.
void readPngHeader(Bytes bytes, PictureDescription& description) {
    // The first chunk is the header, of 13 bytes, whose sides PNG holds to 1 .. 2^31 - 1.
    const std::int64_t width = be(bytes, 16, 4), height = be(bytes, 20, 4);
    if (bytes.size() < 33 || be(bytes, 8, 4) != 13 || std::memcmp(&bytes[12], "IHDR", 4) != 0 ||
        width < 1 || height < 1 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        description.problem = "the picture is damaged: its header is not a PNG header";
        return;
    }
    description.size = PixelSize{width, height};
    description.grey = bytes[25] == 0 || bytes[25] == 4;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint64_t length = be(bytes, at, 4);
        const std::string_view type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        if (type == "IDAT" || type == "IEND" || at + 12 + length > bytes.size()) return;
        const Bytes data = bytes.subspan(at + 8, static_cast<std::size_t>(length));
        if (type == "iCCP") {
            std::size_t name = 0;
            while (name < data.size() && name < 80 && data[name] != 0) ++name;
            if (name + 2 < data.size() && data[name] == 0 && data[name + 1] == 0)
                description.profile = EmbeddedProfile{
                    {data.begin() + static_cast<std::ptrdiff_t>(name + 2), data.end()}, true};
        }
        if (type == "eXIf") description.orientation = exifOrientation(data);
        // The colour chunks, in units of 1/100000 as PNG stores them; a value of 0 says nothing.
        if (type == "sRGB" && data.size() == 1) description.pngColours.srgb = true;
        if (type == "gAMA" && data.size() == 4 && be(data, 0, 4) != 0)
            description.pngColours.gamma = be(data, 0, 4) / 100000.0;
        if (type == "cHRM" && data.size() == 32) {
            std::array<double, 8> values{};
            for (std::size_t k = 0; k < values.size(); ++k)
                values[k] = be(data, 4 * k, 4) / 100000.0;
            if (values[1] > 0 && values[3] > 0 && values[5] > 0 && values[7] > 0)
                description.pngColours.chromaticities = values;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
}

}  // namespace kromatex::formats
