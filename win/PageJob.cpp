/*
 * Turns a picture held in a job into a page file, as PNG or HTML. makePage opens a page at the
 * first place that takes one, writePage runs the conversion into it, and commit then puts it at
 * its target. layOutRows stores in the job the row height and cell aspect that writePage reads.
 */
#include "PageJob.h"

#include "PageFile.h"
#include "PageRows.h"
#include "PngPage.h"
#include "SystemText.h"

#include <filesystem>

namespace kromatex::win {

// The extension is compared without regard to case, so "a.PNG" gives Png; a name with no extension
// gives Html.
PageFormat pageFormatOf(const std::wstring& path) {
    const std::wstring extension = std::filesystem::path(path).extension().wstring();
    return CompareStringOrdinal(extension.c_str(), -1, L".png", -1, TRUE) == CSTR_EQUAL
               ? PageFormat::Png
               : PageFormat::Html;
}

void layOutRows(PageJob& job) {
    const RowLayout rows = rowLayoutOf(job.settings, job.columns, std::nullopt);
    job.settings.rowPixels = rows.rowPixels;
    job.cellAspect = rows.cellAspect;
}

// The returned position is where the message stopped, for a later page to go on from; the path
// stays empty for makePage to fill.
PageResult writePage(const PageJob& job, PageWriter& out) {
    MessageCycler cycler(job.message.size(), job.messagePosition);
    const auto convert = [&](const PictureSurface& surface) {
        return job.format == PageFormat::Png
                   ? writePngPage(out, surface, job.settings, job.message, cycler, job.callbacks)
                   : convertPicture(out, surface, job.settings, job.message, cycler, job.callbacks);
    };
    // The scaled surface is a temporary that lives until convert returns.
    const RunOutcome outcome =
        job.columns > 0 ? convert(ScaledSurface(
                              job.surface, scaledPageSize(job.surface.width(), job.surface.height(),
                                                          job.columns, job.cellAspect)))
                        : convert(job.surface);
    return {outcome.end, cycler.position(), {}, fromUtf8(outcome.failure)};
}

PageResult makePage(const PageJob& job, std::span<const PagePlace> places) {
    PageResult unopened{RunEnd::WriteFailed, job.messagePosition, {}, L"no place for the page"};
    for (const PagePlace& place : places) {
        if (place.makeFolder) {
            std::error_code ignored;  // a folder that cannot be made shows as a page that cannot
            std::filesystem::create_directories(std::filesystem::path(place.path).parent_path(),
                                                ignored);
        }
        auto opened = PageFile::open(place.path, job.pictureFile);
        if (auto* reason = std::get_if<std::wstring>(&opened)) {
            // An empty path means no failure is recorded yet, so the first place's reason is the
            // one reported.
            if (unopened.path.empty())
                unopened = {RunEnd::WriteFailed, job.messagePosition, place.path, *reason};
            continue;
        }
        PageFile& page = *std::get<std::unique_ptr<PageFile>>(opened);
        PageResult result = writePage(job, page);
        result.path = place.path;
        // Without a commit, the page's destructor removes the temporary file and the target stays
        // as it was. A failure here or in writing ends the search: later places are not tried.
        if (result.written() && !page.commit()) {
            result.end = RunEnd::WriteFailed;
            result.failure = fromUtf8(page.failure());
        }
        return result;
    }
    return unopened;
}

}  // namespace kromatex::win
