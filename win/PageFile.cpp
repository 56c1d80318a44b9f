#include "PageFile.h"

#include "SystemText.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace kromatex::win {

namespace {

std::wstring folderOf(const std::wstring& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? L"." : parent.wstring();
}

// Why a page cannot be put at `target`, or nothing when it can.
std::optional<std::wstring> targetProblem(const std::wstring& target,
                                          const std::optional<FileIdentity>& keep) {
    const UniqueFile existing(
        CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!existing) {
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND)
            return L"the folder " + folderOf(target) + L" does not exist";
        return std::nullopt;  // a new page, or one the temporary file's creation tells of
    }
    if (GetFileType(existing.get()) != FILE_TYPE_DISK) return L"is a device, not a file";
    FILE_BASIC_INFO information{};
    if (GetFileInformationByHandleEx(existing.get(), FileBasicInfo, &information,
                                     sizeof information) &&
        (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return L"is a folder, not a page";
    if (keep && identityOf(existing.get()) == keep) return L"the page would replace the picture";
    return std::nullopt;
}

// Marks an open file to be removed when its last handle closes, or unmarks it.
bool removeOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(remove)};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

bool inUse(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::variant<std::unique_ptr<PageFile>, std::wstring> PageFile::open(
    const std::wstring& target, const std::optional<FileIdentity>& keep) {
    if (auto problem = targetProblem(target, keep)) return *problem;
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
        removeOnClose(file.get(), true);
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
