#include "Batch.h"

#include "Console.h"
#include "DecoderProcess.h"
#include "Handles.h"
#include "PictureDecoder.h"
#include "PictureDescription.h"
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

// The memory the cells of the pictures in flight take: a picture starts once its cells fit
// beside the others', or at once when none is in flight.
class CellBudget {
  public:
    void acquire(std::uint64_t bytes) {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return inFlight_ == 0 || inFlight_ + bytes <= kCellBudget; });
        inFlight_ += bytes;
    }
    void release(std::uint64_t bytes) {
        {
            const std::lock_guard lock(mutex_);
            inFlight_ -= bytes;
        }
        freed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t inFlight_ = 0;
};

// What a picture's cells will take, from its header; the whole budget where it does not say.
std::uint64_t cellBytesOf(const std::wstring& picture) {
    const win::UniqueFile file(CreateFileW(picture.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
    std::vector<std::uint8_t> header(1 << 20);
    DWORD read = 0;
    if (!file ||
        !ReadFile(file.get(), header.data(), static_cast<DWORD>(header.size()), &read, nullptr))
        return kCellBudget;
    header.resize(read);
    const auto size = formats::describePicture(header).size;
    if (!size || size->width <= 0 || size->height <= 0 ||
        size->width > win::kMostPixels / size->height)
        return kCellBudget;
    return static_cast<std::uint64_t>(size->width * size->height) * sizeof(ColorValue);
}

// One progress line on a console, rewritten in place; plain lines elsewhere; failures named as
// they happen.
class BatchProgress {
  public:
    BatchProgress(std::size_t total, bool quiet)
        : total_(total), quiet_(quiet), console_(isConsole(GetStdHandle(STD_ERROR_HANDLE))) {}

    void finished(const PictureOutcome& outcome) {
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

// The pictures the arguments name, each with its page; patterns are expanded here.
std::vector<BatchItem> itemsOf(const BatchRequest& request) {
    std::vector<BatchItem> items;
    for (const std::wstring& argument : request.pictures) {
        const std::vector<std::wstring> files =
            hasWildcards(argument) ? filesMatching(argument) : std::vector<std::wstring>{argument};
        if (files.empty()) items.push_back({argument, {}});
        for (const std::wstring& file : files)
            items.push_back({file, (fs::path(request.folder) /
                                    fs::path(file).filename().replace_extension(L".html"))
                                       .wstring()});
    }
    return items;
}

// Two pictures that would make the same page, or none.
std::optional<std::wstring> nameClash(const std::vector<BatchItem>& items) {
    std::map<std::wstring, std::wstring> pictureOfPage;
    for (const BatchItem& item : items) {
        if (item.page.empty()) continue;
        std::wstring key = fs::path(item.page).filename().wstring();
        CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
        const auto [at, added] = pictureOfPage.emplace(key, item.picture);
        if (!added)
            return at->second + L" and " + item.picture + L" would both make the page " +
                   fs::path(item.page).filename().wstring();
    }
    return std::nullopt;
}

}  // namespace

int runBatch(const BatchRequest& request, const PageInputs& inputs, ConsoleStop& stop) {
    const DWORD attributes = GetFileAttributesW(request.folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        sayLine(request.folder + L": the folder for the pages does not exist");
        return 2;
    }
    const std::vector<BatchItem> items = itemsOf(request);
    if (const auto clash = nameClash(items)) {
        sayLine(*clash);
        return 2;
    }
    BatchProgress progress(items.size(), request.quiet);
    // A stop ends the program at once: pictures in flight are dropped, their decoder processes
    // go with it and their temporary pages with their handles; the pages written stay.
    stop.whenStopped([&progress] { progress.summary(true); });

    CellBudget budget;
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        const win::ComApartment com;
        win::DecoderProcess decoder;
        win::PictureTable surface(GetDpiForSystem(), decoder);
        surface.captureReferenceColor();
        for (std::size_t i; (i = next++) < items.size();) {
            const BatchItem& item = items[i];
            if (item.page.empty()) {
                progress.finished({PictureOutcome::Failed, item.picture + L": no picture matches"});
                continue;
            }
            const std::uint64_t cells = cellBytesOf(item.picture);
            budget.acquire(cells);
            const PictureOutcome outcome =
                pageOfPicture(item.picture, item.page, inputs, surface, {});
            budget.release(cells);
            progress.finished(outcome);
        }
    };
    std::vector<std::thread> workers;
    const std::size_t count = std::min<std::size_t>(std::max(request.jobs, 1), items.size());
    for (std::size_t i = 1; i < count; ++i) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    progress.summary(false);
    return progress.allWritten() ? 0 : 1;
}

}  // namespace kromatex::cli
