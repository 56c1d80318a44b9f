/*
 * Turns a surface into coloured terminal text, building one string per row and handing it to the
 * page output before the next row is read. Colour sequences are written just where a cell's colour
 * differs from the one in force, while the message cycler advances with each cell across rows.
 */
#include "TerminalText.h"

#include "FillColors.h"
#include "HtmlText.h"
#include "Utf8.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kromatex {

namespace {

// Layer 38 sets the character's colour and 48 the background: 38 with channels 255, 128, 0 appends
// ESC[38;2;255;128;0m.
void appendColour(std::string& out, int layer, ColorValue colour) {
    out += "\x1b[";
    out += std::to_string(layer);
    out += ";2";
    for (const int channel : {1, 2, 3}) {
        out += ';';
        out += std::to_string(channelOf(colour, channel));
    }
    out += 'm';
}

}  // namespace

RunOutcome writeTerminalRows(PageOutput& out, const PictureSurface& surface,
                             const ConversionSettings& settings, std::u32string_view message,
                             MessageCycler& cycler, const ConversionCallbacks& callbacks) {
    const int width = std::max(surface.width(), 0), height = std::max(surface.height(), 0);
    // A bgcolor that names no colour falls back to 0, black.
    const ColorValue outside = colorOfAttribute(settings.bgcolor).value_or(0);
    const FillColors fill(settings.bold);
    std::vector<ColorValue> scratch(static_cast<std::size_t>(width));
    std::string line;
    for (int y = 0; y < height; ++y) {
        // Both callbacks are asked between rows, so stopping never leaves a line without its
        // closing reset.
        if (callbacks.haltRequested && callbacks.haltRequested()) break;
        if (callbacks.pumpEvents && !callbacks.pumpEvents()) return {RunEnd::Abandoned, {}};
        const std::span<const ColorValue> cells = surface.readRow(y, scratch);
        line.clear();
        // Empty at each row's start because the previous line's end reset the terminal; the first
        // cell must set its colours again.
        std::optional<ColorValue> foreground, background;
        for (const ColorValue cell : cells) {
            const ColorValue colour = cell == kOutside ? outside : cell;
            const FilledCell filled = fill.of(colour);
            const ColorValue ink = settings.fill ? strokesOver(filled) : colour;
            if (settings.fill && background != filled.background) {
                appendColour(line, 48, filled.background);
                background = filled.background;
            }
            if (foreground != ink) {
                appendColour(line, 38, ink);
                foreground = ink;
            }
            const std::size_t index = cycler.nextIndex();
            // An empty message makes every cell "#".
            const char32_t c = index < message.size() ? message[index] : U'#';
            const bool oneCell = !showsAsBlank(c) && !takesOtherThanOneCell(c);
            appendUtf8(line, oneCell ? c : showsAsBlank(c) ? U' ' : U'#');
        }
        line += kTerminalColoursBack;
        if (!out.writeLine(line)) return {RunEnd::WriteFailed, out.failure()};
        // Counts the row just written: the first of three reports 33, the last 100.
        if (callbacks.chgProgress) callbacks.chgProgress(percentDone(y + 1, height));
    }
    return {RunEnd::Completed, {}};
}

}  // namespace kromatex
