#pragma once

#include "ConversionSettings.h"
#include "MessageCycler.h"
#include "PageWriter.h"
#include "PictureSurface.h"
#include "convertPicture.h"

#include <string_view>

namespace kromatex::win {

// Writes the page of `surface` as a PNG picture: the page as a browser shows it at 100 %, its
// header and footer left out (they are markup). A picture has its size from the start, so it is
// written whole or not at all: a halt is not asked for; a program that is ending abandons it.
RunOutcome writePngPage(PageWriter& out, const PictureSurface& surface,
                        const ConversionSettings& settings, std::u32string_view message,
                        MessageCycler& cycler, const ConversionCallbacks& callbacks);

}  // namespace kromatex::win
