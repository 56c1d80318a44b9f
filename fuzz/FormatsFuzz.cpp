// Feeds the picture file checks arbitrary bytes: they must answer without reading out of bounds,
// and what they answer must hold together.
#include "PictureFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kromatex::formats;
    const std::span<const std::uint8_t> bytes(data, size);
    const PictureKind kind = kindOf(bytes);
    const auto problem = structureProblem(bytes);
    if (const auto declared = declaredSize(bytes); declared && !problem)
        require(declared->width >= 0 && declared->height >= 0,
                "a declared size is never negative, or the file is refused");
    const int orientation = jpegOrientation(bytes);
    require(orientation >= 1 && orientation <= 8, "orientations are 1 to 8");
    if (const auto frame = gifFirstFrame(bytes))
        require(frame->screenWidth >= 0 && frame->left >= 0 && frame->width >= 0,
                "GIF sizes are unsigned");
    bitmapHasAlpha(bytes);
    if (kind == PictureKind::Icon || kind == PictureKind::Cursor)
        require(bestIconImage(bytes) < std::max<std::size_t>(1, bytes[4] | (bytes[5] << 8)),
                "the best icon image is one of the directory's");
    if (const auto placeable = withPlaceableHeader(bytes)) {
        require(placeable->size() == bytes.size() + 22, "the placeable header is 22 bytes");
        require(kindOf(*placeable) == PictureKind::Metafile && !structureProblem(*placeable),
                "a standard metafile with its header is a placeable one that passes the checks");
    }
    return 0;
}
