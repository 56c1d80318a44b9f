#pragma once

#include "ConversionSettings.h"
#include "FileIdentity.h"
#include "PageWriter.h"
#include "PictureSurface.h"
#include "ScaledSurface.h"
#include "convertPicture.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kromatex::win {

// A page is HTML, or the picture of it that a browser shows: PNG, or WebP, which also plays an
// animation.
// Terminal: the cells as text in a terminal's colours (writeTerminalRows), for standard output.
enum class PageFormat { Html, Png, WebP, Terminal };

// The format a page's file name asks for: PNG for a name ending in .png, WebP for one ending in
// .webp, in any case, as the system resolves the name (pagePathOf).
PageFormat pageFormatOf(const std::wstring& path);

// Whether the page is a picture (PNG or WebP) rather than HTML.
inline bool isPicture(PageFormat format) {
    return format == PageFormat::Png || format == PageFormat::WebP;
}

// Why a page may not be named so (`target` as pagePathOf resolves it), in words that follow
// the name: a picture that no page may replace is there, or the name ends as a picture kind that
// a page is not, a slip whose file would be none of them; none where it may.
std::optional<std::wstring> pageNameProblem(const std::wstring& target);

// The most pixels a side of a picture page of the format may have: WebP's limit; 0, none.
int mostPictureSide(PageFormat format);

// Everything a page is made of.
struct PageJob {
    const PictureSurface& surface;
    ConversionSettings settings;
    std::u32string message;
    std::uint64_t messagePosition = 0;  // of the character handed out last
    ConversionCallbacks callbacks = {};
    // Characters a row at the most, the picture's proportions kept for cells of `cellAspect`;
    // 0: one character a pixel.
    int columns = 0;
    double cellAspect = kCourierCellAspect;
    PageFormat format = PageFormat::Html;
    // The surface's frames where it holds an animation; an animated page shows them all (with
    // settings.animate).
    Animation animation = {};
    // The file the picture came from, which a page must never replace.
    std::optional<FileIdentity> pictureFile = std::nullopt;
};

// Sets the job's row height and cell aspect for its settings and width, as rowLayoutOf says.
void layOutRows(PageJob& job);

// A place a page may be written to; a missing folder is made first where `makeFolder` is set.
// A picture there that is not a page of ours is kept.
struct PagePlace {
    std::wstring path;
    bool makeFolder = false;
};

struct PageResult {
    RunEnd end;                     // WriteFailed also when no page file could be opened
    std::uint64_t messagePosition;  // where the next page goes on with the message
    std::wstring path;              // where the page was written, or the first place tried
    std::wstring failure;           // why there is no page
    bool written() const { return end == RunEnd::Completed || end == RunEnd::Halted; }
};

// Writes the page into a temporary file at the first of `places` that can be opened, and puts it
// in that place's stead once it is complete (a halted page is complete). The file that was there
// before stays as it was until then, and stays for good when the page fails or is abandoned.
PageResult makePage(const PageJob& job, std::span<const PagePlace> places);

// What the job's page will hold, counted before it is written.
PageEstimate estimateJobPage(const PageJob& job);

// Pages of more bytes than this take Chromium more than about 10 s, or 2 GB, to show, and Firefox
// longer than a user waits (bench/page_draw_bench.py; the guide has the figures): both programs
// ask, or tell, before they write one.
constexpr std::uint64_t kLargePageBytes = 10'000'000;

// A width that browsers show well: the narrower page both programs offer for a large one.
constexpr int kNarrowerColumns = 200;

// The width to advise for a page that `estimate` says is large: kNarrowerColumns, or where the
// job's page is that wide already (an animation's frames add up), a width whose page would be
// within kLargePageBytes, its bytes growing with the cells, as the square of the width.
int fittingColumns(const PageJob& job, const PageEstimate& estimate);

// The characters a row of the widest page of the job (its width at the most, one a pixel where
// it sets none) that keeps under kMostMailPageBytes: the page for mail.
int mailColumns(const PageJob& job);

// Makes the job, its rows laid out, a page for mail: its own header states its rows of 11 px and
// its font, and where neither a width nor a height is `given`, it is as wide as mailColumns says.
void makeMailPage(PageJob& job, bool given);

// A page held in memory for the clipboard: its HTML (UTF-8, ASCII as written), its characters
// as plain text, one line a row, and its picture as a packed bitmap and as a PNG file.
struct PageCopy {
    std::string html;
    std::wstring text;
    std::vector<std::uint8_t> picture;
    std::vector<std::uint8_t> png;
};

// The job's page in those forms (its first frame for an animation); why not, in words: among
// others where the page or its picture would be more than kLargePageBytes, which is asked first.
std::variant<PageCopy, std::wstring> pageCopyOf(const PageJob& job);

// A page's size for the user: whole megabytes, rounded ("14 MB").
std::wstring inMegabytes(std::uint64_t bytes);

// What the job's page will hold, where it is an HTML page of more than kLargePageBytes; none
// for a smaller page, a picture, or a compact page (an animation's too), which browsers draw
// within seconds at any size the program makes (bench/page_draw_bench.py: the largest picture it
// takes, 134 million pixels: 746 MB in 5.8 s in Chromium and 4.1 s in Firefox; filled, 1.46 GB
// in 10.3 s and 8.5 s).
std::optional<PageEstimate> largePageOf(const PageJob& job);

// Writes the page to an output that the caller owns and closes, such as standard output.
PageResult writePage(const PageJob& job, PageWriter& out);

}  // namespace kromatex::win
