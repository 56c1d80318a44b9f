#pragma once

#include "PictureDescription.h"

#include <cstdint>
#include <vector>

namespace kromatex::codecs {

// The ICC profile, made by lcms2, of the colours a file states by code points (ITU-T H.273, as
// HEIF's and AVIF's nclx colour box does): its primaries and white point, and its transfer. PQ
// and HLG are shown as Chromium shows them: a white of 406 cd/m², the highlights rolled off. Empty
// where the colours are sRGB's or a code point is one this program does not know: such pixels
// keep their colours as stored.
std::vector<std::uint8_t> profileOfCodedColors(int primaries, int transfer);

// The ICC profile of a PNG's colour chunks, as browsers show them: its primaries and white
// (sRGB's without cHRM) and its gamma's curve (sRGB's without gAMA, or for a gamma within 5 % of
// 1/2.2); of grey (`grey`) its curve alone. Empty where the PNG says sRGB (its sRGB chunk, or
// nothing of its own) or its chunks make no profile.
std::vector<std::uint8_t> profileOfPngColours(const formats::PngColours& colours, bool grey);

}  // namespace kromatex::codecs
