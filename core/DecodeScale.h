#pragma once

#include <cstdint>

namespace kromatex {

// A scaled decode (JPEG's in the frequency domain, WebP's resampling) averages the pixels in the
// file's encoded values, not in linear light, so fine high-contrast detail comes out darker than
// the page's own linear-light means. With at least this many decoded pixels a cell each way the
// page's cells stay within a small difference of those of the full decode, for photos and for
// text saved as a JPEG alike (the measurements are in the test of the JPEG kinds).
constexpr int kDecodedPixelsPerCell = 8;

// How many times smaller each way a picture of `width` x `height` may be decoded for a page of
// `columns` characters a row (0: one a pixel) with cells `cellAspect` as wide as high: the
// largest of 8, 4 and 2 that divides both sides (so that the page keeps its rows) and leaves
// kDecodedPixelsPerCell pixels a cell; 1 where none does.
int decodeScaleFor(std::int64_t width, std::int64_t height, int columns, double cellAspect);

}  // namespace kromatex
