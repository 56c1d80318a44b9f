#include "PageFile.h"

#include "SystemText.h"

#include <filesystem>

namespace kromatex::win {

namespace {

std::wstring folderOf(const std::wstring& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? L"." : parent.wstring();
}

}  // namespace

std::variant<std::unique_ptr<PageFile>, std::wstring> PageFile::open(const std::wstring& target) {
    wchar_t temporary[MAX_PATH + 1]{};
    if (!GetTempFileNameW(folderOf(target).c_str(), L"krx", 0, temporary))
        return systemMessage(GetLastError());
    UniqueFile file(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary);
        return systemMessage(error);
    }
    return std::make_unique<PageFile>(target, temporary, std::move(file));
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
    if (!FlushFileBuffers(file_.get())) {
        failedNow();
        file_.reset();
        return false;
    }
    file_.reset();
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failedNow();
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace kromatex::win
