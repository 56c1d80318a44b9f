#pragma once

#include "CellRecycler.h"
#include "DecodeScale.h"
#include "PictureDecoder.h"
#include "ScaledSurface.h"

#include <functional>

namespace kromatex::win {

// Whatever turns a picture file's bytes into cells: the decoder in this process, or a decoder
// process that a fault of the system's decoders cannot take down with the program.
// What a page made of the picture needs: with `columns` characters a row (0: one a pixel) and
// cells `cellAspect` as wide as high, a JPEG or WebP is decoded smaller (decodeScaleFor).
struct PageNeeds {
    int columns = 0;
    double cellAspect = kCourierCellAspect;
};

// How many times smaller each way the picture a file describes is decoded for the page: a JPEG
// or a WebP as the page allows (for the picture as it is shown, turned where Exif says so);
// other kinds at full size.
inline int decodeScaleOf(const formats::PictureDescription& description, const PageNeeds& page) {
    const bool scalable = description.kind == formats::PictureKind::Jpeg ||
                          description.kind == formats::PictureKind::WebP;
    const auto shown = formats::shownSizeOf(description);
    if (!scalable || !shown) return 1;
    return decodeScaleFor(shown->width, shown->height, page.columns, page.cellAspect);
}

struct DecodeRequest {
    ColorValue background = 0;  // what partly transparent pixels are laid over
    PageNeeds page;
    // A manual-reset event that whoever asked sets to end the decode early (the failure then
    // says `stopped`); null where nothing stops it.
    HANDLE stop = nullptr;
    bool animate = false;  // every frame of an animated GIF or WebP, for an animated page
    // Told what the file is, as its header was read for this decode, and how much smaller it will
    // be decoded, before anything is decoded; a failure it gives ends the load with it (one that
    // says `stopped` for a stop). Null: none.
    std::function<std::optional<LoadFailure>(const formats::PictureDescription&, int scale)> admit =
        {};
};

class PictureDecoding {
  public:
    virtual ~PictureDecoding() = default;
    virtual std::variant<Picture, LoadFailure> decode(std::span<const std::uint8_t> bytes,
                                                      const DecodeRequest& request) = 0;
    // Cells that are no longer shown, for a decoder that can use their memory again.
    virtual void recycle(CellBuffer) {}
};

}  // namespace kromatex::win
