#pragma once

#include "ConversionSettings.h"
#include "MessageCycler.h"
#include "PageOutput.h"
#include "PictureSurface.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// Writes the page of `surface`: the header line, one line of message characters per pixel row,
// each character in a font element of its pixel's colour, and the footer line.
RunOutcome convertPicture(PageOutput& page, const PictureSurface& surface,
                          const ConversionSettings& settings, std::u32string_view message,
                          MessageCycler& cycler, const ConversionCallbacks& callbacks);

}  // namespace kromatex
