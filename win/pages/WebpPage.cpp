/*
 * Draws the frames of an animation one after another into a single pixel buffer, gives each to the
 * encoder with its delay, and writes the finished file in one go at the end. The font shapes and
 * the encoder are made once and serve all frames. Until the file is complete everything stays in
 * memory, so a page that fails or is abandoned before then leaves the output untouched.
 */
#include "WebpPage.h"

#include "FontShapes.h"
#include "PageMark.h"
#include "PagePainting.h"
#include "SystemText.h"
#include "WebpEncoder.h"

#include <new>
#include <vector>

namespace kromatex::win {

namespace {

RunOutcome failed(std::string reason) {
    return {RunEnd::WriteFailed, std::move(reason)};
}

// Writes in pieces of at most 64 MiB, going on after whatever part of a piece was taken; empty
// input succeeds without a write.
bool writeAll(HANDLE out, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 26));
        DWORD written = 0;
        if (!WriteFile(out, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

}  // namespace

std::uint64_t webpPageBytes(std::int64_t columns, std::int64_t rows) {
    // The frame drawn, the encoder's last and two trials, and the frames as encoded with the
    // file's copies, which grow with what the page shows: pages of 6 frames of 9000 x 11011
    // pixels were measured at 6.9 and 7.1 canvases, one of 3 frames of 3900 x 7150 at 6.7.
    constexpr std::uint64_t kCanvases = 8;
    // That is 32 bytes a pixel: 9000 x 11011 pixels come to 3,171,168,000 bytes. Negative counts
    // are taken as 0.
    return kCanvases * 4 * static_cast<std::uint64_t>(std::max<std::int64_t>(columns, 0)) *
           kCellPixelsWide * static_cast<std::uint64_t>(std::max<std::int64_t>(rows, 0)) *
           kCellPixelsHigh;
}

RunOutcome writeWebpPage(PageWriter& out, const Animation& animation,
                         const ConversionSettings& settings, std::u32string_view message,
                         MessageCycler& cycler, const ConversionCallbacks& callbacks) {
    // There must be at least one frame, each with a delay at its index. The first one's size sets
    // the canvas and the buffer for all, so the others must match it.
    const PictureSurface& first = *animation.frames.front();
    const int columns = std::max(first.width(), 0), rows = std::max(first.height(), 0);
    if (const auto problem = pagePictureProblem(columns, rows, message, settings.bgcolor,
                                                std::nullopt, codecs::WebpAnimation::kMostSide))
        return failed(*problem);
    auto made = FontShapes::make(settings.bold);
    if (auto* problem = std::get_if<std::wstring>(&made)) return failed(toUtf8(*problem));
    FontShapes& shapes = *std::get<std::unique_ptr<FontShapes>>(made);
    const int width = columns * kCellPixelsWide, height = rows * kCellPixelsHigh;
    auto started = codecs::WebpAnimation::start(width, height, animation.plays);
    if (auto* problem = std::get_if<std::string>(&started)) return failed(*problem);
    codecs::WebpAnimation& encoder = *std::get<std::unique_ptr<codecs::WebpAnimation>>(started);
    std::vector<std::uint32_t> frame;
    try {
        frame.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return failed("the picture of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels does not fit in memory");
    }
    // Copied before the first frame moves `cycler` on. That frame paints with the caller's cycler,
    // and the later ones with copies of this start, so they leave the caller's position alone.
    const MessageCycler start = cycler;
    const std::int64_t frameCells = std::int64_t{columns} * rows;
    const std::int64_t allCells = frameCells * static_cast<std::int64_t>(animation.frames.size());
    for (std::size_t k = 0; k < animation.frames.size(); ++k) {
        MessageCycler frameCycler = start;
        PagePainter painter(settings, message, k == 0 ? cycler : frameCycler, shapes);
        // Progress runs over all frames: with 3 frames of 20 x 10 cells, row 5 of the last one
        // counts 400 + 100 of 600 cells.
        const RunOutcome painted = paintBands(
            *animation.frames[k], painter, callbacks,
            {frameCells * static_cast<std::int64_t>(k), allCells},
            [&](int row, std::span<const std::uint8_t> band) -> std::optional<RunOutcome> {
                std::uint32_t* into =
                    frame.data() + static_cast<std::size_t>(row) * kCellPixelsHigh * width;
                // Blue, green, red become one opaque value: the bytes 0x10, 0x20, 0x30 give
                // 0xFF302010. Neither band nor frame pads its rows, so the whole band goes over in
                // one run.
                for (std::size_t i = 0; i + 2 < band.size(); i += 3)
                    *into++ = 0xFF000000u | std::uint32_t{band[i + 2]} << 16 |
                              std::uint32_t{band[i + 1]} << 8 | band[i];
                return std::nullopt;
            });
        if (painted.end != RunEnd::Completed) return painted;
        if (auto problem = encoder.addFrame(frame, animation.delays[k])) return failed(*problem);
    }
    // The mark's digest is of the frames as assembled, so it is written into the finished file.
    auto finished = encoder.finish(formats::webpPageMark(0));
    if (auto* problem = std::get_if<std::string>(&finished)) return failed(*problem);
    std::vector<std::uint8_t>& file = std::get<std::vector<std::uint8_t>>(finished);
    if (!formats::writeWebpDigest(file)) return failed("the WebP encoder left out the page's mark");
    // This writes to the handle directly, so the reason for a failure is in the outcome, not in
    // out.failure().
    if (!writeAll(out.handle(), file)) return failed(toUtf8(systemMessage(GetLastError())));
    return {RunEnd::Completed, {}};
}

}  // namespace kromatex::win
