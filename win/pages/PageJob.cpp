#include "PageJob.h"

#include "Handles.h"
#include "HtmlText.h"
#include "Utf8.h"
#include "PageFile.h"
#include "PagePicture.h"
#include "PageRows.h"
#include "PathNames.h"
#include "PictureNames.h"
#include "PngPage.h"
#include "WebpEncoder.h"
#include "WebpPage.h"
#include "SystemText.h"
#include "TerminalText.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace kromatex::win {

PageFormat pageFormatOf(const std::wstring& path) {
    const std::wstring target = pagePathOf(path);
    const std::wstring extension =
        std::filesystem::path(target.empty() ? path : target).extension().wstring();
    const auto is = [&](const wchar_t* ending) {
        return CompareStringOrdinal(extension.c_str(), -1, ending, -1, TRUE) == CSTR_EQUAL;
    };
    return is(L".png") ? PageFormat::Png : is(L".webp") ? PageFormat::WebP : PageFormat::Html;
}

std::optional<std::wstring> pageNameProblem(const std::wstring& target) {
    if (auto kept = keptPictureAt(target)) return kept;
    if (formats::namesAPicture(target) && !isPicture(pageFormatOf(target)))
        return L"names a picture kind: a page ends in .html, .png or .webp";
    return std::nullopt;
}

int mostPictureSide(PageFormat format) {
    return format == PageFormat::WebP ? codecs::WebpAnimation::kMostSide : 0;
}

void layOutRows(PageJob& job) {
    const RowLayout rows = rowLayoutOf(job.settings, job.columns, std::nullopt);
    job.settings.rowPixels = rows.rowPixels;
    job.cellAspect = rows.cellAspect;
}

namespace {

// The frames as the page shows them: each made smaller to the job's width, or as they are. A PNG
// picture and a still page show the first alone. An animated page is a page of its own kind: in
// the default font it states its rows, as pages with a look do, and it is compact, which browsers
// play at a small part of the work of elements, unless elements are asked for (or it cannot be).
class ShownFrames {
  public:
    explicit ShownFrames(const PageJob& job) : settings_(job.settings) {
        const bool animated = job.format != PageFormat::Png && job.settings.animate &&
                              job.animation.frames.size() > 1;
        shown_ = animated ? job.animation : stillAnimation(job.surface);
        if (job.columns > 0) {
            const PageSize size = scaledPageSize(job.surface.width(), job.surface.height(),
                                                 job.columns, job.cellAspect);
            for (const PictureSurface*& frame : shown_.frames) {
                scaled_.push_back(std::make_unique<ScaledSurface>(*frame, size));
                frame = scaled_.back().get();
            }
        }
        if (!animated || job.format != PageFormat::Html) return;
        if (settings_.rowPixels == 0 && leavesTheDefaultFont(settings_.header))
            settings_.rowPixels = kStatedRowPixels;
        if (settings_.compact || settings_.elements) return;
        settings_.compact = true;
        if (compactPageProblem(settings_, shown_.frames.front()->width()))
            settings_.compact = false;
    }
    const Animation& animation() const { return shown_; }
    const ConversionSettings& settings() const { return settings_; }

  private:
    ConversionSettings settings_;
    Animation shown_;
    std::vector<std::unique_ptr<ScaledSurface>> scaled_;
};

}  // namespace

PageEstimate estimateJobPage(const PageJob& job) {
    const ShownFrames frames(job);
    return estimateAnimation(frames.animation(), frames.settings(), job.message);
}

std::wstring inMegabytes(std::uint64_t bytes) {
    return std::to_wstring((bytes + 500'000) / 1'000'000) + L" MB";
}

std::optional<PageEstimate> largePageOf(const PageJob& job) {
    if (job.format != PageFormat::Html) return std::nullopt;
    const ShownFrames frames(job);
    if (frames.settings().compact) return std::nullopt;
    const PageEstimate estimate =
        estimateAnimation(frames.animation(), frames.settings(), job.message);
    if (estimate.bytes <= kLargePageBytes) return std::nullopt;
    return estimate;
}

int fittingColumns(const PageJob& job, const PageEstimate& estimate) {
    const int columns =
        job.columns > 0 ? std::min(job.columns, job.surface.width()) : job.surface.width();
    if (estimate.bytes <= kLargePageBytes || columns <= 1) return std::max(columns, 1);
    const double shrink = std::sqrt(static_cast<double>(kLargePageBytes) / estimate.bytes);
    return std::clamp(static_cast<int>(columns * shrink), 1, kNarrowerColumns);
}

int mailColumns(const PageJob& job) {
    const int widest =
        job.columns > 0 ? std::min(job.columns, job.surface.width()) : job.surface.width();
    PageJob trial = job;
    const auto bytesAt = [&trial](int columns) {
        trial.columns = columns;
        return estimateJobPage(trial).bytes;
    };
    // A page's bytes grow with its cells, as the square of its width: from the width that square
    // gives from a first trial, narrower until the page fits. (A mail page of a photo is about
    // 70 characters wide: the first trial need not be wider than a narrower page.)
    int columns = std::max(std::min(widest, kNarrowerColumns), 1);
    const std::uint64_t bytes = bytesAt(columns);
    if (bytes <= kMostMailPageBytes && columns == widest) return columns;
    columns = std::clamp(
        static_cast<int>(columns * std::sqrt(static_cast<double>(kMostMailPageBytes) / bytes)), 1,
        columns);
    while (columns > 1 && bytesAt(columns) > kMostMailPageBytes)
        columns = std::max(1, columns * 9 / 10);
    return columns;
}

void makeMailPage(PageJob& job, bool given) {
    job.settings = job.settings.forMail();
    job.settings.rowPixels = 0;
    job.cellAspect = kStatedCellAspect;
    if (!given) job.columns = mailColumns(job);
}

std::variant<PageCopy, std::wstring> pageCopyOf(const PageJob& job) {
    // The lines as the page file would hold them, each ended with CR LF.
    class TextPage : public PageOutput {
      public:
        bool writeLine(std::string_view line) override {
            text += line;
            text += "\r\n";
            return true;
        }
        std::string failure() const override { return {}; }
        std::string text;
    };
    PageJob still = job;
    still.settings.animate = false;
    const ShownFrames frames(still);
    const PictureSurface& surface = *frames.animation().frames.front();
    // What programs take from the clipboard well, asked before anything is made: the page and
    // its picture (3 bytes a pixel, a cell 6 x 11 pixels) within kLargePageBytes each.
    const std::uint64_t pageBytes =
        estimateAnimation(frames.animation(), frames.settings(), job.message).bytes;
    const std::uint64_t pictureBytes = std::uint64_t{3} * kCellPixelsWide * kCellPixelsHigh *
                                       static_cast<std::uint64_t>(std::max(surface.width(), 0)) *
                                       static_cast<std::uint64_t>(std::max(surface.height(), 0));
    if (std::max(pageBytes, pictureBytes) > kLargePageBytes)
        return L"the page would be about " + inMegabytes(std::max(pageBytes, pictureBytes)) +
               L", more than programs take from the clipboard well: a smaller width under "
               L"\"advanced\" makes it smaller";
    PageCopy copy;
    TextPage html;
    MessageCycler cycler(job.message.size(), job.messagePosition);
    const RunOutcome written =
        convertAnimation(html, frames.animation(), frames.settings(), job.message, cycler, {});
    if (written.end != RunEnd::Completed) return fromUtf8(written.failure);
    copy.html = std::move(html.text);
    // The characters, from where the page's message starts, a blank for one that shows none.
    MessageCycler characters(job.message.size(), job.messagePosition);
    for (int y = 0; y < surface.height(); ++y) {
        std::u32string row;
        for (int x = 0; x < surface.width(); ++x) {
            const std::size_t index = characters.nextIndex();
            const char32_t c = index < job.message.size() ? job.message[index] : U'#';
            row += showsAsBlank(c) ? U' ' : c;
        }
        copy.text += fromUtf8(encodeUtf8(row)) + L"\r\n";
    }
    MessageCycler painted(job.message.size(), job.messagePosition);
    auto picture = packedPagePicture(surface, frames.settings(), job.message, painted);
    if (auto* problem = std::get_if<std::string>(&picture)) return fromUtf8(*problem);
    copy.picture = std::move(std::get<std::vector<std::uint8_t>>(picture));
    // The PNG page as its writer writes a file: into a temporary one that goes when it closes.
    wchar_t folder[MAX_PATH + 1]{}, name[MAX_PATH + 1]{};
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"krx", 0, name))
        return L"no temporary file for the picture (" + systemMessage(GetLastError()) + L")";
    const UniqueFile file(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr));
    if (!file) return L"no temporary file for the picture (" + systemMessage(GetLastError()) + L")";
    PageWriter out(file.get());
    MessageCycler drawn(job.message.size(), job.messagePosition);
    const RunOutcome png = writePngPage(out, surface, frames.settings(), job.message, drawn, {});
    LARGE_INTEGER size{};
    if (png.end != RunEnd::Completed) return fromUtf8(png.failure);
    if (!GetFileSizeEx(file.get(), &size) ||
        SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return systemMessage(GetLastError());
    copy.png.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    if (!ReadFile(file.get(), copy.png.data(), static_cast<DWORD>(copy.png.size()), &read,
                  nullptr) ||
        read != copy.png.size())
        return systemMessage(GetLastError());
    return copy;
}

PageResult writePage(const PageJob& job, PageWriter& out) {
    MessageCycler cycler(job.message.size(), job.messagePosition);
    const ShownFrames frames(job);
    const Animation& shown = frames.animation();
    const RunOutcome outcome =
        job.format == PageFormat::Png ? writePngPage(out, *shown.frames.front(), job.settings,
                                                     job.message, cycler, job.callbacks)
        : job.format == PageFormat::Terminal
            ? writeTerminalRows(out, *shown.frames.front(), job.settings, job.message, cycler,
                                job.callbacks)
        : job.format == PageFormat::WebP
            ? writeWebpPage(out, shown, job.settings, job.message, cycler, job.callbacks)
            : convertAnimation(out, shown, frames.settings(), job.message, cycler, job.callbacks);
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
            if (unopened.path.empty())
                unopened = {RunEnd::WriteFailed, job.messagePosition, place.path, *reason};
            continue;
        }
        PageFile& page = *std::get<std::unique_ptr<PageFile>>(opened);
        PageResult result = writePage(job, page);
        result.path = place.path;
        if (result.written() && !page.commit()) {
            result.end = RunEnd::WriteFailed;
            result.failure = fromUtf8(page.failure());
        }
        return result;
    }
    return unopened;
}

}  // namespace kromatex::win
