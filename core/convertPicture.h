#pragma once

#include "ConversionSettings.h"
#include "MessageCycler.h"
#include "PageOutput.h"
#include "PictureSurface.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kromatex {

// What the windows do while a conversion runs. `chgProgress` is called at the start of every
// row; `haltRequested` and then `pumpEvents` before the first cell of every row and after every
// kCellsPerCheckpoint cells. `haltRequested` is set for a run that can be halted (the preview)
// and empty for one that cannot. `pumpEvents` answers false once the program is ending.
struct ConversionCallbacks {
    std::function<void(int percent)> chgProgress;
    std::function<bool()> pumpEvents;
    std::function<bool()> haltRequested;
};

constexpr int kCellsPerCheckpoint = 4096;

// A halted page is complete (header, the rows done, footer); an abandoned one is not.
enum class RunEnd { Completed, Halted, WriteFailed, Abandoned };

struct RunOutcome {
    RunEnd end;
    std::string failure;  // why a write failed
};

// The share of the cells done, in percent, rounded to three places and then to a whole number,
// a half going to the even neighbour in both steps; 0 when there are no cells.
int percentDone(std::int64_t cellsDone, std::int64_t cellCount);

struct PageEstimate {
    std::uint64_t characters;
    std::uint64_t bytes;
};

// What the page of `surface` will hold, counted from its colour changes without writing it.
PageEstimate estimatePage(const PictureSurface& surface, const ConversionSettings& settings,
                          std::u32string_view message);

// The frames of an animation, all of one size, each shown for its delay.
struct Animation {
    std::vector<const PictureSurface*> frames;
    std::vector<int> delays;  // milliseconds, one for each frame
    int plays = 0;            // how many times it plays; 0: for ever
};

// A still picture as an animation of its one frame.
Animation stillAnimation(const PictureSurface& surface);

// What the page of an animation (of more than one frame) will hold, all frames together.
PageEstimate estimateAnimation(const Animation& animation, const ConversionSettings& settings,
                               std::u32string_view message);

// The widest row of a compact page: Chromium and Firefox show the picture of a block's cells up
// to 65535 pixels wide, and neither shows a wider one.
constexpr int kMostCompactColumns = 65535;

// Why a page of these settings and `columns` characters a row cannot be written: a compact page
// whose bgcolor names no colour it can paint, or that is wider than kMostCompactColumns; none
// where it can.
std::optional<std::string> compactPageProblem(const ConversionSettings& settings, int columns);

// Writes the page of `surface`: the header line, one line of message characters per pixel row,
// each character in a font element of its pixel's colour, and the footer line.
RunOutcome convertPicture(PageOutput& page, const PictureSurface& surface,
                          const ConversionSettings& settings, std::u32string_view message,
                          MessageCycler& cycler, const ConversionCallbacks& callbacks);

// Writes the page of an animation: the rows of every frame, each frame in a block of its own,
// stacked in one place, shown in turn by CSS animations (no script) for its delay, as many times
// as it plays; where nothing plays the first frame shows. A page of one frame is the still page.
// Each frame begins the message where the page begins it.
RunOutcome convertAnimation(PageOutput& page, const Animation& animation,
                            const ConversionSettings& settings, std::u32string_view message,
                            MessageCycler& cycler, const ConversionCallbacks& callbacks);

}  // namespace kromatex
