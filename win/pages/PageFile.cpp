#include "PageFile.h"

#include "FileStream.h"
#include "PageMark.h"
#include "PagePicture.h"
#include "PathNames.h"
#include "PictureDescription.h"
#include "SystemText.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <thread>
#include <vector>

namespace kromatex::win {

namespace {

constexpr const wchar_t* kReadOnly = L"is read-only";

std::wstring folderOf(const std::wstring& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? L"." : parent.wstring();
}

// The file at `target` to look at, for reading where it lets itself be read.
UniqueFile openExisting(const std::wstring& target) {
    constexpr DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    UniqueFile readable(CreateFileW(target.c_str(), GENERIC_READ, kShared, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (readable || GetLastError() == ERROR_FILE_NOT_FOUND ||
        GetLastError() == ERROR_PATH_NOT_FOUND)
        return readable;
    return UniqueFile(CreateFileW(target.c_str(), 0, kShared, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Whether the file is a picture of a kind the program knows, other than a page of ours unchanged
// since it was written, as its first bytes and its mark say; a file that cannot be read is left to
// the replace, which then fails as well.
bool isPictureNotOurs(HANDLE file) {
    const std::vector<std::uint8_t> start = bytesAt(file, 0, 1 << 16);
    const formats::PictureDescription description = formats::describePicture(start);
    if (description.kind == formats::PictureKind::Unknown) return false;
    const bool webp = description.kind == formats::PictureKind::WebP;
    LARGE_INTEGER size{};
    if ((!webp && description.kind != formats::PictureKind::Png) || !GetFileSizeEx(file, &size))
        return true;
    const formats::PageMarkRead mark =
        formats::verifiedPageMark(webp, readerOf(file), static_cast<std::uint64_t>(size.QuadPart));
    if (mark.kind == formats::PageMarkRead::Kind::Digest) return false;
    // Pages written before the mark held a digest carry the plain mark, and are of whole cells in
    // colour: a picture that an editor gave the plain mark is kept unless it is so too.
    const bool likeAPage = description.size && !description.grey &&
                           description.size->width % kCellPixelsWide == 0 &&
                           description.size->height % kCellPixelsHigh == 0;
    return mark.kind != formats::PageMarkRead::Kind::Plain || !likeAPage;
}

// Why a page cannot take the place of the file `existing`, or nothing when it can.
std::optional<std::wstring> problemWith(HANDLE existing, const std::optional<FileIdentity>& keep) {
    if (GetFileType(existing) != FILE_TYPE_DISK) return L"is a device, not a file";
    FILE_BASIC_INFO information{};
    const bool attributes =
        GetFileInformationByHandleEx(existing, FileBasicInfo, &information, sizeof information);
    if (attributes && (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return L"is a folder, not a page";
    if (keep && identityOf(existing) == keep) return L"the page would replace the picture";
    if (isPictureNotOurs(existing)) return kKeptPicture;
    if (attributes && (information.FileAttributes & FILE_ATTRIBUTE_READONLY)) return kReadOnly;
    return std::nullopt;
}

// Why a page cannot be put at `target`, or nothing when it can.
std::optional<std::wstring> targetProblem(const std::wstring& target,
                                          const std::optional<FileIdentity>& keep) {
    const UniqueFile existing = openExisting(target);
    if (!existing) {
        if (GetLastError() == ERROR_PATH_NOT_FOUND)
            return L"the folder " + folderOf(target) + L" does not exist";
        return std::nullopt;  // a new page, or one the temporary file's creation tells of
    }
    return problemWith(existing.get(), keep);
}

bool isReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Marks an open file to be removed when its last handle closes, or unmarks it.
bool removeOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(remove)};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// A temporary page is hidden while it is written: that is its mark, beside its name, which no file
// of the user's that happens to have such a name carries as well, and it keeps the page out of the
// user's sight until it is whole.
constexpr DWORD kTemporaryAttributes = FILE_ATTRIBUTE_HIDDEN;

bool setAttributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO information{};
    information.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &information, sizeof information) != 0;
}

// Renames an open file (opened with DELETE access) to `path`, never over a file already there.
bool renameTo(HANDLE file, const std::wstring& path) {
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

// A name of its own for a temporary file in `folder`: the process's number and a count.
std::wstring temporaryName(const std::wstring& folder) {
    static std::atomic<unsigned> made = 0;
    wchar_t name[48];
    swprintf(name, 48, L"\\krx%lx-%x.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
             ++made);
    return folder + name;
}

// The number of the process that writes a temporary page of this name ("krx", that number and
// a count, in hexadecimal, then ".tmp"); none for a name of another form.
std::optional<DWORD> writerOfTemporaryPage(std::wstring_view name) {
    if (!name.starts_with(L"krx") || !name.ends_with(L".tmp")) return std::nullopt;
    const std::wstring middle(name.substr(3, name.size() - 7));
    const std::size_t dash = middle.find(L'-');
    const auto hexadecimal = [](std::wstring_view digits) {
        return !digits.empty() && digits.size() <= 8 &&
               digits.find_first_not_of(L"0123456789abcdefABCDEF") == std::wstring_view::npos;
    };
    if (dash == std::wstring::npos || !hexadecimal(std::wstring_view(middle).substr(0, dash)) ||
        !hexadecimal(std::wstring_view(middle).substr(dash + 1)))
        return std::nullopt;
    return static_cast<DWORD>(std::wcstoul(middle.c_str(), nullptr, 16));
}

// Whether the process that made a file at `made` is gone: no process has its number, or the one
// that has it now started later.
bool makerIsGone(DWORD process, const FILETIME& made) {
    const UniqueHandle running(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
    if (!running) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD exitCode = 0;
    if (GetExitCodeProcess(running.get(), &exitCode) && exitCode != STILL_ACTIVE) return true;
    FILETIME started{}, ended{}, kernel{}, user{};
    return GetProcessTimes(running.get(), &started, &ended, &kernel, &user) &&
           CompareFileTime(&started, &made) > 0;
}

bool inUse(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::optional<std::wstring> keptPictureAt(const std::wstring& target) {
    const UniqueFile existing = openExisting(target);
    if (!existing || GetFileType(existing.get()) != FILE_TYPE_DISK ||
        !isPictureNotOurs(existing.get()))
        return std::nullopt;
    return kKeptPicture;
}

void removeLeftoverPagesBeside(const std::wstring& page) {
    const std::wstring full = fullPath(page);
    if (full.empty() || namesADevice(page)) return;
    WIN32_FIND_DATAW found{};
    const std::wstring prefix = folderOf(full) + L"\\";
    const UniqueFind search(FindFirstFileExW((prefix + L"krx*.tmp").c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr, 0));
    if (!search) return;
    do {
        const std::optional<DWORD> writer = writerOfTemporaryPage(found.cFileName);
        // Hidden, or empty: a page killed as it was made may lack the attribute where the
        // system sets it after the file is made (Wine does), and an empty file holds nothing.
        const bool marked = (found.dwFileAttributes & kTemporaryAttributes) == kTemporaryAttributes;
        const bool empty = found.nFileSizeLow == 0 && found.nFileSizeHigh == 0;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (!marked && !empty) || !writer ||
            *writer == GetCurrentProcessId() || !makerIsGone(*writer, found.ftCreationTime))
            continue;
        DeleteFileW((prefix + found.cFileName).c_str());  // one still open stays, as it should
    } while (FindNextFileW(search.get(), &found));
}

std::variant<std::unique_ptr<PageFile>, std::wstring> PageFile::open(
    const std::wstring& named, const std::optional<FileIdentity>& keep) {
    if (namesADevice(named)) return std::wstring(L"is a device, not a file");
    const std::wstring target = pagePathOf(named);
    if (target.empty()) return systemMessage(GetLastError());
    // A name that ends in a separator names a folder.
    if (target.back() == L'\\' || target.back() == L'/') {
        const DWORD attributes = GetFileAttributesW(target.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                   ? std::wstring(L"is a folder, not a page")
                   : L"the folder " + target.substr(0, target.size() - 1) + L" does not exist";
    }
    if (auto problem = targetProblem(target, keep)) return *problem;
    const std::wstring folder = folderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring temporary = temporaryName(folder);
        // Read too: a PNG page's mark is of the data written.
        UniqueFile file(CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                    nullptr, CREATE_NEW, kTemporaryAttributes, nullptr));
        if (!file) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS) continue;
            return systemMessage(error);
        }
        // Until the page is complete, the file goes with the process, even one that is killed.
        // (The moment between its creation and this mark, and the one between the mark's end and
        // the rename, are what removeLeftoverPages is for.)
        if (!removeOnClose(file.get(), true)) {
            const std::wstring problem = failedCall(L"the temporary page cannot be marked");
            file.reset();
            DeleteFileW(temporary.c_str());
            return problem;
        }
        return std::make_unique<PageFile>(target, temporary, std::move(file), keep);
    }
    return systemMessage(static_cast<DWORD>(ERROR_FILE_EXISTS));
}

PageFile::PageFile(std::wstring target, std::wstring temporary, UniqueFile file,
                   std::optional<FileIdentity> keep)
    : PageWriter(file.get()),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      file_(std::move(file)),
      keep_(keep) {}

PageFile::~PageFile() {
    detach();
    file_.reset();
    if (!committed_) DeleteFileW(temporary_.c_str());
}

// The file at the target is checked again here, and held while it is checked and moved aside:
// no other program can change it in that moment, and the page never replaces a file, so that
// whatever appears at the name from then on stays.
std::optional<PageFile::Refusal> PageFile::takeTargetsPlace() {
    UniqueFile held(CreateFileW(target_.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!held) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return Refusal{error, {}};
        if (renameTo(file_.get(), target_)) return std::nullopt;
        return Refusal{GetLastError(), {}};  // a file came meanwhile: it is checked next time
    }
    if (auto problem = problemWith(held.get(), keep_)) return Refusal{0, *problem};
    const std::wstring aside = temporaryName(folderOf(target_));
    if (!renameTo(held.get(), aside)) return Refusal{GetLastError(), {}};
    if (!renameTo(file_.get(), target_)) {
        const DWORD error = GetLastError();
        renameTo(held.get(), target_);  // back, unless a file came in that moment
        return Refusal{error, {}};
    }
    removeOnClose(held.get(), true);  // the earlier page, now aside, goes with the handle
    return std::nullopt;
}

bool PageFile::commit() {
    detach();
    if (!FlushFileBuffers(file_.get()) || !removeOnClose(file_.get(), false)) {
        failedNow();
        file_.reset();
        return false;
    }
    if (beforeReplace_) beforeReplace_();
    // Another program that holds the earlier page open may let it go in a moment.
    constexpr int kTries = 20;
    constexpr auto kPause = std::chrono::milliseconds(50);
    for (int attempt = 1;; ++attempt) {
        const std::optional<Refusal> refused = takeTargetsPlace();
        if (!refused) break;
        if (!refused->words.empty()) {
            failWith(toUtf8(refused->words));
            file_.reset();
            return false;
        }
        const DWORD error = refused->error;
        // A file that came at the name in the moment before the page took it is checked again.
        const bool cameMeanwhile = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
        if ((!inUse(error) && !cameMeanwhile) || attempt == kTries) {
            // Windows refuses to move a read-only page aside with access denied, as it refuses
            // one that another program holds: the attribute tells them apart.
            if (error == ERROR_ACCESS_DENIED && isReadOnly(target_))
                failWith(toUtf8(kReadOnly));
            else if (inUse(error))
                failWith("the page is in use by another program (" + toUtf8(systemMessage(error)) +
                         ")");
            else
                failWith(toUtf8(systemMessage(error)));
            file_.reset();
            return false;
        }
        if (!cameMeanwhile) std::this_thread::sleep_for(kPause);
    }
    // In its place, the page is shown as any file; a process ended before this leaves it hidden,
    // but whole.
    setAttributes(file_.get(), 0);
    file_.reset();
    committed_ = true;
    return true;
}

}  // namespace kromatex::win
