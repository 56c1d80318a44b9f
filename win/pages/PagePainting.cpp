/*
 * Turns a surface into bands of pixels, top row first: for each row it tells progress, asks
 * whether to go on, paints, and hands the band to `put`, whose answer can end the run early.
 */
#include "PagePainting.h"

#include <vector>

namespace kromatex::win {

RunOutcome paintBands(
    const PictureSurface& surface, PagePainter& painter, const ConversionCallbacks& callbacks,
    PaintingShare share,
    const std::function<std::optional<RunOutcome>(int row, std::span<const std::uint8_t> band)>&
        put) {
    const int columns = std::max(surface.width(), 0), rows = std::max(surface.height(), 0);
    std::vector<ColorValue> scratch(static_cast<std::size_t>(columns));
    // One buffer serves every row, so `put` has to use or copy a band before it returns.
    std::vector<std::uint8_t> band(static_cast<std::size_t>(columns) * kCellPixelsWide * 3 *
                                   kCellPixelsHigh);
    for (int y = 0; y < rows; ++y) {
        if (callbacks.chgProgress)
            callbacks.chgProgress(
                percentDone(share.cellsBefore + std::int64_t{y} * columns, share.cellsInAll));
        if (callbacks.pumpEvents && !callbacks.pumpEvents()) return {RunEnd::Abandoned, {}};
        painter.paintRow(surface.readRow(y, scratch), band);
        if (auto ended = put(y, band)) return *ended;
    }
    return {RunEnd::Completed, {}};
}

}  // namespace kromatex::win
