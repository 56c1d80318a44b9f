/*
 * Turns a bitmap's layout into a picture description, or passes on what is wrong with it.
 */
#include "BitmapLayout.h"
#include "HeaderReaders.h"

namespace kromatex::formats {

void readBitmapHeader(Bytes bytes, PictureDescription& description) {
    const auto read = bitmapLayoutOf(bytes);
    if (const auto* problem = std::get_if<std::string>(&read)) {
        description.problem = *problem;
        return;
    }
    const BitmapLayout& layout = std::get<BitmapLayout>(read);
    description.size = PixelSize{layout.width, layout.height};
    // Palette entries are all made opaque, so only an alpha mask counts.
    description.canBeTransparent = layout.masks[3] != 0;
}

}  // namespace kromatex::formats
