#pragma once

#include "DecodedImage.h"
#include "Handles.h"
#include "PictureDecoder.h"

#include <objidl.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdint>
#include <span>
#include <variant>

// What both decoders make cells with.
namespace kromatex::win::decoding {

LoadFailure failure(const wchar_t* what, HRESULT result);
// A decoder refused the file's data: the words for that come once both decoders have tried.
LoadFailure refused(HRESULT result);
// Why a picture of this size cannot be decoded: no pixels (a damaged file), or more than the
// pixel limit; none where it can.
std::optional<LoadFailure> sizeProblem(std::int64_t width, std::int64_t height);
// The memory for a picture's cells, not yet written; the "too large" failure when it cannot be
// had.
std::variant<Picture, LoadFailure> newPicture(const CellAllocator& allocate, std::int64_t width,
                                              std::int64_t height);
int channel(ColorValue color, int shift);
// A pixel of the given opacity (0 to 255), its colour already multiplied by it, laid over the
// background: not covered below one half.
ColorValue overBackground(ColorValue premultiplied, int alpha, ColorValue background);
// The cell of a pixel in straight (not premultiplied) 32-bit BGRA.
ColorValue cellOf(std::uint32_t bgra, ColorValue background);
// Cells that hold such pixels, made cells in place: as they are where the picture is `opaque`,
// else each over the background.
void makeCellsInPlace(std::span<ColorValue> cells, bool opaque, ColorValue background);
// A memory stream over a copy of the file's bytes.
HRESULT streamOver(std::span<const std::uint8_t> bytes, ComPtr<IStream>& stream);
// The system's imaging codecs' decoder of the file's bytes, with the factory that made it, or
// why there is none.
struct ImagingDecoder {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmapDecoder> decoder;
};
std::variant<ImagingDecoder, LoadFailure> openWithImagingCodecs(
    std::span<const std::uint8_t> bytes);
// A converter that reads `frame` as straight 32-bit BGRA.
HRESULT asBgra(IWICImagingFactory& factory, IWICBitmapFrameDecode& frame,
               ComPtr<IWICFormatConverter>& converter);
// What a decoder the program brings gave, in sRGB (by the profile it found, else the one the
// header reader found), or its failure in words.
std::variant<codecs::DecodedImage, LoadFailure> inSrgb(
    codecs::Decoded decoded, const formats::PictureDescription& description);

}  // namespace kromatex::win::decoding
