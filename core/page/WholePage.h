#pragma once

#include "AnimationClock.h"
#include "CompactMaps.h"
#include "HtmlText.h"
#include "LookRows.h"
#include "RowBlocks.h"
#include "SurfaceRows.h"
#include "convertPicture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kromatex::form {

// The rows of the frames: of the one frame a page of elements shows at a time, or of every frame
// of a compact page, each block's maps holding them all.
template <typename Page, typename Row, typename Message>
RunOutcome convertRowsInLook(Page& page, const Animation& frames,
                             const ConversionSettings& settings, Message& message,
                             const ConversionCallbacks& callbacks, bool closeAtEnd) {
    if (settings.compact)
        return convertCompactRows<Page, Row>(page, frames, settings, message, callbacks);
    const PictureSurface& surface = *frames.frames.front();
    return settings.fill || settings.bold
               ? convertRows<LookRowConverter, Page, Row>(page, surface, settings, message,
                                                          callbacks, closeAtEnd)
               : convertRows<RowConverter, Page, Row>(page, surface, settings, message, callbacks,
                                                      closeAtEnd);
}

// Writes a whole page: the header, the frames' rows (one frame for a still page) inside the
// elements the page needs, and the footer; a halt closes what is open and ends with the footer.
// `convertFrames(frames, callbacks)` writes rows with the message as it starts: of one frame at a
// time, or of all at once for a compact animation, whose blocks hold every frame.
template <typename Page, typename ConvertFrame>
RunOutcome writeWholePage(Page& page, const Animation& animation,
                          const ConversionSettings& settings, std::u32string_view message,
                          const ConversionCallbacks& callbacks, ConvertFrame&& convertFrames) {
    const auto failed = [&page] { return RunOutcome{RunEnd::WriteFailed, page.failure()}; };
    const bool animated = animation.frames.size() > 1;
    const bool oneStrip = animated && settings.compact;
    const bool statesRows = settings.rowPixels > 0;
    std::vector<std::string> opening{asciiText(settings.header)};
    if (!settings.mail && std::any_of(message.begin(), message.end(), takesOtherThanOneCell)) {
        opening.emplace_back(kOneCellStyle);
        // A compact page draws every character through its shape already.
        if (!settings.compact) opening.emplace_back(kShapeInColourStyle);
    }
    if (animated) {
        const std::vector<std::string> style =
            oneStrip ? compactAnimationStyle(animation) : animationStyle(animation);
        opening.insert(opening.end(), style.begin(), style.end());
        opening.push_back(
            std::string(oneStrip ? "<div class=\"kromatex-frames\""
                                 : "<div class=\"kromatex-animation\"") +
            (statesRows ? " style=\"line-height:" + std::to_string(settings.rowPixels) + "px\""
                        : std::string()) +
            ">");
    } else if (statesRows) {
        opening.push_back(rowsOpen(settings.rowPixels));
    }
    for (const std::string& line : opening)
        if (!page.writeLine(line)) return failed();
    const auto writeEnd = [&](bool inFrame) {
        return (!inFrame || page.writeLine(kRowsClose)) &&
               (!(animated || statesRows) || page.writeLine(kRowsClose)) &&
               page.writeLine(asciiText(settings.footer));
    };
    if (oneStrip) {
        const RunOutcome outcome = convertFrames(animation, callbacks);
        if (outcome.end == RunEnd::WriteFailed || outcome.end == RunEnd::Abandoned) return outcome;
        if (!writeEnd(false)) return failed();
        return outcome;
    }
    const std::size_t frames = animation.frames.size();
    for (std::size_t k = 0; k < frames; ++k) {
        if (animated &&
            !page.writeLine("<div style=\"--kromatex-shown:" + std::to_string(k) + "\">"))
            return failed();
        // Progress runs over all frames.
        ConversionCallbacks frameCallbacks = callbacks;
        if (callbacks.chgProgress && animated)
            frameCallbacks.chgProgress = [&callbacks, k, frames](int percent) {
                callbacks.chgProgress(
                    static_cast<int>((static_cast<std::int64_t>(k) * 100 + percent) /
                                     static_cast<std::int64_t>(frames)));
            };
        const RunOutcome outcome =
            convertFrames(stillAnimation(*animation.frames[k]), frameCallbacks);
        if (outcome.end == RunEnd::WriteFailed || outcome.end == RunEnd::Abandoned) return outcome;
        if (outcome.end == RunEnd::Halted) {
            if (!writeEnd(animated)) return failed();
            return outcome;
        }
        if (animated && !page.writeLine(kRowsClose)) return failed();
    }
    if (!writeEnd(false)) return failed();
    return {RunEnd::Completed, {}};
}

}  // namespace kromatex::form
