#include "PageFile.h"

#include "ByteReading.h"
#include "PageMark.h"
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

// Reads `size` bytes of the file from `offset`; fewer where the file ends first.
std::vector<std::uint8_t> bytesAt(HANDLE file, std::uint64_t offset, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), static_cast<DWORD>(size), &read, &at)) read = 0;
    bytes.resize(read);
    return bytes;
}

// Whether a WebP carries the page mark: its XMP chunk comes after the frames, so the chunks are
// walked by their headers, the frames' data passed over.
bool webpCarriesPageMark(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return false;
    const auto end = static_cast<std::uint64_t>(size.QuadPart);
    for (std::uint64_t at = 12; at + 8 <= end;) {
        const std::vector<std::uint8_t> header = bytesAt(file, at, 8);
        if (header.size() < 8) return false;
        const std::uint64_t length = formats::le(header, 4, 4);
        if (std::memcmp(header.data(), "XMP ", 4) == 0)
            return length == formats::kWebpPageMark.size() &&
                   formats::isWebpPageMark(bytesAt(file, at + 8, length));
        at += 8 + length + (length & 1);
    }
    return false;
}

// Whether the file is a picture of a kind the program knows, other than a page of ours, as its
// first bytes say (and a WebP's chunks); a file that cannot be read is left to the replace, which
// then fails as well.
bool isPictureNotOurs(HANDLE file) {
    const std::vector<std::uint8_t> start = bytesAt(file, 0, 1 << 16);
    const formats::PictureDescription description = formats::describePicture(start);
    if (description.kind == formats::PictureKind::Unknown || description.pageOfOurs) return false;
    return description.kind != formats::PictureKind::WebP || !webpCarriesPageMark(file);
}

// Why a page cannot be put at `target`, or nothing when it can.
std::optional<std::wstring> targetProblem(const std::wstring& target,
                                          const std::optional<FileIdentity>& keep,
                                          bool replacesPictures) {
    const UniqueFile existing = openExisting(target);
    if (!existing) {
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND)
            return L"the folder " + folderOf(target) + L" does not exist";
        return std::nullopt;  // a new page, or one the temporary file's creation tells of
    }
    if (GetFileType(existing.get()) != FILE_TYPE_DISK) return L"is a device, not a file";
    FILE_BASIC_INFO information{};
    const bool attributes = GetFileInformationByHandleEx(existing.get(), FileBasicInfo,
                                                         &information, sizeof information);
    if (attributes && (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return L"is a folder, not a page";
    if (keep && identityOf(existing.get()) == keep) return L"the page would replace the picture";
    if (!replacesPictures && isPictureNotOurs(existing.get())) return kKeptPicture;
    if (attributes && (information.FileAttributes & FILE_ATTRIBUTE_READONLY)) return kReadOnly;
    return std::nullopt;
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
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !writer ||
            *writer == GetCurrentProcessId() || !makerIsGone(*writer, found.ftCreationTime))
            continue;
        DeleteFileW((prefix + found.cFileName).c_str());  // one still open stays, as it should
    } while (FindNextFileW(search.get(), &found));
}

std::variant<std::unique_ptr<PageFile>, std::wstring> PageFile::open(
    const std::wstring& named, const std::optional<FileIdentity>& keep, bool replacesPictures) {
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
    if (auto problem = targetProblem(target, keep, replacesPictures)) return *problem;
    // A name of its own beside the target: the process's number and a count.
    static std::atomic<unsigned> made = 0;
    const std::wstring folder = folderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[48];
        swprintf(name, 48, L"\\krx%lx-%x.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                 ++made);
        const std::wstring temporary = folder + name;
        UniqueFile file(CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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
        return std::make_unique<PageFile>(target, temporary, std::move(file));
    }
    return systemMessage(static_cast<DWORD>(ERROR_FILE_EXISTS));
}

PageFile::PageFile(std::wstring target, std::wstring temporary, UniqueFile file)
    : PageWriter(file.get()),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      file_(std::move(file)) {}

PageFile::~PageFile() {
    detach();
    file_.reset();
    if (!committed_) DeleteFileW(temporary_.c_str());
}

bool PageFile::commit() {
    detach();
    if (!FlushFileBuffers(file_.get()) || !removeOnClose(file_.get(), false)) {
        failedNow();
        file_.reset();
        return false;
    }
    file_.reset();
    // Another program that holds the earlier page open may let it go in a moment.
    constexpr int kTries = 20;
    constexpr auto kPause = std::chrono::milliseconds(50);
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(temporary_.c_str(), target_.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            break;
        const DWORD error = GetLastError();
        // Windows refuses to replace a read-only page with access denied, as it refuses one
        // that another program holds: the attribute tells them apart.
        if (error == ERROR_ACCESS_DENIED && isReadOnly(target_)) {
            failWith(toUtf8(kReadOnly));
            return false;
        }
        if (!inUse(error) || attempt == kTries) {
            if (inUse(error))
                failWith("the page is in use by another program (" + toUtf8(systemMessage(error)) +
                         ")");
            else
                failedNow();
            return false;
        }
        std::this_thread::sleep_for(kPause);
    }
    committed_ = true;
    return true;
}

}  // namespace kromatex::win
