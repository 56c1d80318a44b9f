// The system's imaging codecs (WIC): every kind but metafiles, straight into the cells.
#include "CellPlacement.h"
#include "DecodedCells.h"
#include "PictureDecoder.h"
#include "SrgbConversion.h"

#include <wincodec.h>

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

namespace kromatex::win {

using formats::PictureDescription;
using formats::PictureKind;
using namespace decoding;

namespace {}  // namespace

// COM must already be running on the calling thread. A missing factory or stream is a plain
// failure whose words reach the user, while a decoder that will not take the bytes is refused, to
// be reworded by decodePicture. The local stream may go at return, as the decoder holds its own
// reference.
std::variant<ImagingDecoder, LoadFailure> decoding::openWithImagingCodecs(
    std::span<const std::uint8_t> bytes) {
    ImagingDecoder opened;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(opened.factory.put()));
    if (FAILED(result)) return failure(L"no picture decoder is available", result);
    ComPtr<IStream> stream;
    if (FAILED(result = streamOver(bytes, stream)))
        return failure(L"the file cannot be read", result);
    if (FAILED(result = opened.factory->CreateDecoderFromStream(
                   stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, opened.decoder.put())))
        return refused(result);
    return opened;
}

// Straight alpha is asked for because cellOf does the multiplying itself; premultiplied pixels
// would be darkened twice. Read as a little-endian 32-bit number, a pixel is 0xAARRGGBB.
HRESULT decoding::asBgra(IWICImagingFactory& factory, IWICBitmapFrameDecode& frame,
                         ComPtr<IWICFormatConverter>& converter) {
    HRESULT result = factory.CreateFormatConverter(converter.put());
    if (SUCCEEDED(result))
        result =
            converter->Initialize(&frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                  nullptr, 0.0, WICBitmapPaletteTypeCustom);
    return result;
}

std::variant<Picture, LoadFailure> decodeWithImagingCodecs(std::span<const std::uint8_t> bytes,
                                                           const PictureDescription& description,
                                                           ColorValue background,
                                                           const CellAllocator& allocate) {
    // COM as long as the codecs' objects live: the process starts without it, for the kinds it
    // decodes itself.
    const ComApartment com;
    auto opened = openWithImagingCodecs(bytes);
    if (auto* failed = std::get_if<LoadFailure>(&opened)) return std::move(*failed);
    const auto& [factory, decoder] = std::get<ImagingDecoder>(opened);
    HRESULT result = S_OK;
    ComPtr<IWICBitmapFrameDecode> frame;
    // Only the first frame is read here, whatever number the file holds.
    if (FAILED(result = decoder->GetFrame(0, frame.put()))) return refused(result);
    UINT width = 0, height = 0;
    if (FAILED(result = frame->GetSize(&width, &height))) return refused(result);
    // The codec's own size is checked, since the description may have had none. This must precede
    // the casts to int and the division by width below.
    if (auto problem = sizeProblem(width, height)) return *problem;

    // Orientations 5 to 8 swap the sides: a 4000 x 3000 frame with orientation 6 fills a picture
    // 3000 wide and 4000 high.
    const CellPlacement placement(description.orientation, static_cast<int>(width),
                                  static_cast<int>(height));
    // The cells take the pixels as they are read, but where the frame is turned.
    const bool asStored = placement.asStored();
    auto made = newPicture(allocate, placement.pictureWidth(), placement.pictureHeight());
    auto* decoded = std::get_if<Picture>(&made);
    if (!decoded) return made;
    const std::span<ColorValue> cells = decoded->cells.span();

    ComPtr<IWICFormatConverter> converter;
    if (FAILED(result = asBgra(*factory.get(), *frame.get(), converter))) return refused(result);
    // A band of about a megabyte at a time, converted into cells as it arrives: in place, or
    // from a band of its own where the cells lie elsewhere; in sRGB where the file's profile
    // says its colours are in another space.
    const bool opaque = !description.canBeTransparent;
    // Grey files need a conversion set up for grey, though their pixels arrive here as BGRA like
    // the others. Without a profile the colours stay as the converter gives them.
    const std::optional<codecs::SrgbConversion> toSrgb =
        description.profile
            ? codecs::SrgbConversion::of(
                  description.profile->bytes, description.profile->deflated,
                  description.grey ? codecs::StoredColors::Grey : codecs::StoredColors::Rgb)
            : std::nullopt;
    // At 4000 pixels a row takes 16000 bytes, so a band has 1048576 / 16000 = 65 rows. Beyond
    // 262144 pixels the division gives 0, and the maximum keeps one row so that the loop still
    // advances.
    const UINT bandRows = std::max<UINT>(1, (1u << 20) / (width * 4));
    std::vector<std::uint32_t> band;
    try {
        // Only a turned frame needs this buffer, and a picture lower than a band needs no more
        // than its own rows.
        if (!asStored) band.resize(std::size_t{width} * std::min(bandRows, height));
    } catch (const std::bad_alloc&) {
        return tooLarge(width, height);
    }
    for (UINT top = 0; top < height; top += bandRows) {
        const UINT rows = std::min(bandRows, height - top);
        const WICRect area{0, static_cast<INT>(top), static_cast<INT>(width),
                           static_cast<INT>(rows)};
        // Stored order puts row top at cell top * width, so the band lands where its cells belong.
        // For a turned frame the span is empty and the pixels go to the band buffer instead.
        const std::span<ColorValue> inPlace =
            cells.subspan(std::size_t{top} * width, asStored ? std::size_t{rows} * width : 0);
        auto* into = asStored ? reinterpret_cast<BYTE*>(inPlace.data())
                              : reinterpret_cast<BYTE*>(band.data());
        if (FAILED(result = converter->CopyPixels(&area, width * 4, width * rows * 4, into)))
            return refused(result);
        // Colours are converted while they are still pixels with their alpha; the next step mixes
        // them with the background or drops them for kOutside, after which the file's profile no
        // longer applies.
        if (toSrgb)
            toSrgb->convert({reinterpret_cast<std::uint32_t*>(into), std::size_t{rows} * width});
        if (asStored) {
            makeCellsInPlace(inPlace, opaque, background);
            continue;
        }
        // The pixels are found by their row within the band, but placed by their row in the whole
        // frame, hence top + y.
        for (UINT y = 0; y < rows; ++y)
            placement.placeRow(std::span<const std::uint32_t>(band).subspan(y * width, width),
                               static_cast<int>(top + y), opaque, background, cells);
    }
    return made;
}

}  // namespace kromatex::win
