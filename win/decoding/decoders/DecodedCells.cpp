/*
 * Makes a picture's cells from decoded pixels and words the failures met on the way. A size passes
 * sizeProblem before newPicture asks the allocator for memory; pixels then become cells through
 * cellOf, which multiplies colour by opacity and leaves the blending to overBackground. Apart from
 * these, streamOver hands a file's bytes to the decoders that read from a COM stream.
 */
#include "DecodedCells.h"

#include "SystemText.h"

#include <algorithm>
#include <cstring>

namespace kromatex::win::decoding {

LoadFailure failure(const wchar_t* what, HRESULT result) {
    return {std::wstring(what) + L": " + systemMessage(result)};
}

LoadFailure refused(HRESULT result) {
    // The true marks the failure as refused, so decodePicture replaces these words with its own
    // and keeps them at most as a detail in brackets.
    return {systemMessage(result), true};
}

std::optional<LoadFailure> sizeProblem(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return LoadFailure{L"the picture is damaged: it has no pixels"};
    if (!codecs::decodable(width, height)) return tooLarge(width, height);
    return std::nullopt;
}

std::variant<Picture, LoadFailure> newPicture(const CellAllocator& allocate, std::int64_t width,
                                              std::int64_t height) {
    if (auto problem = sizeProblem(width, height)) return *problem;
    std::optional<CellBuffer> cells = allocate(static_cast<int>(width), static_cast<int>(height));
    if (!cells) return tooLarge(width, height);
    return Picture{static_cast<int>(width), static_cast<int>(height), std::move(*cells), {}, 1};
}

int channel(ColorValue color, int shift) {
    return (color >> shift) & 0xFF;
}

ColorValue overBackground(ColorValue premultiplied, int alpha, ColorValue background) {
    if (alpha < 128) return kOutside;
    if (alpha == 255) return premultiplied;
    // The sum is capped because renderPicture passes an opacity averaged over three channels, so
    // one channel can pass 255. At alpha 128, a premultiplied 100 over a background channel of 100
    // gives 100 + (127 * 100 + 127) / 255 = 150.
    ColorValue composite = 0;
    for (int shift = 0; shift < 24; shift += 8)
        composite |= std::min(255, channel(premultiplied, shift) +
                                       ((255 - alpha) * channel(background, shift) + 127) / 255)
                     << shift;
    return composite;
}

ColorValue cellOf(std::uint32_t bgra, ColorValue background) {
    const int alpha = static_cast<int>(bgra >> 24);
    if (alpha == 255) return colorOfArgb(bgra);
    const ColorValue color = colorOfArgb(bgra);
    ColorValue premultiplied = 0;
    for (int shift = 0; shift < 24; shift += 8)
        premultiplied |= ((channel(color, shift) * alpha + 127) / 255) << shift;
    return overBackground(premultiplied, alpha, background);
}

void makeCellsInPlace(std::span<ColorValue> cells, bool opaque, ColorValue background) {
    if (opaque) {
        for (ColorValue& cell : cells) cell = colorOfArgb(static_cast<std::uint32_t>(cell));
        return;
    }
    for (ColorValue& cell : cells) cell = cellOf(static_cast<std::uint32_t>(cell), background);
}

HRESULT streamOver(std::span<const std::uint8_t> bytes, ComPtr<IStream>& stream) {
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory) return E_OUTOFMEMORY;
    void* data = GlobalLock(memory);
    std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(memory);
    // TRUE makes the stream free the memory at its last release; where no stream was made, the
    // block is still ours to free.
    const HRESULT result = CreateStreamOnHGlobal(memory, TRUE, stream.put());
    if (FAILED(result)) GlobalFree(memory);
    return result;
}

}  // namespace kromatex::win::decoding
