// The one conversion run: a page of the picture's cells, or of an animation's frames.
#include "MessageText.h"
#include "Rounding.h"
#include "WholePage.h"
#include "convertPicture.h"

namespace kromatex {

// The result holds only a pointer to the surface, which must outlive it.
Animation stillAnimation(const PictureSurface& surface) {
    return {{&surface}, {0}, 1};
}

int percentDone(std::int64_t cellsDone, std::int64_t cellCount) {
    // A picture with rows but no width still reports progress, and its cell count of 0 must not
    // divide.
    if (cellCount <= 0) return 0;
    const double percent = static_cast<double>(cellsDone) / static_cast<double>(cellCount) * 100.0;
    // Rounds to three decimals first, then to a whole percent: 125004 of 1000000 cells is 12.5004,
    // then 12.5, then 12, where a single rounding would give 13.
    return static_cast<int>(roundHalfEven(roundHalfEven(percent * 1000.0) / 1000.0));
}

RunOutcome convertPicture(PageOutput& page, const PictureSurface& surface,
                          const ConversionSettings& settings, std::u32string_view message,
                          MessageCycler& cycler, const ConversionCallbacks& callbacks) {
    return convertAnimation(page, stillAnimation(surface), settings, message, cycler, callbacks);
}

std::optional<std::string> compactPageProblem(const ConversionSettings& settings, int columns) {
    if (!settings.compact) return std::nullopt;
    if (!colorOfAttribute(settings.bgcolor))
        return "a compact page paints its transparent parts in the bgcolor, which must then be "
               "written #RRGGBB";
    if (columns > kMostCompactColumns)
        return "a compact page of " + std::to_string(columns) +
               " characters a row is wider than browsers show: it may have at most " +
               std::to_string(kMostCompactColumns) + " (a width makes it narrower)";
    return std::nullopt;
}

RunOutcome convertAnimation(PageOutput& page, const Animation& animation,
                            const ConversionSettings& settings, std::u32string_view message,
                            MessageCycler& cycler, const ConversionCallbacks& callbacks) {
    const int columns = animation.frames.empty() ? 0 : animation.frames.front()->width();
    // Checked before anything is written, so a refused page stays empty and the cycler keeps its
    // position.
    if (const auto problem = compactPageProblem(settings, columns))
        return {RunEnd::WriteFailed, *problem};
    // Every frame starts the message where the page starts it, so that the text stands still
    // while the colours move; the page goes on from where its first frame ends.
    const MessageCycler start = cycler;
    bool first = true;
    return form::writeWholePage(
        page, animation, settings, message, callbacks,
        [&](const Animation& frames, const ConversionCallbacks& frameCallbacks) {
            MessageCycler frameCycler = start;
            RunOutcome outcome;
            {
                // The first ring works on the caller's cycler, later ones on a copy of the start.
                // With 5 characters begun at the first and frames of 7 cells, the first ring hands
                // back position 2 (7 modulo 5), and later frames leave that alone. The ring hands
                // it back in its destructor, hence the inner block.
                form::MessageRing ring(message, first ? cycler : frameCycler);
                // Counts the whole animation, because `frames` may hold just one of its frames,
                // and each must close its last element inside its own div.
                outcome = form::convertRowsInLook<PageOutput, form::RowText>(
                    page, frames, settings, ring, frameCallbacks, animation.frames.size() > 1);
            }
            first = false;
            return outcome;
        });
}

}  // namespace kromatex
