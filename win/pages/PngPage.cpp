#include "PngPage.h"

#include "FileStream.h"
#include "FontShapes.h"
#include "Handles.h"
#include "PageMark.h"
#include "PagePainting.h"
#include "PagePicture.h"
#include "SystemText.h"

#include <wincodec.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace kromatex::win {

namespace {

RunOutcome failed(std::wstring_view what, HRESULT result) {
    return {RunEnd::WriteFailed, toUtf8(std::wstring(what) + L": " + systemMessage(result))};
}

using BandTaker = std::function<std::optional<RunOutcome>(int row, std::span<const std::uint8_t>)>;

// Paints the page of `surface` band by band into `put`, once the page can be drawn.
RunOutcome paintPage(const PictureSurface& surface, const ConversionSettings& settings,
                     std::u32string_view message, MessageCycler& cycler,
                     const ConversionCallbacks& callbacks, const BandTaker& put) {
    const int columns = std::max(surface.width(), 0), rows = std::max(surface.height(), 0);
    if (const auto problem = pagePictureProblem(columns, rows, message, settings.bgcolor))
        return {RunEnd::WriteFailed, *problem};
    auto made = FontShapes::make(settings.bold);
    if (auto* problem = std::get_if<std::wstring>(&made))
        return {RunEnd::WriteFailed, toUtf8(*problem)};
    PagePainter painter(settings, message, cycler, *std::get<std::unique_ptr<FontShapes>>(made));
    return paintBands(surface, painter, callbacks, {0, std::int64_t{rows} * columns}, put);
}

// Draws the page and encodes it into `file`, which must outlive the encoder.
RunOutcome encodePage(FileStream& file, const PictureSurface& surface,
                      const ConversionSettings& settings, std::u32string_view message,
                      MessageCycler& cycler, const ConversionCallbacks& callbacks) {
    const int columns = std::max(surface.width(), 0), rows = std::max(surface.height(), 0);
    const ComApartment com;  // as long as the encoder lives (the console program starts without)
    ComPtr<IWICImagingFactory> factory;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(factory.put()));
    if (FAILED(result)) return failed(L"no picture encoder is available", result);
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    const UINT width = static_cast<UINT>(columns * kCellPixelsWide),
               height = static_cast<UINT>(rows * kCellPixelsHigh);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) ||
        FAILED(result = encoder->Initialize(&file, WICBitmapEncoderNoCache)) ||
        FAILED(result = encoder->CreateNewFrame(frame.put(), nullptr)) ||
        FAILED(result = frame->Initialize(nullptr)) ||
        FAILED(result = frame->SetSize(width, height)) ||
        FAILED(result = frame->SetPixelFormat(&format)))
        return failed(L"the PNG encoder", result);
    if (format != GUID_WICPixelFormat24bppBGR)
        return {RunEnd::WriteFailed, "the PNG encoder does not take 24-bit pixels"};

    const RunOutcome painted =
        paintPage(surface, settings, message, cycler, callbacks,
                  [&](int, std::span<const std::uint8_t> band) -> std::optional<RunOutcome> {
                      if (FAILED(result = frame->WritePixels(kCellPixelsHigh, width * 3,
                                                             static_cast<UINT>(band.size()),
                                                             const_cast<BYTE*>(band.data()))))
                          return failed(L"the PNG encoder", result);
                      return std::nullopt;
                  });
    if (painted.end != RunEnd::Completed) return painted;
    if (FAILED(result = frame->Commit()) || FAILED(result = encoder->Commit()))
        return failed(L"the PNG encoder", result);
    return {RunEnd::Completed, {}};
}

// Writes the digest of the page's pixel data into its mark, once the encoder has written them.
// An output that cannot be read back (a pipe) keeps the mark's first digest, which matches no
// data: no later page takes that file for one of ours.
std::optional<DWORD> writeMarkDigest(HANDLE out) {
    LARGE_INTEGER size{};
    if (GetFileType(out) != FILE_TYPE_DISK || !GetFileSizeEx(out, &size)) return std::nullopt;
    const auto digest =
        formats::pageDataDigest(false, readerOf(out), static_cast<std::uint64_t>(size.QuadPart));
    if (!digest) return std::nullopt;
    const std::vector<std::uint8_t> mark = formats::pageMarkChunk(*digest);
    OVERLAPPED at{};
    at.Offset = formats::kPngHeaderBytes;
    DWORD written = 0;
    if (!WriteFile(out, mark.data(), static_cast<DWORD>(mark.size()), &written, &at) ||
        written != mark.size())
        return GetLastError();
    return std::nullopt;
}

}  // namespace

std::variant<std::vector<std::uint8_t>, std::string> packedPagePicture(
    const PictureSurface& surface, const ConversionSettings& settings, std::u32string_view message,
    MessageCycler& cycler) {
    const std::size_t width =
                          static_cast<std::size_t>(std::max(surface.width(), 0)) * kCellPixelsWide,
                      height =
                          static_cast<std::size_t>(std::max(surface.height(), 0)) * kCellPixelsHigh;
    const std::size_t stride = (width * 3 + 3) / 4 * 4;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = -static_cast<LONG>(height);  // rows from the top
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride * height);
    std::vector<std::uint8_t> packed(sizeof header + stride * height, 0);
    std::memcpy(packed.data(), &header, sizeof header);
    const RunOutcome painted = paintPage(
        surface, settings, message, cycler, {},
        [&](int row, std::span<const std::uint8_t> band) -> std::optional<RunOutcome> {
            for (std::size_t line = 0; line < static_cast<std::size_t>(kCellPixelsHigh); ++line)
                std::memcpy(packed.data() + sizeof header +
                                (static_cast<std::size_t>(row) * kCellPixelsHigh + line) * stride,
                            band.data() + line * width * 3, width * 3);
            return std::nullopt;
        });
    if (painted.end != RunEnd::Completed) return painted.failure;
    return packed;
}

// The encoder writes the file as the rows come, so that a large picture is never held whole; the
// page's mark goes in after the header, where the encoders of both systems leave it alone.
RunOutcome writePngPage(PageWriter& out, const PictureSurface& surface,
                        const ConversionSettings& settings, std::u32string_view message,
                        MessageCycler& cycler, const ConversionCallbacks& callbacks) {
    const std::vector<std::uint8_t> mark = formats::pageMarkChunk(0);
    FileStream file(out.handle(), formats::kPngHeaderBytes, mark);
    RunOutcome outcome = encodePage(file, surface, settings, message, cycler, callbacks);
    if (outcome.end == RunEnd::Completed)
        if (const auto error = writeMarkDigest(out.handle()))
            outcome = {RunEnd::WriteFailed, toUtf8(systemMessage(*error))};
    // A write the system refused is told in its words, whatever the encoder made of it.
    if (outcome.end == RunEnd::WriteFailed && file.error() != 0)
        return {RunEnd::WriteFailed, toUtf8(systemMessage(file.error()))};
    return outcome;
}

}  // namespace kromatex::win
