/*
 * Turns each line of a page into bytes and writes them until the system has taken them all. A
 * refused write ends the line and leaves its reason for failure() and readerGone().
 */
#include "PageWriter.h"

#include "SystemText.h"
#include "HtmlText.h"
#include "Utf8.h"

#include <algorithm>

namespace kromatex::win {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void PageWriter::failedNow() {
    const DWORD error = GetLastError();
    // Windows says ERROR_NO_DATA of a pipe closed at its other end; Wine says it is not connected.
    readerGone_ =
        error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
    failure_ = toUtf8(systemMessage(error));
}

void PageWriter::encode(std::string_view text) {
    const UINT codePage = GetACP();
    // WideCharToMultiByte refuses the flag and the `lost` pointer used below on a UTF-8 code page,
    // so without this case every character beyond ASCII would become a reference there.
    if (encoding_ == Encoding::Utf8 || isAscii(text) || codePage == CP_UTF8) {
        line_.append(text);
        return;
    }
    for (const char32_t c : decodeUtf8(text)) {
        if (c < 0x80) {
            line_ += static_cast<char>(c);
            continue;
        }
        std::wstring wide;
        appendUtf16(wide, c);
        char bytes[8];
        BOOL lost = FALSE;
        // Without the flag a look-alike could replace the character while `lost` stays FALSE. On
        // code page 1252, U+20AC gives the byte 0x80, but U+4E2D is lost and becomes a reference.
        const int size =
            WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                static_cast<int>(wide.size()), bytes, sizeof bytes, nullptr, &lost);
        if (size > 0 && !lost)
            line_.append(bytes, static_cast<std::size_t>(size));
        else
            line_ += numericReference(c);
    }
}

bool PageWriter::writeLine(std::string_view text) {
    if (!out_) {
        failure_ = "the page is already closed";
        return false;
    }
    line_.clear();
    encode(text);
    line_ += "\r\n";
    // A write may take fewer bytes than asked, so the loop goes on from there; one that takes none
    // counts as failed.
    for (std::size_t done = 0; done < line_.size();) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(line_.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(out_, line_.data() + done, want, &written, nullptr) || written == 0) {
            failedNow();
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace kromatex::win
