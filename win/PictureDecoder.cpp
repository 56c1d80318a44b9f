#include "PictureDecoder.h"

#include "Handles.h"
#include "PictureFile.h"
#include "SystemText.h"

#include <ocidl.h>
#include <olectl.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace kromatex::win {

namespace {

using formats::PictureKind;

LoadFailure failure(const wchar_t* what, HRESULT result) {
    return {std::wstring(what) + L": " + systemMessage(result)};
}

std::wstring tooLarge(std::int64_t width, std::int64_t height) {
    return L"the picture is too large (" + std::to_wstring(width) + L" x " +
           std::to_wstring(height) + L" pixels)";
}

ColorValue colorOf(std::uint32_t bgra) {
    return static_cast<ColorValue>(((bgra >> 16) & 0xFF) | (bgra & 0xFF00) | ((bgra & 0xFF) << 16));
}

int channel(ColorValue color, int shift) {
    return (color >> shift) & 0xFF;
}

// A pixel of the given opacity (0 to 255), its colour already multiplied by it, laid over the
// background: not covered below one half.
ColorValue overBackground(ColorValue premultiplied, int alpha, ColorValue background) {
    if (alpha < 128) return kOutside;
    ColorValue composite = 0;
    for (int shift = 0; shift < 24; shift += 8)
        composite |= std::min(255, channel(premultiplied, shift) +
                                       ((255 - alpha) * channel(background, shift) + 127) / 255)
                     << shift;
    return composite;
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

// A 32-bit top-down bitmap that a picture is drawn into.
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
        void* bits = nullptr;
        bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!dc_ || !bitmap_) return false;
        pixels_ = static_cast<std::uint32_t*>(bits);
        SelectObject(dc_.get(), bitmap_.get());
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
    UniqueMemoryDc dc_;  // released after the bitmap it holds
    UniqueBitmap bitmap_;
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

// Draws the picture over black and over white: where the two agree the picture covers the pixel;
// where they differ, the difference is how transparent it is.
std::variant<Picture, LoadFailure> renderPicture(IPicture& picture, ColorValue background) {
    int width = 0, height = 0;
    if (!naturalSize(picture, width, height))
        return LoadFailure{L"the picture's size cannot be read"};
    if (width <= 0 || height <= 0) return LoadFailure{L"the picture has no pixels"};
    if (std::int64_t{width} * height > kMostPixels) return LoadFailure{tooLarge(width, height)};
    OLE_XSIZE_HIMETRIC widthHimetric = 0;
    OLE_YSIZE_HIMETRIC heightHimetric = 0;
    picture.get_Width(&widthHimetric);
    picture.get_Height(&heightHimetric);

    Canvas overBlack, overWhite;
    if (!overBlack.make(width, height, RGB(0, 0, 0)) ||
        !overWhite.make(width, height, RGB(255, 255, 255)))
        return LoadFailure{tooLarge(width, height)};
    for (Canvas* canvas : {&overBlack, &overWhite}) {
        const HRESULT result = picture.Render(canvas->dc(), 0, 0, width, height, 0, heightHimetric,
                                              widthHimetric, -heightHimetric, nullptr);
        if (FAILED(result)) return failure(L"the picture cannot be drawn", result);
    }
    Picture decoded{width, height, {}};
    try {
        decoded.cells.resize(static_cast<std::size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return LoadFailure{tooLarge(width, height)};
    }
    const std::uint32_t* black = overBlack.pixels();
    const std::uint32_t* white = overWhite.pixels();
    for (std::size_t i = 0; i < decoded.cells.size(); ++i) {
        // Over black the picture shows its colour times its opacity; over white, that plus the
        // transparency.
        const ColorValue b = colorOf(black[i]), w = colorOf(white[i]);
        int transparency = 0;
        for (int shift = 0; shift < 24; shift += 8)
            transparency += std::clamp(channel(w, shift) - channel(b, shift), 0, 255);
        decoded.cells[i] = overBackground(b, 255 - (transparency + 1) / 3, background);
    }
    return decoded;
}

std::variant<Picture, LoadFailure> decodeWithPictureLoader(std::span<const std::uint8_t> bytes,
                                                           ColorValue background) {
    ComPtr<IStream> stream;
    HRESULT result = streamOver(bytes, stream);
    if (FAILED(result)) return failure(L"the file cannot be read", result);
    ComPtr<IPicture> picture;
    result = OleLoadPicture(stream.get(), static_cast<LONG>(bytes.size()), FALSE, IID_IPicture,
                            picture.putVoid());
    if (FAILED(result)) return failure(L"the file is not a picture of a known kind", result);
    return renderPicture(*picture.get(), background);
}

std::variant<Picture, LoadFailure> decodeWithImagingCodecs(std::span<const std::uint8_t> bytes,
                                                           ColorValue background) {
    ComPtr<IWICImagingFactory> factory;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, factory.putVoid());
    if (FAILED(result)) return failure(L"no picture decoder is available", result);
    ComPtr<IStream> stream;
    if (FAILED(result = streamOver(bytes, stream)))
        return failure(L"the file cannot be read", result);
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(result = factory->CreateDecoderFromStream(
                   stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put())))
        return failure(L"the file is not a picture of a known kind", result);
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(result = decoder->GetFrame(0, frame.put())))
        return failure(L"the picture cannot be decoded", result);
    UINT width = 0, height = 0;
    if (FAILED(result = frame->GetSize(&width, &height)))
        return failure(L"the picture cannot be decoded", result);
    if (width == 0 || height == 0) return LoadFailure{L"the picture has no pixels"};
    if (std::int64_t{width} * height > kMostPixels) return LoadFailure{tooLarge(width, height)};
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(result = factory->CreateFormatConverter(converter.put())) ||
        FAILED(result = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                              WICBitmapDitherTypeNone, nullptr, 0.0,
                                              WICBitmapPaletteTypeCustom)))
        return failure(L"the picture cannot be converted", result);
    Picture decoded{static_cast<int>(width), static_cast<int>(height), {}};
    std::vector<std::uint32_t> bgra;
    try {
        bgra.resize(std::size_t{width} * height);
        decoded.cells.resize(bgra.size());
    } catch (const std::bad_alloc&) {
        return LoadFailure{tooLarge(width, height)};
    }
    if (FAILED(result = converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                              reinterpret_cast<BYTE*>(bgra.data()))))
        return failure(L"the picture cannot be decoded", result);
    for (std::size_t i = 0; i < bgra.size(); ++i) {
        const int alpha = static_cast<int>(bgra[i] >> 24);
        const ColorValue color = colorOf(bgra[i]);
        ColorValue premultiplied = 0;
        for (int shift = 0; shift < 24; shift += 8)
            premultiplied |= ((channel(color, shift) * alpha + 127) / 255) << shift;
        decoded.cells[i] = overBackground(premultiplied, alpha, background);
    }
    return decoded;
}

// Turns the decoded pixels the way the file's orientation tag says, as picture viewers do.
void orient(Picture& picture, int orientation) {
    if (orientation <= 1 || orientation > 8) return;
    const bool swaps = orientation >= 5;
    const int width = swaps ? picture.height : picture.width;
    const int height = swaps ? picture.width : picture.height;
    std::vector<ColorValue> turned(picture.cells.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Where shown pixel (x, y) is stored.
            int sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = width - 1 - x;
                    break;
                case 3:
                    sx = width - 1 - x;
                    sy = height - 1 - y;
                    break;
                case 4:
                    sy = height - 1 - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    sx = y;
                    sy = width - 1 - x;
                    break;
                case 7:
                    sx = height - 1 - y;
                    sy = width - 1 - x;
                    break;
                case 8:
                    sx = height - 1 - y;
                    sy = x;
                    break;
            }
            turned[static_cast<std::size_t>(y) * width + x] =
                picture.cells[static_cast<std::size_t>(sy) * picture.width + sx];
        }
    picture = {width, height, std::move(turned)};
}

}  // namespace

std::variant<Picture, LoadFailure> decodePicture(std::span<const std::uint8_t> bytes,
                                                 ColorValue background) {
    if (const auto problem = formats::structureProblem(bytes))
        return LoadFailure{fromUtf8(*problem)};
    if (const auto size = formats::declaredSize(bytes)) {
        if (size->width <= 0 || size->height <= 0) return LoadFailure{L"the picture has no pixels"};
        if (size->width * size->height > kMostPixels)
            return LoadFailure{tooLarge(size->width, size->height)};
    }
    const PictureKind kind = formats::kindOf(bytes);
    // The imaging codecs read PNG, TIFF and icons with their alpha channel; the picture loader
    // draws the other kinds, metafiles included. Each is the other's fallback.
    const bool codecsFirst =
        kind == PictureKind::Png || kind == PictureKind::Tiff || kind == PictureKind::Icon;
    auto decoded = codecsFirst ? decodeWithImagingCodecs(bytes, background)
                               : decodeWithPictureLoader(bytes, background);
    if (std::holds_alternative<LoadFailure>(decoded)) {
        auto fallback = codecsFirst ? decodeWithPictureLoader(bytes, background)
                                    : decodeWithImagingCodecs(bytes, background);
        if (std::holds_alternative<Picture>(fallback)) decoded = std::move(fallback);
    }
    if (auto* picture = std::get_if<Picture>(&decoded); picture && kind == PictureKind::Jpeg)
        orient(*picture, formats::jpegOrientation(bytes));
    return decoded;
}

}  // namespace kromatex::win
