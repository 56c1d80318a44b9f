/*
 * Builds the opening line of a compact page's block, whose style text breaks off wherever a base64
 * bitmap goes. compactOpening lays out the texts and the maps between them; one writeOpening joins
 * them into the line, the other only adds up its length, so a changed text reaches the estimate
 * too.
 */
#include "CompactMaps.h"

namespace kromatex::form {

namespace {

constexpr std::string_view kMapOpen = "background:url(data:image/bmp;base64,";
constexpr std::string_view kThroughCharacters =
    ";-webkit-background-clip:text;background-clip:text;color:transparent";

// A map stretched over its block: of an animation, a strip of every frame, one frame's height
// showing at a time.
std::string mapClose(std::size_t frames) {
    // Three frames give 300%, which makes each frame's third of the strip as tall as the block.
    return ") 0 0/100% " + std::to_string(100 * frames) + "%;image-rendering:pixelated";
}

}  // namespace

CompactOpening compactOpening(const ConversionSettings& settings, int rows, std::size_t frames,
                              const CellMap* characters, const CellMap* backgrounds) {
    const std::string mapEnd = mapClose(frames);
    const std::string skipped = settings.rowPixels > 0 ? ";content-visibility:auto;" +
                                                             statedHeight(rows, settings.rowPixels)
                                                       : std::string();
    const std::string pre =
        std::string(kRowsPre) + (settings.bold ? "font-weight:bold;" : "") + std::string(kMapOpen);
    const std::string preEnd = mapEnd + std::string(kThroughCharacters);
    if (!settings.fill) return {{pre, preEnd + skipped + "\">"}, {characters}};
    // The skipping style goes on the outer div alone, and the maps stand in the order of their
    // gaps: backgrounds, then characters.
    return {{"<div style=\"width:max-content;" + std::string(kMapOpen),
             mapEnd + skipped + "\">" + pre, preEnd + "\">"},
            {backgrounds, characters}};
}

bool writeOpening(PageOutput& page, const CompactOpening& opening) {
    std::string line = opening.texts[0];
    for (std::size_t i = 0; i < opening.maps.size(); ++i)
        line += opening.maps[i]->base64() + opening.texts[i + 1];
    return page.writeLine(line);
}

bool writeOpening(PageBytes& page, const CompactOpening& opening, int columns, int rows) {
    std::size_t bytes = CellMap::base64Length(columns, rows, false);
    // Only the number of maps is read, as convertCompactRows passes null pointers when counting.
    if (opening.maps.size() == 2) bytes += CellMap::base64Length(columns, rows, true);
    for (const std::string& text : opening.texts) bytes += text.size();
    return page.writeLineOf(bytes);
}

}  // namespace kromatex::form
