/*
 * Builds a page in a temporary file and moves it over the target only at the end. open creates
 * that file and hands it to a PageFile; writeLine passes its text through encode into line_ and
 * writes the bytes out; commit flushes, closes and renames. The destructor deletes the temporary
 * file unless committed_ was set, so a page given up halfway never reaches the target.
 */
#include "PageFile.h"

#include "Text.h"
#include "Utf8.h"

#include <algorithm>
#include <filesystem>

namespace kromatex::ui {

namespace {

bool isAscii(std::string_view text) {
    // Without the cast, a signed char holding byte 0xE9 would compare as -23 and count as ASCII.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A bare "page.html" has no parent and gives ".", the current folder. Staying in the target's
// folder keeps the final move on one volume, as commit does not let MoveFileExW copy.
std::wstring folderOf(const std::wstring& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? L"." : parent.wstring();
}

}  // namespace

std::variant<std::unique_ptr<PageFile>, std::wstring> PageFile::open(const std::wstring& target) {
    wchar_t temporary[MAX_PATH + 1]{};
    if (!GetTempFileNameW(folderOf(target).c_str(), L"krx", 0, temporary))
        return systemMessage(GetLastError());
    UniqueHandle file(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        // Taken before DeleteFileW, which can overwrite the last error.
        const DWORD error = GetLastError();
        DeleteFileW(temporary);
        return systemMessage(error);
    }
    return std::make_unique<PageFile>(target, temporary, std::move(file));
}

PageFile::PageFile(std::wstring target, std::wstring temporary, UniqueHandle file)
    : target_(std::move(target)), temporary_(std::move(temporary)), file_(std::move(file)) {}

PageFile::~PageFile() {
    // The file was opened without sharing, so it must be closed before it can be deleted.
    file_.reset();
    if (!committed_) DeleteFileW(temporary_.c_str());
}

void PageFile::encode(std::string_view text) {
    const UINT codePage = GetACP();
    if (isAscii(text) || codePage == CP_UTF8) {
        line_.append(text);
        return;
    }
    for (const char32_t c : decodeUtf8(text)) {
        if (c < 0x80) {
            line_ += static_cast<char>(c);
            continue;
        }
        // Converting one character at a time confines the fallback to those the code page lacks:
        // under code page 1252, U+20AC becomes byte 0x80 and U+4E2D becomes "&#20013;".
        // WC_NO_BEST_FIT_CHARS makes a mere lookalike count as lost.
        const std::wstring wide = fromUtf8(encodeUtf8(std::u32string_view(&c, 1)));
        char bytes[8];
        BOOL lost = FALSE;
        const int size =
            WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                static_cast<int>(wide.size()), bytes, sizeof bytes, nullptr, &lost);
        if (size > 0 && !lost)
            line_.append(bytes, static_cast<std::size_t>(size));
        else
            line_ += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
    }
}

bool PageFile::writeLine(std::string_view text) {
    line_.clear();
    encode(text);
    line_ += "\r\n";
    // WriteFile may take fewer bytes than asked, so the loop goes on from what was written; the
    // cap of 1 GiB keeps each count within a DWORD.
    for (std::size_t done = 0; done < line_.size();) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(line_.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file_.get(), line_.data() + done, want, &written, nullptr) || written == 0) {
            failure_ = toUtf8(systemMessage(GetLastError()));
            return false;
        }
        done += written;
    }
    return true;
}

bool PageFile::commit() {
    if (!FlushFileBuffers(file_.get())) {
        failure_ = toUtf8(systemMessage(GetLastError()));
        return false;
    }
    // Closed only after the flush, and before the move, which the unshared handle would block. No
    // line can be written from here on.
    file_.reset();
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure_ = toUtf8(systemMessage(GetLastError()));
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace kromatex::ui
