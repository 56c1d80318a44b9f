#pragma once

#include "ConversionSettings.h"
#include "MessageCycler.h"
#include "PageWriter.h"
#include "convertPicture.h"

#include <cstdint>
#include <string_view>

namespace kromatex::win {

// Writes the page of the frames as a WebP picture (lossless): each frame drawn as a PNG page draws
// a still, the same cells, glyphs and looks, with the message starting again each frame (the
// page goes on from where the first frame ends), shown for its delay, as many times as the
// animation plays; one frame makes a still picture. It carries the page mark, and is written
// whole or not at all.
RunOutcome writeWebpPage(PageWriter& out, const Animation& animation,
                         const ConversionSettings& settings, std::u32string_view message,
                         MessageCycler& cycler, const ConversionCallbacks& callbacks);

// What writing a WebP page of `columns` x `rows` cells holds at its peak: the frame being drawn,
// what the encoder keeps of the frames before it (its canvases), and the encoded file, in
// canvases of the page's size.
std::uint64_t webpPageBytes(std::int64_t columns, std::int64_t rows);

}  // namespace kromatex::win
