#pragma once

#include "ElementRows.h"
#include "PageSinks.h"
#include "RowBlocks.h"
#include "convertPicture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kromatex::form {

// The rows of a surface, written to a Page (PageOutput, or PageBytes to count them); what comes
// around them is the caller's. A halt ends the rows after the row it comes in.
// `closeAtEnd`: an element left open after the last row is closed, as an animation's frames
// close theirs.
template <template <typename, typename> typename Converter, typename Page, typename Row,
          typename Message>
RunOutcome convertRows(Page& page, const PictureSurface& surface,
                       const ConversionSettings& settings, Message& message,
                       const ConversionCallbacks& callbacks, bool closeAtEnd) {
    const int width = std::max(surface.width(), 0);
    const int height = std::max(surface.height(), 0);
    const std::int64_t cellCount = static_cast<std::int64_t>(width) * height;
    const bool blocks = settings.rowPixels > 0;
    std::vector<ColorValue> scratch(static_cast<std::size_t>(width));
    Row row;
    Converter<Row, Message> converter(settings, message);
    std::int64_t cellsDone = 0;
    const auto failed = [&page] { return RunOutcome{RunEnd::WriteFailed, page.failure()}; };
    // A block ends with its last row; one that a halt ends, after the rows written.
    const auto closeBlock = [&] {
        row.clear();
        converter.closeOpenElement(row);
        row.put(kRowBlockClose);
        return writeRow(page, row);
    };

    for (int y = 0; y < height; ++y) {
        if (callbacks.chgProgress) callbacks.chgProgress(percentDone(cellsDone, cellCount));
        if (blocks && y % kRowBlock == 0 &&
            !page.writeLine(rowBlockOpen(std::min(kRowBlock, height - y), settings.rowPixels)))
            return failed();
        row.clear();
        converter.beginRow(row);
        const std::span<const ColorValue> cells = surface.readRow(y, scratch);
        for (int x = 0; x < width; x += kCellsPerCheckpoint) {
            if (callbacks.haltRequested && callbacks.haltRequested()) {
                if (blocks && !closeBlock()) return failed();
                return {RunEnd::Halted, {}};
            }
            if (callbacks.pumpEvents && !callbacks.pumpEvents()) return {RunEnd::Abandoned, {}};
            const int count = std::min(kCellsPerCheckpoint, width - x);
            converter.convert(cells.subspan(x, count), row);
            cellsDone += count;
        }
        converter.endRow(row);
        const bool lastOfBlock = blocks && (y % kRowBlock == kRowBlock - 1 || y == height - 1);
        if (lastOfBlock) {
            converter.closeOpenElement(row);
            row.put(kRowBlockClose);
        } else if (!blocks) {
            row.put(kRowEnd);
        }
        if (!writeRow(page, row)) return failed();
    }
    if (closeAtEnd && converter.leavesAnElementOpen() && !page.writeLine(kClose)) return failed();
    return {RunEnd::Completed, {}};
}

}  // namespace kromatex::form
