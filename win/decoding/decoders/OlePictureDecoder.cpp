// The system's picture loader (OleLoadPicture): metafiles, and what the codecs refuse.
#include "Canvas.h"
#include "DecodedCells.h"
#include "PictureDecoder.h"

#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <vector>

namespace kromatex::win {

using formats::PictureDescription;
using namespace decoding;

namespace {

// The natural pixel size of a loaded picture: bitmaps and icons at their own size, metafiles at
// the size stored in them, at 96 pixels per inch.
bool naturalSize(IPicture& picture, int& width, int& height) {
    short type = PICTYPE_UNINITIALIZED;
    OLE_HANDLE handle = 0;
    if (FAILED(picture.get_Type(&type)) || FAILED(picture.get_Handle(&handle))) return false;
    if (type == PICTYPE_BITMAP) {
        BITMAP bitmap{};
        if (!GetObjectW(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), sizeof bitmap,
                        &bitmap))
            return false;
        width = bitmap.bmWidth;
        height = bitmap.bmHeight;
        return true;
    }
    if (type == PICTYPE_ICON) {
        ICONINFO info{};
        if (!GetIconInfo(reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle)), &info))
            return false;
        const UniqueBitmap mask(info.hbmMask), color(info.hbmColor);
        BITMAP bitmap{};
        if (!GetObjectW(color ? color.get() : mask.get(), sizeof bitmap, &bitmap)) return false;
        width = bitmap.bmWidth;
        height = color ? bitmap.bmHeight : bitmap.bmHeight / 2;
        return true;
    }
    OLE_XSIZE_HIMETRIC widthHimetric = 0;
    OLE_YSIZE_HIMETRIC heightHimetric = 0;
    if (FAILED(picture.get_Width(&widthHimetric)) || FAILED(picture.get_Height(&heightHimetric)))
        return false;
    width = MulDiv(widthHimetric, 96, 2540);
    height = MulDiv(heightHimetric, 96, 2540);
    return true;
}

// Draws the picture over black and, where it can be transparent, over white: where the two agree
// the picture covers the pixel; where they differ, the difference is how transparent it is.
std::variant<Picture, LoadFailure> renderPicture(IPicture& picture, ColorValue background,
                                                 bool canBeTransparent,
                                                 const CellAllocator& allocate) {
    int width = 0, height = 0;
    if (!naturalSize(picture, width, height))
        return LoadFailure{L"the picture's size cannot be read"};
    auto made = newPicture(allocate, width, height);
    auto* decoded = std::get_if<Picture>(&made);
    if (!decoded) return made;
    const std::span<ColorValue> cells = decoded->cells.span();
    OLE_XSIZE_HIMETRIC widthHimetric = 0;
    OLE_YSIZE_HIMETRIC heightHimetric = 0;
    picture.get_Width(&widthHimetric);
    picture.get_Height(&heightHimetric);

    Canvas overBlack, overWhite;
    const auto draw = [&](Canvas& canvas, COLORREF fill) -> std::optional<LoadFailure> {
        if (!canvas.make(width, height, fill)) return tooLarge(width, height);
        const HRESULT result = picture.Render(canvas.dc(), 0, 0, width, height, 0, heightHimetric,
                                              widthHimetric, -heightHimetric, nullptr);
        if (FAILED(result)) return refused(result);
        return std::nullopt;
    };
    if (auto problem = draw(overBlack, RGB(0, 0, 0))) return *problem;
    if (canBeTransparent)
        if (auto problem = draw(overWhite, RGB(255, 255, 255))) return *problem;
    const std::uint32_t* black = overBlack.pixels();
    const std::uint32_t* white = canBeTransparent ? overWhite.pixels() : nullptr;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Over black the picture shows its colour times its opacity; over white, that plus the
        // transparency.
        const ColorValue b = colorOfArgb(black[i]);
        if (!white) {
            cells[i] = b;
            continue;
        }
        const ColorValue w = colorOfArgb(white[i]);
        int transparency = 0;
        for (int shift = 0; shift < 24; shift += 8)
            transparency += std::clamp(channel(w, shift) - channel(b, shift), 0, 255);
        cells[i] = overBackground(b, 255 - (transparency + 1) / 3, background);
    }
    return made;
}

}  // namespace

std::variant<Picture, LoadFailure> decodeWithPictureLoader(std::span<const std::uint8_t> bytes,
                                                           const PictureDescription& description,
                                                           ColorValue background,
                                                           const CellAllocator& allocate) {
    const ComApartment com;  // as long as the picture lives
    // The picture loader plays placeable metafiles only, and only with the header of a metafile
    // in memory: each gets it, and a standard one the placeable header that gives its size.
    std::vector<std::uint8_t> metafile;
    if (description.metafile) {
        metafile = formats::asPlaceableMetafile(bytes, *description.metafile);
        bytes = metafile;
    }
    ComPtr<IStream> stream;
    HRESULT result = streamOver(bytes, stream);
    if (FAILED(result)) return failure(L"the file cannot be read", result);
    ComPtr<IPicture> picture;
    result = OleLoadPicture(stream.get(), static_cast<LONG>(bytes.size()), FALSE,
                            IID_PPV_ARGS(picture.put()));
    if (FAILED(result)) return refused(result);
    return renderPicture(*picture.get(), background, description.canBeTransparent, allocate);
}

}  // namespace kromatex::win
