#pragma once

#include "ConversionSettings.h"
#include "MessageCycler.h"
#include "PageWriter.h"
#include "PictureSurface.h"
#include "convertPicture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kromatex::win {

// Writes the page of `surface` as a PNG picture: the page as a browser shows it at 100 %, its
// header and footer left out (they are markup). A picture has its size from the start, so it is
// written whole or not at all: a halt is not asked for; a program that is ending abandons it.
RunOutcome writePngPage(PageWriter& out, const PictureSurface& surface,
                        const ConversionSettings& settings, std::u32string_view message,
                        MessageCycler& cycler, const ConversionCallbacks& callbacks);

// The same picture in memory as a packed bitmap (a version 1 header and its 24-bit rows, from the
// top), as the clipboard holds one; or why it cannot be drawn.
std::variant<std::vector<std::uint8_t>, std::string> packedPagePicture(
    const PictureSurface& surface, const ConversionSettings& settings, std::u32string_view message,
    MessageCycler& cycler);

}  // namespace kromatex::win
