#pragma once

#include "ConversionSettings.h"
#include "PageJob.h"
#include "PictureTable.h"
#include "ScaledSurface.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kromatex::cli {

// What every page of one call is made with.
struct PageInputs {
    ConversionSettings settings;
    std::u32string message;
    int width;  // 0: one character a pixel
    double cellAspect;
    int height = 0;  // rows at the most; 0: as many as the width gives
    // What a page on standard output is: HTML, or the cells as a terminal shows them.
    win::PageFormat standardOutput = win::PageFormat::Html;
    bool copy = false;  // the page (for mail) goes to the clipboard, not to a file
    // The characters a row of the page of a picture of this size: within the width and height.
    int columnsFor(std::int64_t pictureWidth, std::int64_t pictureHeight) const {
        return columnsWithin(static_cast<int>(pictureWidth), static_cast<int>(pictureHeight), width,
                             height, cellAspect);
    }
};

// What the run of one picture asks of its caller.
struct PageHooks {
    // The page of `rows` rows is about to be written; false to stop before it is.
    std::function<bool(int rows)> beginWriting;
    std::function<void(int percent)> progress;
    std::function<bool()> keepGoing;  // false: the run stops, its page dropped
    // A page of more than win::kLargePageBytes is about to be written; `fitting`: the width to
    // advise (win::fittingColumns).
    std::function<void(std::uint64_t bytes, std::uint64_t characters, int fitting)> largePage;
    // Something the user should know of the page, which is still written.
    std::function<void(const std::wstring& note)> note;
    // Set (a manual-reset event) to stop the picture's reading and decoding; null for none.
    HANDLE stop = nullptr;
    // Told what the picture is before it is decoded (DecodeRequest::admit); null for none.
    std::function<std::optional<win::LoadFailure>(const formats::PictureDescription&, int scale)>
        admit = {};
};

struct PictureOutcome {
    enum { Written, Failed, Stopped } end;
    // Which file and why: "photo.jpg: the picture is damaged or cut short"; empty where there
    // is nothing to say (the reader of standard output went away, as console tools end then).
    std::wstring failure;
};

// What writing the page of the picture a header describes as a picture of `format` holds beside
// the picture's cells: a WebP page the canvases of its encoder; nothing for other pages.
std::uint64_t pagePictureBytesOf(const formats::PictureDescription& description,
                                 const PageInputs& inputs, win::PageFormat format);

// Loads the picture (a file, or standard input for "-") onto the surface and writes its page to
// the file `page` (standard output for "-").
PictureOutcome pageOfPicture(const std::wstring& picture, const std::wstring& page,
                             const PageInputs& inputs, win::PictureTable& surface,
                             const PageHooks& hooks);

}  // namespace kromatex::cli
