#include "Batch.h"

#include "Console.h"
#include "DecodeMemory.h"
#include "DecoderProcess.h"
#include "Handles.h"
#include "PageFile.h"
#include "PathNames.h"
#include "PictureDecoder.h"
#include "PictureDescription.h"
#include "SystemText.h"
#include "Wildcards.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cwchar>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace kromatex::cli {

namespace {

namespace fs = std::filesystem;

// A picture to make a page of, or a pattern that matched none.
struct BatchItem {
    std::wstring picture;
    std::wstring page;  // empty for a pattern that matched nothing
};

// The memory the jobs hold for their pictures: what a decode holds, the cells while the page is
// written, and what a job keeps for its next picture. A job takes more once it fits beside the
// others' (or at once when no other holds any), so that the whole stays within kCellBudget
// plus one picture larger than that alone.
class MemoryBudget {
  public:
    // Moves what one job holds from `held` to `wanted` without waiting; false when it does not fit.
    bool tryHold(std::uint64_t& held, std::uint64_t wanted) {
        const std::lock_guard lock(mutex_);
        if (!fits(held, wanted)) return false;
        change(held, wanted);
        return true;
    }
    // The same, waiting until more fits (less is taken at once); false when a stop came first.
    bool hold(std::uint64_t& held, std::uint64_t wanted, const ConsoleStop& stop) {
        std::unique_lock lock(mutex_);
        if (wanted <= held) {  // less never waits
            change(held, wanted);
            return true;
        }
        // Jobs lower what they hold as they finish pages, and a stop makes them finish.
        changed_.wait(lock, [&] { return stop.requested() || fits(held, wanted); });
        if (stop.requested()) return false;
        change(held, wanted);
        return true;
    }

  private:
    bool fits(std::uint64_t held, std::uint64_t wanted) const {
        return total_ == held || total_ - held + wanted <= kCellBudget;
    }
    void change(std::uint64_t& held, std::uint64_t wanted) {
        total_ = total_ - held + wanted;
        held = wanted;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t total_ = 0;
};

// One progress line on a console, rewritten in place; plain lines elsewhere; failures named as
// they happen.
class BatchProgress {
  public:
    BatchProgress(std::size_t total, bool quiet)
        : total_(total), quiet_(quiet), console_(isConsole(GetStdHandle(STD_ERROR_HANDLE))) {}

    void finished(const PictureOutcome& outcome) {
        if (outcome.end == PictureOutcome::Stopped) return;  // the summary says so
        const std::lock_guard lock(mutex_);
        ++done_;
        if (outcome.end == PictureOutcome::Written) ++written_;
        if (outcome.end == PictureOutcome::Failed) {  // a batch writes no page to a pipe
            ++failed_;
            clearLine();
            sayLine(outcome.failure);
        }
        if (quiet_) return;
        const std::wstring line = counts();
        sayOnError(console_ ? L"\r" + line : line + L"\n");
        shown_ = line.size();
    }

    // Something the user should know of a page that is written, on a line of its own.
    void note(const std::wstring& line) {
        if (quiet_) return;
        const std::lock_guard lock(mutex_);
        clearLine();
        sayLine(line);
    }

    // The last line: pages written, pictures failed, and whether the run was stopped.
    void summary(bool stopped) {
        const std::lock_guard lock(mutex_);
        clearLine();
        if (quiet_ && !stopped) return;
        sayOnError(std::to_wstring(written_) + (written_ == 1 ? L" page" : L" pages") +
                   L" written, " + std::to_wstring(failed_) +
                   (failed_ == 1 ? L" picture" : L" pictures") + L" failed" +
                   (stopped ? L"; stopped" : L"") + L"\n");
    }

    bool allWritten() const { return written_ == total_; }

  private:
    std::wstring counts() const {
        return std::to_wstring(done_) + L"/" + std::to_wstring(total_) + L" pictures, " +
               std::to_wstring(failed_) + L" failed";
    }
    void clearLine() {
        if (!console_ || shown_ == 0) return;
        sayOnError(L"\r" + std::wstring(shown_, L' ') + L"\r");
        shown_ = 0;
    }

    std::mutex mutex_;
    std::size_t total_;
    bool quiet_, console_;
    std::size_t done_ = 0, written_ = 0, failed_ = 0;
    std::size_t shown_ = 0;  // characters of the line on the console
};

// A page's name as the system compares names: without regard to case.
std::wstring nameKey(const std::wstring& page) {
    std::wstring key = fs::path(page).filename().wstring();
    CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

// The pictures the arguments name, each with its page; patterns are expanded here. Pictures
// whose pages would have one name (IMG_0001.HEIC beside IMG_0001.JPG, as phones export them)
// each get a page named after the picture's whole name (IMG_0001.HEIC.html, IMG_0001.JPG.html).
std::vector<BatchItem> itemsOf(const BatchRequest& request) {
    std::vector<BatchItem> items;
    for (const std::wstring& argument : request.pictures) {
        const std::vector<std::wstring> files =
            hasWildcards(argument) ? filesMatching(argument) : std::vector<std::wstring>{argument};
        if (files.empty()) items.push_back({argument, {}});
        for (const std::wstring& file : files)
            items.push_back({file, (fs::path(request.folder) /
                                    fs::path(file).filename().replace_extension(request.pageEnding))
                                       .wstring()});
    }
    std::map<std::wstring, int> pagesNamed;
    for (const BatchItem& item : items)
        if (!item.page.empty()) ++pagesNamed[nameKey(item.page)];
    for (BatchItem& item : items)
        if (!item.page.empty() && pagesNamed[nameKey(item.page)] > 1)
            item.page = (fs::path(request.folder) /
                         (fs::path(item.picture).filename().wstring() + request.pageEnding))
                            .wstring();
    return items;
}

// Two pictures that would make the same page even so (one picture named twice, or pictures of
// one name in two folders), or none.
std::optional<std::wstring> nameClash(const std::vector<BatchItem>& items) {
    std::map<std::wstring, std::wstring> pictureOfPage;
    for (const BatchItem& item : items) {
        if (item.page.empty()) continue;
        const std::wstring key = nameKey(item.page);
        const auto [at, added] = pictureOfPage.emplace(key, item.picture);
        if (!added)
            return at->second + L" and " + item.picture + L" would both make the page " +
                   fs::path(item.page).filename().wstring();
    }
    return std::nullopt;
}

}  // namespace

int runBatch(const BatchRequest& request, const PageInputs& inputs, const ConsoleStop& stop) {
    // A folder that does not exist is made, in one that does, once the call is known good.
    const DWORD attributes = GetFileAttributesW(request.folder.c_str());
    const bool missing = attributes == INVALID_FILE_ATTRIBUTES;
    const fs::path parent = fs::absolute(fs::path(request.folder)).parent_path();
    std::error_code ignored;
    if ((missing && !fs::is_directory(parent, ignored)) ||
        (!missing && !(attributes & FILE_ATTRIBUTE_DIRECTORY))) {
        sayLine(request.folder + (missing ? L": the folder for the pages does not exist, nor the "
                                            L"folder it would be made in"
                                          : L": is a file, not a folder for the pages"));
        return 2;
    }
    const std::vector<BatchItem> items = itemsOf(request);
    if (const auto clash = nameClash(items)) {
        sayLine(*clash);
        return 2;
    }
    if (missing && !CreateDirectoryW(request.folder.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        sayLine(request.folder + L": the folder for the pages cannot be made (" +
                win::systemMessage(GetLastError()) + L")");
        return 1;
    }
    win::removeLeftoverPagesBeside((fs::path(request.folder) / L"page.html").wstring());
    BatchProgress progress(items.size(), request.quiet);
    MemoryBudget budget;
    std::atomic<std::size_t> next = 0;
    // A stop ends the decode under way, drops the page being written and starts no picture; the
    // jobs return and the summary counts what is on disk.
    const auto work = [&] {
        win::DecoderProcess decoder;
        // Never shown: its blank size is of no matter, and asking the system's dpi would reach
        // the display.
        win::PictureTable surface(USER_DEFAULT_SCREEN_DPI, decoder);
        surface.captureReferenceColor();
        surface.drop();
        std::uint64_t held = 0;
        for (std::size_t i; !stop.requested() && (i = next++) < items.size();) {
            const BatchItem& item = items[i];
            if (item.page.empty()) {
                progress.finished({PictureOutcome::Failed, item.picture + L": no picture matches"});
                continue;
            }
            // What the decode will hold, from the header as the load reads it (the whole budget
            // where the header does not say), and what writing a picture page holds beside it;
            // the memory kept for the next picture is let go of where it keeps this one waiting.
            const auto admit = [&](const formats::PictureDescription& description,
                                   int scale) -> std::optional<win::LoadFailure> {
                const auto memory =
                    codecs::decodeMemoryOf(description, scale, inputs.settings.animate);
                const std::uint64_t decoding =
                    (memory ? memory->total() : kCellBudget) +
                    pagePictureBytesOf(description, inputs, win::pageFormatOf(item.page));
                if (budget.tryHold(held, decoder.keptBytes() + decoding)) return std::nullopt;
                // What is let go of is no longer held: a job that waited holding it would keep
                // another that waits for it waiting, and itself with it.
                decoder.letGoOfKeptMemory();
                budget.hold(held, decoder.keptBytes(), stop);
                if (budget.hold(held, decoding, stop)) return std::nullopt;
                return win::LoadFailure{{}, false, true};
            };
            const PictureOutcome outcome =
                pageOfPicture(item.picture, item.page, inputs, surface,
                              {{},
                               {},
                               [&stop] { return !stop.requested(); },
                               {},
                               [&progress](const std::wstring& note) { progress.note(note); },
                               stop.event(),
                               admit});
            surface.drop();
            budget.hold(held, decoder.keptBytes(), stop);
            progress.finished(outcome);
        }
        budget.hold(held, 0, stop);
    };
    std::vector<std::thread> workers;
    const std::size_t count = std::min<std::size_t>(std::max(request.jobs, 1), items.size());
    for (std::size_t i = 1; i < count; ++i) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    progress.summary(stop.requested());
    return !stop.requested() && progress.allWritten() ? 0 : 1;
}

}  // namespace kromatex::cli
