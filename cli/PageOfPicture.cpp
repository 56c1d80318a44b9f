/*
 * Makes one page from one picture, from reading the bytes to a written file, standard output or
 * the clipboard. The load fills the caller's surface and calls back with the header's description,
 * so that a page that cannot be drawn, or a picture the caller does not admit, is turned away
 * before the decode. The loaded surface then becomes a page job, whose columns are settled before
 * rows are counted or anything is written. A stop ends in its own outcome, apart from failure, at
 * each stage that can notice it.
 */
#include "PageOfPicture.h"

#include "Clipboard.h"

#include "Handles.h"
#include "PageJob.h"
#include "PagePicture.h"
#include "PictureDecoder.h"
#include "SystemText.h"
#include "WebpPage.h"

#include <limits>

namespace kromatex::cli {

namespace {

// All of standard input, as a file of the same size limit would be read; none once `stop` is set.
std::optional<std::vector<std::uint8_t>> readStandardInput(HANDLE stop, std::wstring& problem) {
    // None comes back in two cases: with a problem for a failed or oversized read, and with the
    // problem left empty for a stop. The caller has to tell them apart.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    for (;;) {
        if (win::isSet(stop)) return std::nullopt;
        DWORD read = 0;
        // The end of the input shows in two ways: a pipe whose writer has closed fails with
        // ERROR_BROKEN_PIPE, while a redirected file succeeds with 0 bytes read.
        if (!ReadFile(input, chunk, sizeof chunk, &read, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) break;  // the writer is done
            problem = win::systemMessage(error);
            return std::nullopt;
        }
        if (read == 0) break;
        // Tested before the chunk is added, so the buffer never grows past the largest LONG,
        // 2147483647 bytes.
        if (bytes.size() + read > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) {
            problem = L"the file is too large";
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + read);
    }
    return bytes;
}

std::wstring namedForUser(const std::wstring& picture) {
    return picture == L"-" ? L"standard input" : picture;
}

// The picture's size as it is shown, where its header gives one within the pixel limit.
std::optional<formats::PixelSize> decodableShownSizeOf(
    const formats::PictureDescription& description) {
    const auto shown = formats::shownSizeOf(description);
    // The callers convert the sizes to int and reckon with them only when they pass here; for none
    // they skip their own sums.
    if (!shown || !codecs::decodable(shown->width, shown->height)) return std::nullopt;
    return shown;
}

}  // namespace

// The batch adds this to what the decode holds before it admits a picture. It is 0 for formats
// other than WebP, and where the header gives no usable size.
std::uint64_t pagePictureBytesOf(const formats::PictureDescription& description,
                                 const PageInputs& inputs, win::PageFormat format) {
    const auto shown = decodableShownSizeOf(description);
    if (format != win::PageFormat::WebP || !shown) return 0;
    // The columns come from the same rule and cell aspect as those of the page job below, so the
    // estimate follows the size of the page asked for.
    const PageSize cells =
        scaledPageSize(static_cast<int>(shown->width), static_cast<int>(shown->height),
                       inputs.columnsFor(shown->width, shown->height), inputs.cellAspect);
    return win::webpPageBytes(cells.columns, cells.rows);
}

PictureOutcome pageOfPicture(const std::wstring& picture, const std::wstring& page,
                             const PageInputs& inputs, win::PictureTable& surface,
                             const PageHooks& hooks) {
    const auto failed = [](const std::wstring& file, const std::wstring& reason) {
        return PictureOutcome{PictureOutcome::Failed, file + L": " + reason};
    };
    // The picture is decoded only as large as the page needs it; a picture page that could not
    // be drawn is refused from the header, before the decode.
    const win::PageFormat format = page == L"-" ? inputs.standardOutput : win::pageFormatOf(page);
    const auto admit = [&](const formats::PictureDescription& description,
                           int scale) -> std::optional<win::LoadFailure> {
        // The page is checked before the caller's hook runs. The batch's hook may wait for memory,
        // and a picture whose page is refused anyway should not wait for it or hold it.
        if (const auto shown = decodableShownSizeOf(description); shown && win::isPicture(format))
            if (const auto problem = pagePictureProblemOf(
                    static_cast<int>(shown->width), static_cast<int>(shown->height),
                    inputs.columnsFor(shown->width, shown->height), inputs.cellAspect,
                    inputs.settings, inputs.message, win::mostPictureSide(format)))
                return win::LoadFailure{win::fromUtf8(*problem)};
        // Without a hook the picture is admitted; an empty result means go on.
        return hooks.admit ? hooks.admit(description, scale) : std::nullopt;
    };
    const win::DecodeRequest request{
        0, {inputs.width, inputs.cellAspect}, hooks.stop, inputs.settings.animate, admit};
    win::PictureTable::LoadOutcome loaded;
    if (picture == L"-") {
        std::wstring problem;
        const auto bytes = readStandardInput(hooks.stop, problem);
        // A stop is looked for before missing bytes, because a stopped read also gives none; in
        // the other order it would be reported as a failure with no reason.
        if (win::isSet(hooks.stop)) return {PictureOutcome::Stopped, {}};
        if (!bytes) return failed(namedForUser(picture), problem);
        loaded = surface.loadBytes(*bytes, request);
    } else {
        loaded = surface.load(picture, request);
    }
    if (loaded.end == win::PictureTable::LoadEnd::Stopped) return {PictureOutcome::Stopped, {}};
    if (loaded.end == win::PictureTable::LoadEnd::NotFound)
        return failed(picture, L"no such picture file");
    if (loaded.end == win::PictureTable::LoadEnd::Failed)
        return failed(namedForUser(picture), loaded.reason);
    if (hooks.note && surface.cutShort())
        hooks.note(namedForUser(picture) + L" is cut short: the page shows the part that decodes");

    // Built only after the load, since the columns are worked out from the size of the loaded
    // surface.
    win::PageJob job{surface,
                     inputs.settings,
                     inputs.message,
                     0,
                     {hooks.progress, hooks.keepGoing, {}},
                     inputs.columnsFor(surface.width(), surface.height()),
                     inputs.cellAspect};
    job.pictureFile = surface.pictureFile();
    job.format = format;
    job.animation = surface.animation();
    // A page for mail without a width: as wide as keeps it under the size mail clients keep.
    if (inputs.settings.mail) {
        // A height counts as given too, as from --height or --fit; then no note about the width is
        // made.
        const bool given = inputs.width > 0 || inputs.height > 0;
        // This may change the job's columns, so it has to come before the rows, the large page
        // check and the note that read them.
        win::makeMailPage(job, given);
        if (!given && hooks.note)
            hooks.note(namedForUser(picture) + L": the page for mail is " +
                       std::to_wstring(job.columns) + L" characters a row, under 100 kB");
    }
    // A copy returns here: `page` is not used, and the hooks for large pages and for the start of
    // writing are not called.
    if (inputs.copy) {
        auto copy = win::pageCopyOf(job);
        if (auto* problem = std::get_if<std::wstring>(&copy))
            return failed(namedForUser(picture), *problem);
        if (const auto problem = win::putPageOnClipboard(nullptr, std::get<win::PageCopy>(copy)))
            return failed(namedForUser(picture), *problem);
        return {PictureOutcome::Written, {}};
    }
    // Columns of 0 mean one character a pixel, so a picture 600 pixels high gives 600 rows.
    const int rows =
        job.columns > 0
            ? scaledPageSize(surface.width(), surface.height(), job.columns, inputs.cellAspect).rows
            : surface.height();
    // Called before writing begins, while the caller can still turn the page down through
    // beginWriting.
    if (hooks.largePage)
        if (const auto large = win::largePageOf(job))
            hooks.largePage(large->bytes, large->characters, win::fittingColumns(job, *large));
    // A picture page shows one frame.
    if (hooks.note && job.format == win::PageFormat::Png && inputs.settings.animate &&
        job.animation.frames.size() > 1)
        hooks.note(page + L": a PNG page holds the first frame of the animation");
    // A refusal counts as a stop, not as a failure, and no page has been begun.
    if (hooks.beginWriting && !hooks.beginWriting(rows)) return {PictureOutcome::Stopped, {}};
    const win::PagePlace place{page};
    // Written to only when the page is "-"; otherwise makePage gets the one place as its list.
    win::PageWriter standardOutput(GetStdHandle(STD_OUTPUT_HANDLE),
                                   format == win::PageFormat::Terminal
                                       ? win::PageWriter::Encoding::Utf8
                                       : win::PageWriter::Encoding::SystemCodePage);
    const win::PageResult result =
        page == L"-" ? win::writePage(job, standardOutput) : win::makePage(job, {&place, 1});
    if (result.end == RunEnd::Abandoned) return {PictureOutcome::Stopped, {}};
    // Tested before the general failure so that the outcome carries no text: when the reader of
    // the pipe has gone, the page ends as failed without a message.
    if (page == L"-" && standardOutput.readerGone()) return {PictureOutcome::Failed, {}};
    if (!result.written()) return failed(page, result.failure);
    return {PictureOutcome::Written, {}};
}

}  // namespace kromatex::cli
