#pragma once

#include "CellMap.h"
#include "FillColors.h"
#include "HtmlText.h"
#include "PageSinks.h"
#include "RowBlocks.h"
#include "convertPicture.h"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kromatex::form {

// A block's opening line: its texts, with a map after each but the last.
struct CompactOpening {
    std::vector<std::string> texts;
    std::vector<const CellMap*> maps;
};

CompactOpening compactOpening(const ConversionSettings& settings, int rows, std::size_t frames,
                              const CellMap* characters, const CellMap* backgrounds);

bool writeOpening(PageOutput& page, const CompactOpening& opening);
// Counted from the maps' sizes alone (`rows` of every frame together): an estimate makes no map.
// The characters' map has no alpha; the filled look's backgrounds, the second map, have.
bool writeOpening(PageBytes& page, const CompactOpening& opening, int columns, int rows);

// The compact page: blocks of kRowBlock rows, each row one line of the message's characters in a
// pre of the rows' own font, coloured through its characters by a picture of the block's cells
// (one pixel a cell, stretched over the block and drawn unsmoothed); in the filled look the
// strokes' colours so, over a second picture, of the cells' backgrounds, under the rows. Where
// the rows are stated, a block out of view is skipped by the browser, at its height.
template <typename Page, typename Row, typename Message>
RunOutcome convertCompactRows(Page& page, const Animation& animation,
                              const ConversionSettings& settings, Message& message,
                              const ConversionCallbacks& callbacks) {
    constexpr bool counting = std::is_same_v<Page, PageBytes>;
    const PictureSurface& first = *animation.frames.front();
    const int width = std::max(first.width(), 0);
    const int height = std::max(first.height(), 0);
    const int frames = static_cast<int>(animation.frames.size());
    const std::int64_t cellCount = static_cast<std::int64_t>(width) * height;
    // Cells the picture does not cover show their characters in the bgcolor (which a compact page
    // needs as #RRGGBB), over nothing of their own.
    const ColorValue outside = colorOfAttribute(settings.bgcolor).value_or(0);
    std::optional<FillColors> fill;
    if (settings.fill) fill.emplace(settings.bold);
    const auto characterColor = [&](ColorValue cell) {
        return cell < 0 ? outside : fill ? strokesOver(fill->of(cell)) : cell;
    };
    const auto backgroundColor = [&](ColorValue cell) {
        return cell < 0 ? kOutside : fill->of(cell).background;
    };
    std::vector<ColorValue> scratch(static_cast<std::size_t>(width));
    Row row;
    for (int top = 0; top < height; top += kRowBlock) {
        const int wanted = std::min(kRowBlock, height - top);
        std::optional<CellMap> characters, backgrounds;
        if (!counting) {
            characters.emplace(width, wanted * frames, false);
            if (fill) backgrounds.emplace(width, wanted * frames, true);
        }
        // The block's cells of every frame into its maps, a row at a time, each frame's rows
        // below the frame's before it; a halt ends the block there.
        int rows = 0;
        bool halted = false;
        for (; rows < wanted; ++rows) {
            const int y = top + rows;
            if (callbacks.chgProgress)
                callbacks.chgProgress(percentDone(static_cast<std::int64_t>(y) * width, cellCount));
            if (callbacks.haltRequested && callbacks.haltRequested()) {
                halted = true;
                break;
            }
            if (callbacks.pumpEvents && !callbacks.pumpEvents()) return {RunEnd::Abandoned, {}};
            if constexpr (!counting) {
                for (int k = 0; k < frames; ++k) {
                    const std::span<const ColorValue> cells =
                        animation.frames[static_cast<std::size_t>(k)]->readRow(y, scratch);
                    characters->put(k * wanted + rows, cells, characterColor);
                    if (fill) backgrounds->put(k * wanted + rows, cells, backgroundColor);
                }
            }
        }
        if (rows > 0) {
            bool written = false;
            const std::size_t shown = static_cast<std::size_t>(frames);
            if constexpr (counting) {
                written =
                    writeOpening(page, compactOpening(settings, rows, shown, nullptr, nullptr),
                                 width, rows * frames);
            } else {
                characters->keepRows(rows, frames);
                if (backgrounds) backgrounds->keepRows(rows, frames);
                written = writeOpening(page, compactOpening(settings, rows, shown, &*characters,
                                                            backgrounds ? &*backgrounds : nullptr));
            }
            if (!written) return {RunEnd::WriteFailed, page.failure()};
            for (int y = 0; y < rows; ++y) {
                row.clear();
                message.put(row, static_cast<std::size_t>(width));
                if (!writeRow(page, row)) return {RunEnd::WriteFailed, page.failure()};
            }
            if (!page.writeLine(fill ? "</pre></div>" : "</pre>"))
                return {RunEnd::WriteFailed, page.failure()};
        }
        if (halted) return {RunEnd::Halted, {}};
    }
    return {RunEnd::Completed, {}};
}

}  // namespace kromatex::form
