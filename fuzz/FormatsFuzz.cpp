// Feeds the picture file checks arbitrary bytes: they must answer without reading out of bounds.
#include "PictureFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    kromatex::formats::kindOf(bytes);
    kromatex::formats::structureProblem(bytes);
    if (const auto declared = kromatex::formats::declaredSize(bytes);
        declared && declared->width < -(1LL << 32))
        std::abort();
    const int orientation = kromatex::formats::jpegOrientation(bytes);
    if (orientation < 1 || orientation > 8) std::abort();
    return 0;
}
