#pragma once

#include "PageJob.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kromatex::win {

// The clipboard, open for as long as this lives.
class OpenClipboardScope {
  public:
    explicit OpenClipboardScope(HWND owner);
    ~OpenClipboardScope();
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    bool open() const { return open_; }

  private:
    bool open_ = false;
};

// A page as the clipboard's "HTML Format" holds it: the header of its offsets (version 0.9, as
// Word, Outlook and browsers read it), the page, its body marked as the fragment to paste.
std::string clipboardHtml(std::string_view page);

// Puts a page on the clipboard, its forms at once: formatted text ("HTML Format"), its
// characters as plain text and its picture (CF_DIB and "PNG"), owned by `owner` (null: a window of
// its own, which the data outlives); why not, in words.
std::optional<std::wstring> putPageOnClipboard(HWND owner, const PageCopy& copy);

}  // namespace kromatex::win
