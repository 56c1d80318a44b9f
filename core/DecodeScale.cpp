/*
 * Chooses how much a decoder may shrink a picture, by working out the page from the full size and
 * trying the scales from the largest down.
 */
#include "DecodeScale.h"

#include "ScaledSurface.h"

#include <limits>

namespace kromatex {

int decodeScaleFor(std::int64_t width, std::int64_t height, int columns, double cellAspect) {
    constexpr std::int64_t kLargest = std::numeric_limits<int>::max();
    if (columns <= 0 || width <= 0 || height <= 0 || width > kLargest || height > kLargest)
        return 1;
    const PageSize page =
        scaledPageSize(static_cast<int>(width), static_cast<int>(height), columns, cellAspect);
    // For 100 page columns a width of 1600 allows 2 at most, since 1600 / 4 = 400 is below 8 *
    // 100.
    for (const int scale : {8, 4, 2})
        if (width % scale == 0 && height % scale == 0 &&
            width / scale >= std::int64_t{kDecodedPixelsPerCell} * page.columns &&
            height / scale >= std::int64_t{kDecodedPixelsPerCell} * page.rows)
            return scale;
    return 1;
}

}  // namespace kromatex
