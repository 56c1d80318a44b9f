#include "PictureDecoder.h"

#include "Handles.h"
#include "PictureDescription.h"
#include "SystemText.h"

#include <ocidl.h>
#include <olectl.h>
#include <wincodec.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

namespace kromatex::win {

namespace {

using formats::PictureDescription;
using formats::PictureKind;

LoadFailure failure(const wchar_t* what, HRESULT result) {
    return {std::wstring(what) + L": " + systemMessage(result)};
}

// A decoder refused the file's data: the words for that come once both decoders have tried.
LoadFailure refused(HRESULT result) {
    return {systemMessage(result), true};
}

// Compared by division, so that no product of two large sides can wrap past the limit.
bool withinLimit(std::int64_t width, std::int64_t height) {
    return width <= kMostPixels / std::max<std::int64_t>(height, 1);
}

// The memory for a picture's cells, not yet written (all uncovered with `uncovered`); the "too
// large" failure when it cannot be had.
std::variant<Picture, LoadFailure> newPicture(const CellAllocator& allocate, std::int64_t width,
                                              std::int64_t height, bool uncovered) {
    if (width <= 0 || height <= 0) return LoadFailure{L"the picture has no pixels"};
    if (!withinLimit(width, height)) return tooLarge(width, height);
    std::optional<CellBuffer> cells = allocate(static_cast<int>(width), static_cast<int>(height));
    if (!cells) return tooLarge(width, height);
    if (uncovered) std::fill(cells->span().begin(), cells->span().end(), kOutside);
    return Picture{static_cast<int>(width), static_cast<int>(height), std::move(*cells)};
}

int channel(ColorValue color, int shift) {
    return (color >> shift) & 0xFF;
}

// A pixel of the given opacity (0 to 255), its colour already multiplied by it, laid over the
// background: not covered below one half.
ColorValue overBackground(ColorValue premultiplied, int alpha, ColorValue background) {
    if (alpha < 128) return kOutside;
    if (alpha == 255) return premultiplied;
    ColorValue composite = 0;
    for (int shift = 0; shift < 24; shift += 8)
        composite |= std::min(255, channel(premultiplied, shift) +
                                       ((255 - alpha) * channel(background, shift) + 127) / 255)
                     << shift;
    return composite;
}

// The cell of a pixel in straight (not premultiplied) 32-bit BGRA.
ColorValue cellOf(std::uint32_t bgra, ColorValue background) {
    const int alpha = static_cast<int>(bgra >> 24);
    if (alpha == 255) return colorOfArgb(bgra);
    const ColorValue color = colorOfArgb(bgra);
    ColorValue premultiplied = 0;
    for (int shift = 0; shift < 24; shift += 8)
        premultiplied |= ((channel(color, shift) * alpha + 127) / 255) << shift;
    return overBackground(premultiplied, alpha, background);
}

// A memory stream over a copy of the file's bytes.
HRESULT streamOver(std::span<const std::uint8_t> bytes, ComPtr<IStream>& stream) {
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory) return E_OUTOFMEMORY;
    void* data = GlobalLock(memory);
    std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(memory);
    const HRESULT result = CreateStreamOnHGlobal(memory, TRUE, stream.put());
    if (FAILED(result)) GlobalFree(memory);
    return result;
}

// Where the pixels of a decoded frame go among the picture's cells: turned as a JPEG's Exif
// orientation says (stored pixel (x, y) goes to cell origin + x * across + y * down), or placed at
// an offset on a GIF's logical screen, cut off where the frame reaches past it.
class CellPlacement {
  public:
    CellPlacement(int orientation, int frameWidth, int frameHeight) {
        const std::int64_t w = orientation >= 5 ? frameHeight : frameWidth;
        const std::int64_t h = orientation >= 5 ? frameWidth : frameHeight;
        const std::int64_t last = (h - 1) * w;
        switch (orientation) {
            case 2:
                set(w - 1, -1, w);
                break;
            case 3:
                set(last + w - 1, -1, -w);
                break;
            case 4:
                set(last, 1, -w);
                break;
            case 5:
                set(0, w, 1);
                break;
            case 6:
                set(w - 1, w, -1);
                break;
            case 7:
                set(last + w - 1, -w, -1);
                break;
            case 8:
                set(last, -w, 1);
                break;
            default:
                set(0, 1, w);
                break;
        }
        pictureWidth_ = static_cast<int>(w);
        pictureHeight_ = static_cast<int>(h);
    }
    explicit CellPlacement(const formats::FramePlacement& gif)
        : pictureWidth_(static_cast<int>(gif.screenWidth)),
          pictureHeight_(static_cast<int>(gif.screenHeight)),
          columnsShown_(static_cast<int>(std::max<std::int64_t>(0, gif.screenWidth - gif.left))),
          rowsShown_(static_cast<int>(std::max<std::int64_t>(0, gif.screenHeight - gif.top))) {
        set(gif.top * std::int64_t{pictureWidth_} + gif.left, 1, pictureWidth_);
    }

    int pictureWidth() const { return pictureWidth_; }
    int pictureHeight() const { return pictureHeight_; }
    // Whether every cell is one pixel of the frame, in the frame's own order.
    bool asStored() const {
        return origin_ == 0 && across_ == 1 && down_ == pictureWidth_ && columnsShown_ == INT_MAX;
    }

    // Puts row `y` of the frame into the cells.
    void placeRow(std::span<const std::uint32_t> row, int y, bool opaque, ColorValue background,
                  std::span<ColorValue> cells) const {
        if (y >= rowsShown_) return;
        const int count = std::min<int>(static_cast<int>(row.size()), columnsShown_);
        std::int64_t at = origin_ + y * down_;
        for (int x = 0; x < count; ++x, at += across_)
            cells[static_cast<std::size_t>(at)] =
                opaque ? colorOfArgb(row[x]) : cellOf(row[x], background);
    }

  private:
    void set(std::int64_t origin, std::int64_t across, std::int64_t down) {
        origin_ = origin;
        across_ = across;
        down_ = down;
    }

    int pictureWidth_ = 0, pictureHeight_ = 0;
    int columnsShown_ = INT_MAX, rowsShown_ = INT_MAX;  // of the frame: the rest is cut off
    std::int64_t origin_ = 0, across_ = 1, down_ = 0;
};

// The frame that shows the picture: the best image of an icon or cursor file, the first of others.
UINT frameToShow(const PictureDescription& description, IWICBitmapDecoder& decoder) {
    if (description.kind != PictureKind::Icon && description.kind != PictureKind::Cursor) return 0;
    UINT count = 0;
    const UINT best = static_cast<UINT>(description.bestImage);
    return SUCCEEDED(decoder.GetFrameCount(&count)) && best < count ? best : 0;
}

// A 32-bit top-down bitmap that a picture is drawn into. Its members are declared so that the
// bitmap is put out of the DC (the selection restored) before it is deleted, and the DC last.
class Canvas {
  public:
    bool make(int width, int height, COLORREF fill) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_.reset(CreateCompatibleDC(nullptr));
        if (!dc_) return false;
        void* bits = nullptr;
        bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap_) return false;
        pixels_ = static_cast<std::uint32_t*>(bits);
        selection_.emplace(dc_.get(), bitmap_.get());
        const UniqueBrush brush(CreateSolidBrush(fill));
        const RECT all{0, 0, width, height};
        return FillRect(dc_.get(), &all, brush.get()) != 0;
    }
    HDC dc() const { return dc_.get(); }
    const std::uint32_t* pixels() const {
        GdiFlush();
        return pixels_;
    }

  private:
    UniqueMemoryDc dc_;
    UniqueBitmap bitmap_;
    std::optional<SelectedObject> selection_;
    std::uint32_t* pixels_ = nullptr;
};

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
    auto made = newPicture(allocate, width, height, false);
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

LoadFailure tooLarge(std::int64_t width, std::int64_t height) {
    return {L"the picture is too large (" + std::to_wstring(width) + L" x " +
            std::to_wstring(height) + L" pixels)"};
}

std::optional<CellBuffer> cellsInMemory(int width, int height) {
    return CellBuffer::ofMemory(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

std::variant<Picture, LoadFailure> decodeWithPictureLoader(std::span<const std::uint8_t> bytes,
                                                           const PictureDescription& description,
                                                           ColorValue background,
                                                           const CellAllocator& allocate) {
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

namespace {

// A cursor file is an icon file whose directory holds hot spots where an icon's holds planes and
// colour depths: as an icon, the codecs read it.
std::vector<std::uint8_t> asIconFile(std::span<const std::uint8_t> cursor) {
    std::vector<std::uint8_t> icon(cursor.begin(), cursor.end());
    icon[2] = 1;
    const std::size_t count = icon[4] | (icon[5] << 8);
    for (std::size_t entry = 6; entry < 6 + 16 * count && entry + 8 <= icon.size(); entry += 16)
        std::fill(icon.begin() + entry + 4, icon.begin() + entry + 8, 0);
    return icon;
}

}  // namespace

std::variant<Picture, LoadFailure> decodeWithImagingCodecs(std::span<const std::uint8_t> bytes,
                                                           const PictureDescription& description,
                                                           ColorValue background,
                                                           const CellAllocator& allocate) {
    // What the codecs read in another form: a cursor as an icon, a version 3 bitmap header as
    // the version 4 one that carries the same masks.
    std::vector<std::uint8_t> converted;
    if (description.kind == PictureKind::Cursor) converted = asIconFile(bytes);
    if (description.versionThreeBitmap) converted = formats::withVersionFourHeader(bytes);
    if (!converted.empty()) bytes = converted;
    ComPtr<IWICImagingFactory> factory;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(factory.put()));
    if (FAILED(result)) return failure(L"no picture decoder is available", result);
    ComPtr<IStream> stream;
    if (FAILED(result = streamOver(bytes, stream)))
        return failure(L"the file cannot be read", result);
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(result = factory->CreateDecoderFromStream(
                   stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put())))
        return refused(result);
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(result = decoder->GetFrame(frameToShow(description, *decoder.get()), frame.put())))
        return refused(result);
    UINT width = 0, height = 0;
    if (FAILED(result = frame->GetSize(&width, &height))) return refused(result);
    if (width == 0 || height == 0) return LoadFailure{L"the picture has no pixels"};
    if (!withinLimit(width, height)) return tooLarge(width, height);

    const std::optional<formats::FramePlacement>& gif = description.firstFrame;
    const CellPlacement placement =
        gif ? CellPlacement(*gif)
            : CellPlacement(description.orientation, static_cast<int>(width),
                            static_cast<int>(height));
    // The cells take the pixels as they are read, but where the frame is turned or placed.
    const bool asStored = placement.asStored();
    auto made =
        newPicture(allocate, placement.pictureWidth(), placement.pictureHeight(), gif.has_value());
    auto* decoded = std::get_if<Picture>(&made);
    if (!decoded) return made;
    const std::span<ColorValue> cells = decoded->cells.span();

    ComPtr<IWICFormatConverter> converter;
    if (FAILED(result = factory->CreateFormatConverter(converter.put())) ||
        FAILED(result = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                              WICBitmapDitherTypeNone, nullptr, 0.0,
                                              WICBitmapPaletteTypeCustom)))
        return refused(result);
    // A band of about a megabyte at a time, converted into cells as it arrives: in place, or
    // from a band of its own where the cells lie elsewhere.
    const bool opaque = !description.canBeTransparent;
    const UINT bandRows = std::max<UINT>(1, (1u << 20) / (width * 4));
    std::vector<std::uint32_t> band;
    try {
        if (!asStored) band.resize(std::size_t{width} * std::min(bandRows, height));
    } catch (const std::bad_alloc&) {
        return tooLarge(width, height);
    }
    for (UINT top = 0; top < height; top += bandRows) {
        const UINT rows = std::min(bandRows, height - top);
        const WICRect area{0, static_cast<INT>(top), static_cast<INT>(width),
                           static_cast<INT>(rows)};
        const std::span<ColorValue> inPlace =
            cells.subspan(std::size_t{top} * width, asStored ? std::size_t{rows} * width : 0);
        auto* into = asStored ? reinterpret_cast<BYTE*>(inPlace.data())
                              : reinterpret_cast<BYTE*>(band.data());
        if (FAILED(result = converter->CopyPixels(&area, width * 4, width * rows * 4, into)))
            return refused(result);
        if (asStored && opaque) {
            for (ColorValue& cell : inPlace) cell = colorOfArgb(static_cast<std::uint32_t>(cell));
            continue;
        }
        if (asStored) {
            for (ColorValue& cell : inPlace)
                cell = cellOf(static_cast<std::uint32_t>(cell), background);
            continue;
        }
        for (UINT y = 0; y < rows; ++y)
            placement.placeRow(std::span<const std::uint32_t>(band).subspan(y * width, width),
                               static_cast<int>(top + y), opaque, background, cells);
    }
    return made;
}

std::variant<Picture, LoadFailure> decodePicture(std::span<const std::uint8_t> bytes,
                                                 ColorValue background,
                                                 const CellAllocator& allocate) {
    const PictureDescription description = formats::describePicture(bytes);
    if (description.problem) return LoadFailure{fromUtf8(*description.problem)};
    if (const auto& size = description.size) {
        if (size->width <= 0 || size->height <= 0) return LoadFailure{L"the picture has no pixels"};
        if (!withinLimit(size->width, size->height)) return tooLarge(size->width, size->height);
    }
    // Only the picture loader plays metafiles; the codecs read every other kind, and each is the
    // other's fallback.
    const bool loaderFirst = description.kind == PictureKind::Metafile ||
                             description.kind == PictureKind::EnhancedMetafile;
    auto decoded = loaderFirst ? decodeWithPictureLoader(bytes, description, background, allocate)
                               : decodeWithImagingCodecs(bytes, description, background, allocate);
    if (std::holds_alternative<LoadFailure>(decoded)) {
        auto fallback = loaderFirst
                            ? decodeWithImagingCodecs(bytes, description, background, allocate)
                            : decodeWithPictureLoader(bytes, description, background, allocate);
        if (std::holds_alternative<Picture>(fallback)) decoded = std::move(fallback);
    }
    if (auto* failed = std::get_if<LoadFailure>(&decoded); failed && failed->refused)
        *failed = {description.kind == PictureKind::Unknown
                       ? L"the file is not a picture of a known kind"
                       : L"the picture is damaged or cut short (" + failed->reason + L")"};
    return decoded;
}

}  // namespace kromatex::win
