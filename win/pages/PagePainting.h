#pragma once

#include "PagePicture.h"
#include "PictureSurface.h"
#include "convertPicture.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace kromatex::win {

// Where a painting stands in the whole job, for its progress: the cells painted before it (of
// the frames before) and the cells of every frame together.
struct PaintingShare {
    std::int64_t cellsBefore = 0;
    std::int64_t cellsInAll = 0;
};

// Paints the page of `surface` band by band, telling progress and asking whether to go on: each
// band, the kCellPixelsHigh rows of pixels (blue, green, red) of one row of cells, goes to `put`
// with its row's number; `put` answers how the painting ends where it cannot take the band.
RunOutcome paintBands(
    const PictureSurface& surface, PagePainter& painter, const ConversionCallbacks& callbacks,
    PaintingShare share,
    const std::function<std::optional<RunOutcome>(int row, std::span<const std::uint8_t> band)>&
        put);

}  // namespace kromatex::win
